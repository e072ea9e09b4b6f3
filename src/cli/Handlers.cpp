/*
 * Runs the port list, the status, the table read and write and the clock setting, each handler
 * returning the exit status of the program. A handler that needs the terminal checks its words
 * first, then connects, then works from the last valid image. The two that change something pass a
 * common tail: the history's sequence number is noted, the commands are sent, waitForOutcome
 * drives the link until the history has decided, and tellOutcome turns the decision into text and
 * an exit status.
 */
#include "cli/Handlers.h"

#include "PortListing.h"
#include "ToolTexts.h"
#include "cli/ExitCodes.h"
#include "cli/Progress.h"
#include "cli/Rights.h"
#include "cli/StatusReport.h"
#include "cli/TableText.h"
#include "cli/TerminalSession.h"
#include "config/ConfigFile.h"
#include "core/FaultTexts.h"
#include "history/CommandRecorder.h"
#include "models/ControlModel.h"
#include "models/TerminalWrites.h"
#include "platform/NewFile.h"
#include "platform/SteadyClock.h"

#include <nlohmann/json.hpp>

using zet::tools::tr;

namespace cli
{
namespace
{
// A message of several lines (the configurator's dialogs) as one line.
std::string oneLine (std::string text)
{
    // Line ends at the tail are cut first, or they would turn into trailing blanks below. Those
    // inside become one blank for each character, so "a\r\nb" gives two blanks between a and b.
    while (! text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    for (auto& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// The user's answer to a yes-or-no question on the terminal: yes only when he says so.
bool saysYes (const Console& console, const std::string& question)
{
    // A console that cannot ask counts as one that got no answer, and no answer means no.
    const auto answer = console.askLine ? console.askLine (question) : std::nullopt;
    if (! answer)
        return false;
    // Read as UTF-8 so that Cyrillic letters are lowered too: " Да " becomes "да", and "Y" becomes
    // "y".
    const auto word = juce::String::fromUTF8 (answer->c_str()).trim().toLowerCase();
    return word == "y" || word == "yes" || word == juce::String::fromUTF8 ("д") || word == juce::String::fromUTF8 ("да");
}

// Waits for the history to decide the command sent last (the one after `sequenceBefore`),
// with a progress bar of the time the terminal has to confirm it.
std::optional<history::FileContents::Record> waitForOutcome (TerminalSession& terminal, uint64_t sequenceBefore, const Console& console)
{
    // sequenceBefore has to be read before the commands are sent. Taken afterwards it would equal
    // the present number, and the wait would end at once as if nothing had been kept.
    auto& latest = terminal.session.latestCommand;
    if (latest.sequence() == sequenceBefore)
        return std::nullopt; // nothing was kept: no history entry to wait for
    ProgressBar bar (console, tr ("Waiting for the terminal's images"));
    const int64_t start = zet::steadyMilliseconds();
    // The recorder decides by its own deadline; a little beyond it the wait gives up.
    const int64_t deadline = start + history::Recorder::confirmWithinMs + 2000;
    terminal.driver.runUntil (
        [&] {
            // The bar is measured against the recorder's own time, not against the longer
            // deadline, so the share can pass 1 during the two extra seconds.
            bar.show (static_cast<double> (zet::steadyMilliseconds() - start) / history::Recorder::confirmWithinMs);
            return latest.latest().entry.completion.has_value();
        },
        deadline);
    bar.finish();
    // runUntil also ends at the deadline, so the entry is read again and its completion decides
    // which of the two ends it was.
    const auto seen = latest.latest();
    if (! seen.entry.completion)
        return std::nullopt;
    return seen.entry;
}

// The outcome told, and the exit status it gives: done when the terminal took every change.
int tellOutcome (const std::optional<history::FileContents::Record>& record, const Console& console)
{
    // Empty stands for two cases, an entry that was never kept and a deadline that passed. Both
    // give the same exit status, since neither proves a change.
    if (! record)
        return console.fail (exitcode::notConfirmed, tr ("the terminal's images decided nothing in time: not confirmed"));
    console.print (commandOutcomeText (*record).toStdString() + "\n");
    // The completion is there to be read, because waitForOutcome hands out a record only when it
    // has one. A write that found nothing to change counts as done, like a confirmed one.
    const auto outcome = record->completion->outcome;
    if (outcome == history::Outcome::confirmed || outcome == history::Outcome::unchanged)
        return exitcode::done;
    return console.fail (exitcode::notConfirmed, withText (tr ("not confirmed: %s"), history::outcomeText (outcome)));
}
} // namespace

// Lists the ports without connecting to a terminal. With --json the output is an array even when
// no port is found, so the sentence about no ports appears only in the text form.
int runPorts (const Arguments& arguments, const Console& console)
{
    const auto ports = zet::tools::listedPorts();
    if (arguments.has ("--json"))
    {
        auto list = nlohmann::ordered_json::array();
        for (const auto& port : ports)
            list.push_back ({ { "port", "COM" + std::to_string (port.number) },
                              { "number", port.number },
                              { "present", port.present },
                              { "target", port.target },
                              { "device", port.device },
                              { "adapter", port.adapter } });
        // Texts that come from device names may hold bytes that are not UTF-8. The replace handler
        // puts a substitute character there, where the default one would throw.
        console.print (list.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
        return exitcode::done;
    }
    if (ports.empty())
        console.print (tr ("No serial ports found.\n"));
    // The adapter is added only when it says something the target does not: with both equal, the
    // name would stand twice on the line.
    for (const auto& port : ports)
        console.print (zet::tools::portLine (port) + (port.adapter.empty() || port.adapter == port.target ? "" : "  " + port.adapter) + "\n");
    return exitcode::done;
}

int runStatus (const Arguments& arguments, const Console& console)
{
    const auto timeout = timeoutOf (arguments);
    if (! timeout)
        return console.fail (exitcode::badArguments, tr ("--timeout takes seconds, e.g. 2,5"));
    TerminalSession terminal;
    // The image below is dereferenced without a test of its own, so nothing may use it before
    // connect has returned done.
    if (const int status = connect (terminal, arguments.positionals[0], *timeout, console); status != exitcode::done)
        return status;
    const auto& image = *terminal.driver.lastValidImage();
    if (arguments.has ("--json"))
        console.print (statusJson (image).dump (-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    else
        console.print (statusText (image));
    return exitcode::done;
}

int runTableRead (const Arguments& arguments, const Console& console)
{
    const auto timeout = timeoutOf (arguments);
    if (! timeout)
        return console.fail (exitcode::badArguments, tr ("--timeout takes seconds, e.g. 2,5"));
    const auto out = arguments.value ("--out");
    if (! out || out->empty())
        return console.fail (exitcode::badArguments, tr ("table read needs --out FILE.wp"));
    // Exactly the file named, told by its full path; one already there is left
    // alone and the command fails, as a script that names its file expects. The
    // file first: a name already taken costs the terminal nothing.
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (out->c_str()));
    auto file = zet::NewFile::createNamed (target.getFullPathName().toStdString());
    // Shared by the three steps that can fail: creating, writing and finishing. The text is put
    // together when called, so it holds the failure of the step that just went wrong.
    const auto notWritten = [&] { return console.fail (exitcode::fileNotWritten, withText (tr ("the file %s was not written: "), file.path()) + zet::failureText (file)); };
    if (! file.isOpen())
        return notWritten();
    TerminalSession terminal;
    if (const int status = connect (terminal, arguments.positionals[0], *timeout, console); status != exitcode::done)
    {
        // The file was made before the connection was tried; without this an empty one would stay
        // behind and block the next run with the same name.
        file.discard();
        return status;
    }
    const auto& image = *terminal.driver.lastValidImage();
    // finish is reached only after a successful write; either one failing ends in the same
    // message.
    if (! file.write (configfile::documentText (configfile::platformsToJson (image.platforms))) || ! file.finish())
        return notWritten();
    console.print (withText (tr ("The terminal's table was saved to %s\n"), file.path()));
    return exitcode::done;
}

int runTableWrite (const Arguments& arguments, const Console& console)
{
    const auto timeout = timeoutOf (arguments);
    if (! timeout)
        return console.fail (exitcode::badArguments, tr ("--timeout takes seconds, e.g. 2,5"));
    // --dry-run wins over --yes: with both given nothing is asked and nothing is sent.
    const bool dryRun = arguments.has ("--dry-run");
    const bool askFirst = ! dryRun && ! arguments.has ("--yes");
    if (askFirst && ! console.inputIsTerminal)
        return console.fail (exitcode::badArguments, tr ("there is no terminal to ask whether to write: give --yes (or --dry-run)"));
    configfile::LoadedConfiguration loaded;
    juce::String error;
    const auto source = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (arguments.positionals[1].c_str()));
    if (! configfile::loadConfigurationFile (source, loaded, error))
        return console.fail (exitcode::badArguments, oneLine (error.toStdString()));
    // A dry run sends nothing, so it goes without the administrator check, and the session below
    // is not marked as an administrator's either.
    if (! dryRun)
        if (const int status = checkAdministrator (arguments, console); status != exitcode::done)
            return status;

    TerminalSession terminal;
    terminal.session.isAdmin = ! dryRun;
    if (const int status = connect (terminal, arguments.positionals[0], *timeout, console); status != exitcode::done)
        return status;
    ControlModel model (true);
    model.loadTable (loaded.records.data());
    // Worked out once, before the question. The same list is shown to the user now and told again
    // after the write, so both texts speak of the same changes.
    const auto changes = changesOfTableWrite (terminal.session, model.table().data());
    console.print (tableViewText (changesView (changes)));
    if (dryRun)
    {
        console.print (tr ("Dry run: nothing was sent.\n"));
        return exitcode::done;
    }
    if (askFirst && ! saysYes (console, withText (tr ("Write the 32 platforms to %s? [y/N] "), arguments.positionals[0])))
        return console.fail (exitcode::notConfirmed, tr ("not written: nothing was sent"));

    // Nothing has run the driver here since connect, and the question may have waited long for its
    // answer.
    terminal.driver.cycle(); // the backup keeps the newest table
    const auto backup = backUpBeforeTableWrite (terminal.session);
    // Without leave from the backup step the write does not happen, and no command has been sent
    // up to this point.
    if (! backup.mayWrite)
        return console.fail (exitcode::fileNotWritten, oneLine (backup.text.toStdString()));
    // The button only raises the question, and its result is not used; the commands to send come
    // from confirming it.
    model.click (ControlModel::Button::writeToTerminal, {});
    const auto outcome = model.confirm (ControlModel::Question::writeTable);
    const uint64_t before = terminal.session.latestCommand.sequence();
    const int written = sendCommands (terminal.session, outcome);
    console.print (tableWrittenText (changes, written, backup.text).toStdString() + "\n");
    return tellOutcome (waitForOutcome (terminal, before, console), console);
}

int runClockSync (const Arguments& arguments, const Console& console)
{
    const auto timeout = timeoutOf (arguments);
    if (! timeout)
        return console.fail (exitcode::badArguments, tr ("--timeout takes seconds, e.g. 2,5"));
    // Unlike the table write, this asks no question: the administrator check is the only gate
    // before the connection.
    if (const int status = checkAdministrator (arguments, console); status != exitcode::done)
        return status;
    TerminalSession terminal;
    terminal.session.isAdmin = true;
    if (const int status = connect (terminal, arguments.positionals[0], *timeout, console); status != exitcode::done)
        return status;
    ControlModel model (true);
    model.copyTableFrom (*terminal.driver.lastValidImage());
    const auto outcome = model.click (ControlModel::Button::syncTime, {});
    const uint64_t before = terminal.session.latestCommand.sequence();
    // Sent means every command of the outcome went out; one of two sent still gives the message
    // for not sent.
    const bool sent = sendCommands (terminal.session, outcome) == static_cast<int> (outcome.commands.size());
    console.print ((sent ? outcome.statusMessage : outcome.notSentMessage).toStdString() + "\n");
    // Called also when sending failed. If the history kept nothing, the sequence still equals
    // `before`, the wait returns at once and the status is notConfirmed.
    return tellOutcome (waitForOutcome (terminal, before, console), console);
}
} // namespace cli
