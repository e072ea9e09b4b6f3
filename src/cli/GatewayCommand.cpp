/*
 * Runs the gateway subcommand: reads a terminal's images from a COM port and offers them over
 * Modbus TCP, MQTT or both until a stop is requested. The command line is checked before the port
 * is opened, so a wrong argument never touches the line. After that the driver's callback puts
 * valid images on a board, the gateway works from that board, and the loop in runGateway() keeps
 * the driver running and the board's port state current. Each failure returns its own message with
 * an exit status for scripts.
 */
#include "cli/GatewayCommand.h"

#include "ToolTexts.h"
#include "cli/ExitCodes.h"
#include "cli/StopRequest.h"
#include "cli/TerminalSession.h"
#include "gateway/Gateway.h"
#include "platform/SteadyClock.h"

#include <juce_core/juce_core.h>

using zet::tools::tr;

namespace cli
{
namespace
{
// The options as the window's dialog keeps them, so that both make one choice.
std::optional<remembered::Values::Gateway> chosenOf (const Arguments& arguments, std::string& why)
{
    remembered::Values::Gateway chosen;
    // An option not given leaves an empty text, so the separate flags tell whether Modbus and MQTT
    // were asked for at all.
    chosen.modbus = arguments.has ("--modbus");
    chosen.modbusAddress = arguments.value ("--modbus").value_or ("");
    chosen.mqtt = arguments.has ("--mqtt");
    chosen.mqttUrl = arguments.value ("--mqtt").value_or ("");
    chosen.site = arguments.value ("--site").value_or ("");
    chosen.terminal = arguments.value ("--terminal").value_or ("");
    chosen.sparkplug = arguments.has ("--sparkplug");
    if (const auto rate = arguments.value ("--rate"))
    {
        const auto digits = juce::String (*rate);
        // Digits only, so "-1", "2.5" and " 5" are refused, and at most three of them, which keeps
        // the conversion in range. "100" and "007" (7) pass; "0" and "101" do not. Without --rate
        // the field keeps its default.
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 3 || digits.getIntValue() < 1 || digits.getIntValue() > 100)
        {
            why = withText (tr ("--rate %s: give a whole number of publishes a second from 1 to 100"), *rate);
            return std::nullopt;
        }
        chosen.publishesPerSecond = digits.getIntValue();
    }
    return chosen;
}

// Gives the protocol level that MQTT itself sends when connecting: 4 stands for 3.1.1, and 5 for
// 5. Other text gives nothing, which the caller reports as a bad argument.
std::optional<int> mqttVersionOf (const Arguments& arguments)
{
    const auto given = arguments.value ("--mqtt-version").value_or ("3.1.1");
    if (given == "3.1.1")
        return 4;
    if (given == "5")
        return 5;
    return std::nullopt;
}

int runGateway (const Arguments& arguments, const Console& console)
{
    // Indexing is valid only because the command demands a positional; lowering that minimum would
    // need a check here.
    const auto& portText = arguments.positionals[0];
    const auto number = parseComPort (portText);
    if (! number)
        return console.fail (exitcode::badArguments, withText (tr ("%s is no port name: write COM1 to COM255"), portText));
    if (! arguments.has ("--modbus") && ! arguments.has ("--mqtt"))
        return console.fail (exitcode::badArguments, tr ("gateway: give --modbus ADDR:PORT, --mqtt URL or both"));
    const auto version = mqttVersionOf (arguments);
    if (! version)
        return console.fail (exitcode::badArguments, tr ("--mqtt-version takes 3.1.1 or 5"));
    std::string why;
    const auto chosen = chosenOf (arguments, why);
    // The fallback names are the computer's and the port's. The port's is rebuilt from the number,
    // so "com3" typed in lower case still becomes "COM3". `why` is shared by both steps, and the
    // one that refuses explains itself in it.
    auto choice = chosen ? gateway::choiceOf (*chosen, { juce::SystemStats::getComputerName().toStdString(), "COM" + std::to_string (*number) }, why)
                         : std::nullopt;
    if (! choice)
        return console.fail (exitcode::badArguments, "gateway: " + why);
    // These two options bypass `chosen` and go straight into the finished choice.
    choice->mqttVersion = *version;
    choice->mqttSettingsFile = arguments.value ("--mqtt-settings").value_or ("");

    TerminalSession terminal;
    if (! terminal.driver.open (*number))
        return console.fail (exitcode::portTrouble, terminal.driver.failureText());
    gateway::LiveBoard board;
    // Hands over the image together with the steady-clock time the driver gives for it.
    terminal.driver.onValidImage = [&board] (const configuration_t& image, int64_t steadyMs) { board.publishImage (image, steadyMs); };

    const StopRequest stop;
    gateway::Gateway gateway (board);
    if (! gateway.start (*choice, why))
        return console.fail (gateway.listenFailed() ? exitcode::portTrouble : exitcode::badArguments, "gateway: " + why);
    console.print (withText (tr ("The gateway runs: %s (Ctrl+C stops it)\n"), gateway.stateText()));
    std::fflush (console.out);
    // The port's state follows the line: an adapter pulled out and put back is opened again by the session.
    while (! stop.requested())
    {
        // Runs the driver until a stop is requested or a second has passed, so the port state
        // below is refreshed about once a second even when no image arrives.
        terminal.driver.runUntil ([&stop] { return stop.requested(); }, zet::steadyMilliseconds() + 1000);
        board.setPortOpen (terminal.driver.portOpen());
    }
    // The gateway is stopped while its board is still open; keep this order.
    gateway.stop();
    board.close();
    console.print (withText (tr ("The gateway stopped: %s\n"), portText));
    return exitcode::done;
}
} // namespace

const Subcommand& gatewayCommand()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. An option read in the functions above must be listed here as well, or
    // parseArguments() refuses it as unknown; true means that a value follows, so --sparkplug
    // alone has false.
    static const Subcommand command {
        { "gateway" },
        "usage: zet-cli gateway COMn [--modbus ADDR:PORT] [--mqtt URL] [--site NAME] [--terminal NAME] [--rate N] [--sparkplug] [--mqtt-version 3.1.1|5] [--mqtt-settings FILE]",
        "the live values for SCADA over Modbus TCP and MQTT, until Ctrl+C or SIGTERM",
        "  --modbus ADDR:PORT  read-only Modbus TCP input registers (127.0.0.1:502; a port alone listens on 127.0.0.1)\n"
        "  --mqtt URL          mqtt://host:port or mqtts://host:port (TLS): JSON under zet/<site>/<terminal>/...\n"
        "  --site NAME         the site's topic level (default: the computer's name)\n"
        "  --terminal NAME     the terminal's topic level (default: the port's name, COMn)\n"
        "  --rate N            at most N publishes a second per platform (1 to 100, default 2)\n"
        "  --sparkplug         Sparkplug B as well (spBv1.0/<site>/…/<terminal>)\n"
        "  --mqtt-version V    3.1.1 (default) or 5\n"
        "  --mqtt-settings F   the broker's user name, password and TLS files (default: mqtt.json in the settings folder);\n"
        "                      the file must be readable by its owner only\n"
        "Stops cleanly on Ctrl+C or SIGTERM (exit status 0): MQTT says \"offline\" first.\n",
        { { "--modbus", true }, { "--mqtt", true }, { "--site", true }, { "--terminal", true }, { "--rate", true }, { "--sparkplug", false }, { "--mqtt-version", true }, { "--mqtt-settings", true } },
        1,
        1,
        runGateway
    };
    return command;
}
} // namespace cli
