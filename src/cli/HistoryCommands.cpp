/*
 * Lists the history of changes and makes the commissioning report from the same history folder.
 * Both commands take their period through readPeriod, which reads each day with
 * parseCommandLineDay and refuses a period that runs backwards. The listing goes to standard
 * output and remarks on unreadable parts to standard error. The report is gathered into one set of
 * facts, from the computer, the terminal if a port is named, the remembered parties and the
 * history, and is then written to a file made beforehand.
 */
#include "cli/HistoryCommands.h"

#include "ToolTexts.h"
#include "cli/ExitCodes.h"
#include "cli/TerminalSession.h"
#include "core/FaultTexts.h"
#include "core/ProgramVersion.h"
#include "core/TimeText.h"
#include "history/CommissioningReport.h"
#include "history/HistoryBrowser.h"
#include "history/HistoryListing.h"
#include "history/HistoryStore.h"
#include "history/HistoryTexts.h"
#include "platform/NewFile.h"
#include "platform/SettingsFolder.h"

#include <juce_core/juce_core.h>

#include <filesystem>
#include <limits>
#include <system_error>

using zet::tools::tr;

namespace cli
{
// Brings both spellings to the page's form and leaves the judgement to parseDayText, so the two
// cannot differ in which days they accept.
std::optional<history::LocalDate> parseCommandLineDay (const std::string& text)
{
    // Only the length and the two dashes are tested here. "2027-01-02" is cut into "02", "01" and
    // "2027" and joined as "02.01.2027"; letters between the dashes pass this step and are left to
    // parseDayText.
    std::string asTyped = text;
    // "2027-01-02" is the same day as "02.01.2027".
    if (text.size() == 10 && text[4] == '-' && text[7] == '-')
        asTyped = text.substr (8, 2) + "." + text.substr (5, 2) + "." + text.substr (0, 4);
    std::optional<history::LocalDate> day;
    // An empty text is refused before parseDayText sees it, so an option given with nothing in it
    // is an error and not an open end of the period.
    if (text.empty() || ! history::parseDayText (asTyped, day))
        return std::nullopt;
    return day;
}

namespace
{
// The days of --from and --to (each optional); false with why.
bool readPeriod (const Arguments& arguments, history::Filter& period, std::string& why)
{
    // Each option is paired with the address of the bound it fills, so both take the same path. An
    // option not given leaves its bound empty, which means no limit on that side.
    for (const auto& [option, bound] : { std::pair { "--from", &period.from }, std::pair { "--to", &period.to } })
    {
        const auto text = arguments.value (option);
        if (! text)
            continue;
        *bound = parseCommandLineDay (*text);
        if (! *bound)
        {
            why = withText (tr ("%s is no day (ДД.ММ.ГГГГ or YYYY-MM-DD)"), *text);
            return false;
        }
    }
    // Compared only when both ends are given. Equal days pass, so the same day for --from and --to
    // asks for that one day.
    if (period.from && period.to && *period.to < *period.from)
    {
        why = tr ("--from is past --to");
        return false;
    }
    return true;
}

// An empty text means there is no folder. Both callers test for it: the listing fails, the report
// goes on and says so.
std::string historyFolder()
{
    return history::Store::defaultFolder();
}

// What of the history could not be read, a line each on standard error, as the page's summary says it.
void tellWhatWasNotRead (const Console& console, std::size_t damagedLines, const std::vector<std::string>& unreadable)
{
    // Kept off standard output, so that a script reading the JSON array gets nothing but JSON.
    if (damagedLines != 0)
        std::fprintf (console.err, "%s\n", withNumber (tr ("history: %lld damaged lines skipped"), static_cast<long long> (damagedLines)).c_str());
    for (const auto& file : unreadable)
        std::fprintf (console.err, "%s\n", withText (tr ("history: not read %s"), file).c_str());
}

int listHistory (const Arguments& arguments, const Console& console)
{
    history::Filter period;
    std::string why;
    if (! readPeriod (arguments, period, why))
        return console.fail (exitcode::badArguments, "history: " + why);
    const auto folder = historyFolder();
    if (folder.empty())
        return console.fail (exitcode::fileNotWritten, history::noFolderText);
    // The largest possible limit stands for no limit: the page shows a part of the history, the
    // command line gives the whole period.
    const auto page = history::browse (folder, period, std::numeric_limits<std::size_t>::max());
    std::string text;
    if (arguments.has ("--json"))
    {
        auto list = nlohmann::ordered_json::array();
        for (const auto& record : page.records)
            list.push_back (history::listingJson (record));
        text = list.dump (2) + "\n";
    }
    else
    {
        // No line end is added here, so listingLine has to bring its own; the JSON text gets its
        // one above.
        for (const auto& record : page.records)
            text += history::listingLine (record);
    }
    console.print (text);
    // Damaged lines and unread files are told but do not change the exit status: what could be
    // read has been listed.
    tellWhatWasNotRead (console, page.damagedLines, page.unreadable);
    return exitcode::done;
}

// The parties: the remembered ones of --site (of the last site without it), each
// one typed replacing its field; typed ones are remembered, as the page's form does.
report::Parties partiesFor (const Arguments& arguments, const std::string& memoryPath, const Console& console)
{
    // --site works twice: here it picks the remembered parties to start from, and in the loop
    // below it also becomes the site's name in the report.
    const auto memory = report::loadSiteMemory (memoryPath);
    auto parties = memory.partiesOf (arguments.value ("--site").value_or (""));
    bool typed = false;
    for (const auto& [option, field] : { std::pair { "--customer", &parties.customer }, std::pair { "--site", &parties.site },
                                         std::pair { "--installation", &parties.installation },
                                         std::pair { "--serial", &parties.terminalSerial }, std::pair { "--engineer", &parties.engineer } })
    {
        // Being given is what counts, so an option with an empty text clears its field and is
        // remembered that way.
        if (const auto value = arguments.value (option))
        {
            *field = *value;
            typed = true;
        }
    }
    if (typed)
    {
        // Loaded afresh and then added to, so the other sites in the memory are kept. What is
        // remembered is the whole set: with only --serial typed, the last site's customer, site,
        // installation and engineer are stored again beside the new serial.
        auto kept = report::loadSiteMemory (memoryPath);
        kept.remember (parties);
        std::string failure;
        // A memory that cannot be saved costs only this message; the parties still go into the
        // report.
        if (! report::saveSiteMemory (memoryPath, kept, failure))
            std::fprintf (console.err, "%s\n", ("Данные объекта не запомнены: " + failure).c_str());
    }
    return parties;
}

int makeReport (const Arguments& arguments, const Console& console)
{
    history::Filter period;
    std::string why;
    if (! readPeriod (arguments, period, why))
        return console.fail (exitcode::badArguments, "report: " + why);
    // All words are checked before the file is made, so a mistyped port or time leaves no file
    // behind.
    if (! arguments.positionals.empty() && ! parseComPort (arguments.positionals[0]))
        return console.fail (exitcode::badArguments, withText (tr ("%s is no port name: write COM1 to COM255"), arguments.positionals[0]));
    const auto timeout = timeoutOf (arguments);
    if (! timeout)
        return console.fail (exitcode::badArguments, tr ("--timeout takes seconds, e.g. 2,5"));
    const auto out = arguments.value ("--out");
    if (! out || out->empty())
        return console.fail (exitcode::badArguments, tr ("report: --out FILE.html is needed"));
    // If the full path cannot be worked out, the name is used as it was typed. The path is read
    // and handed on as UTF-8, which keeps Cyrillic file names whole.
    std::error_code failed;
    const auto absolute = std::filesystem::absolute (std::filesystem::u8path (*out), failed);
    auto file = zet::NewFile::createNamed (failed ? *out : absolute.u8string());
    if (! file.isOpen())
        return console.fail (exitcode::fileNotWritten, "Не удалось создать файл " + file.path() + ": " + zet::failureText (file));

    report::Facts facts;
    facts.configuratorVersion = zet::configuratorVersion;
    facts.computer = juce::SystemStats::getComputerName().toStdString();
    facts.account = juce::SystemStats::getLogonName().toStdString();
    facts.createdAt = zet::dayAndTimeText (juce::Time::getCurrentTime()).toStdString();
    if (! arguments.positionals.empty())
    {
        // The installation as the terminal reports it now.
        TerminalSession link;
        // The connection lives only inside this block, so what the report says of the terminal is
        // taken into the facts here. Without a port the three fields stay as they began.
        if (const int connected = connect (link, arguments.positionals[0], *timeout, console); connected != exitcode::done)
        {
            // The file already exists by now; a terminal that does not answer must not leave an
            // empty report under the chosen name.
            file.discard();
            return connected;
        }
        facts.image = link.driver.lastValidImage();
        facts.comPort = link.session.comPortNumber;
        facts.device = link.session.chosenPortAdapter();
    }
    // Placed after the connection on purpose of order: the call may change the remembered parties,
    // and a run that fails to connect returns before it. A write that fails later does not undo
    // it.
    facts.parties = partiesFor (arguments, report::siteMemoryPath (zet::userSettingsFolder()), console);
    const auto folder = historyFolder();
    // A missing history folder does not stop the report; the reason is listed among the unread
    // files instead.
    if (! folder.empty())
        report::readHistoryFacts (facts, folder, period);
    else
        facts.unreadFiles.push_back (history::noFolderText);

    // finish runs only when the write succeeded, and the report is announced as saved only when
    // both did.
    if (! file.write (report::commissioningReportHtml (facts)) || ! file.finish())
        return console.fail (exitcode::fileNotWritten, "Ошибка записи в файл " + file.path() + ": " + zet::failureText (file));
    console.print ("Протокол наладки сохранён в файл " + file.path() + "\n");
    return exitcode::done;
}
} // namespace

const Subcommand& historyCommand()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good. The flag beside each option tells whether a value follows it: --from takes one, --json
    // does not.
    static const Subcommand command { { "history" },
                                      "usage: zet-cli history [--from D] [--to D] [--json]",
                                      "the history of changes sent to the terminal, newest first",
                                      "  --from D, --to D  the first and the last day (ДД.ММ.ГГГГ or YYYY-MM-DD); none: all\n"
                                      "  --json            a JSON array of the entries instead of text lines\n"
                                      "The text lines hold the page's columns, a tab between them: time, command,\n"
                                      "platforms, values sent, outcome, account.\n",
                                      { { "--from", true }, { "--to", true }, { "--json", false } },
                                      0,
                                      0,
                                      listHistory };
    return command;
}

