#pragma once

#include "cli/Subcommands.h"

namespace cli
{
// "zet-cli gateway COMn …": the SCADA gateway over the terminal's live images
// until Ctrl+C or SIGTERM.
const Subcommand& gatewayCommand();
} // namespace cli
