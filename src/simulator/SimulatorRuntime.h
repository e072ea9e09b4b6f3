#pragma once

#include "simulator/SimulatorOptions.h"

namespace zet::sim
{
// Runs the simulated terminal on its line until SIGTERM or SIGINT; returns the
// process exit code. Error messages go to standard error, the summary to standard output.
int runTerminalSimulator (const SimulatorOptions& options);
} // namespace zet::sim