const Subcommand& reportCommand()
{
    // The 0 and 1 before the handler let the port be left out, and makeReport tests for that. That
    // --out is needed is not expressed in this table; the handler checks it.
    static const Subcommand command {
        { "report" },
        "usage: zet-cli report [COMn] --out FILE.html [--from D] [--to D] [--customer T] [--site T] [--installation T] [--serial T] "
        "[--engineer T] [--timeout S]",
        "the commissioning report, as the configurator's history page makes it",
        "  COMn              the terminal whose image the report shows (none: the report has no image)\n"
        "  --out FILE.html   the file to make; one that exists is left alone (exit status 5)\n"
        "  --from D, --to D  the days whose changes it lists (ДД.ММ.ГГГГ or YYYY-MM-DD); none: all\n"
        "  --customer, --site, --installation, --serial, --engineer  the report's parties; those not\n"
        "                    given are the ones remembered for the site (--site, or the last site);\n"
        "                    those given are remembered for the next report, also the configurator's\n"
        "  --timeout S       how long to wait for the terminal's valid image (default 5 s)\n",
        { { "--out", true }, { "--from", true }, { "--to", true }, { "--customer", true }, { "--site", true }, { "--installation", true }, { "--serial", true }, { "--engineer", true }, { "--timeout", true } },
        0,
        1,
        makeReport
    };
    return command;
}
} // namespace cli
