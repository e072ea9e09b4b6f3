// zet-terminal-sim: a simulated weighing terminal on a pseudo-terminal (or a real
// serial device), the peer of the configurator for demos, training and tests.
#include "ToolTexts.h"
#include "simulator/SimulatorOptions.h"
#include "simulator/SimulatorRuntime.h"

#include <cstdio>
#include <string>
#include <vector>

int main (int argc, char** argv)
{
    zet::tools::startTexts();
    const std::vector<std::string> arguments (argv + 1, argv + argc);
    zet::sim::SimulatorOptions options;
    std::string error;
    if (! zet::sim::parseSimulatorOptions (arguments, options, error))
    {
        std::fprintf (stderr, "zet-terminal-sim: %s %s\n", error.c_str(), zet::tools::tr ("(see --help)"));
        return 2;
    }
    if (options.help)
    {
        std::fputs (zet::tools::tr (zet::sim::simulatorHelpText().c_str()), stdout);
        return 0;
    }
    return zet::sim::runTerminalSimulator (options);
}
