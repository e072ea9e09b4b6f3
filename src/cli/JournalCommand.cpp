/*
 * Reads the terminal's journal into a new file, either a range of records or those added since the
 * last read. The words are checked into a Request, the file is made, the terminal is connected,
 * and its record count decides what can be read. The file then passes to JournalRead, and a loop
 * drives it: the driver cycles, the read takes a step, stop conditions are looked at, and
 * restUntilDue sleeps until there is work again. At the end the place reached is remembered for
 * the next --new, and the state of the read gives the exit status.
 */
#include "cli/JournalCommand.h"

#include "ToolTexts.h"
#include "cli/ExitCodes.h"
#include "cli/LinkDriver.h"
#include "cli/Progress.h"
#include "cli/StopRequest.h"
#include "cli/TerminalSession.h"
#include "core/FaultTexts.h"
#include "journal/JournalCsv.h"
#include "journal/JournalJson.h"
#include "models/JournalReadMarks.h"
#include "platform/NewFile.h"
#include "platform/SteadyClock.h"
#include "wire/ImageFields.h"
#include "wire/JournalValues.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

using zet::tools::tr;

namespace cli
{
// A form is a text for the head of the file and a function that turns one raw record into its
// text. An unknown name gives nothing, which checkWords reports as a wrong format.
std::optional<JournalFileForm> journalFileForm (const std::string& name)
{
    if (name == "log")
        return JournalFileForm::logForm();
    if (name == "csv")
    {
        // The header and the rows must agree on their columns, so all 32 switches are turned on
        // for every record.
        return JournalFileForm { journalCsvHeader(), [] (const uint8_t* record) {
                                    std::array<bool, 32> every {};
                                    every.fill (true);
                                    return journalCsvRows (journalRecordValues (record), every);
                                } };
    }
    // The head is empty because each line is a JSON object of its own, and a heading would break
    // readers that take the file line by line.
    if (name == "jsonl")
        return JournalFileForm { {}, [] (const uint8_t* record) { return journalJsonLine (journalRecordValues (record)); } };
    return std::nullopt;
}

namespace
{
// The Logbook page's pass period: a read whose end is decided is looked at this often until its file is on the disk.
constexpr int passPeriodMs = 10;

// Takes plain digits only, where stoul alone would also accept a sign, leading blanks or trailing
// letters.
std::optional<uint32_t> parseRecordNumber (const std::string& text)
{
    // At most five digits, so stoul cannot overflow: the largest value it meets is 99999, which
    // the range test below refuses. "00012" is read as 12, while "000012" is too long.
    if (text.empty() || text.size() > 5 || ! std::all_of (text.begin(), text.end(), [] (char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto number = static_cast<uint32_t> (std::stoul (text));
    if (number < 1 || number > 65535)
        return std::nullopt;
    return number;
}

// What the read is asked to do, once the words are known to be right.
struct Request
{
    std::string port;
    // When set, from and to stay 0, which is no record number, and the range comes from the plan
    // made after connecting.
    bool onlyNew = false;
    uint32_t from = 0, to = 0;
    std::string out;
    JournalFileForm form;
    double timeoutSeconds = defaultTimeoutSeconds;
};

// Returns what is wrong, or an empty text when all is right. The request is filled along the way,
// so after an error it is only partly set and must not be used.
std::string checkWords (const Arguments& arguments, Request& request)
{
    if (! parseComPort (arguments.positionals[0]))
        return withText (tr ("%s is no port name: write COM1 to COM255"), arguments.positionals[0]);
    request.port = arguments.positionals[0];
    const auto out = arguments.value ("--out");
    if (! out || out->empty())
        return tr ("--out FILE is needed");
    // The file is told by its full path, also when a relative one was typed.
    std::error_code failed;
    // Worked out while checking, so the messages of the later steps name the same full path. If
    // that fails, the typed text stands.
    const auto absolute = std::filesystem::absolute (std::filesystem::u8path (*out), failed);
    request.out = failed ? *out : absolute.u8string();
    request.onlyNew = arguments.has ("--new");
    const auto from = arguments.value ("--from");
    const auto to = arguments.value ("--to");
    // The two ways of choosing records exclude each other: --new refuses even one bound, and
    // without it both are needed.
    if (request.onlyNew && (from || to))
        return tr ("--new reads the records added since the last read: no --from or --to with it");
    if (! request.onlyNew)
    {
        if (! from || ! to)
            return tr ("give --from A --to B, or --new");
        const auto first = parseRecordNumber (*from);
        const auto last = parseRecordNumber (*to);
        if (! first || ! last)
            return tr ("a record number runs from 1 to 65535");
        if (*first > *last)
            return tr ("--from is past --to");
        request.from = *first;
        request.to = *last;
    }
    const auto form = journalFileForm (arguments.value ("--format").value_or ("log"));
    // Without --format the form is "log", so the error below can only be about a name that was
    // typed.
    if (! form)
        return withText (tr ("unknown format %s (log, csv or jsonl)"), arguments.value ("--format").value_or (""));
    request.form = *form;
    const auto timeout = timeoutOf (arguments);
    if (! timeout)
        return tr ("--timeout takes seconds, e.g. 2,5");
    request.timeoutSeconds = *timeout;
    return {};
}

// Between steps, as the configurator's dispatcher rests while a read follows the
// line: not at all while bytes wait, until the read's next request is due (to
// the microsecond when that is within the millisecond), on the port's input
// otherwise, so that an answer is taken as it comes.
void restUntilDue (Settings& session)
{
    // Bytes already held need no waiting for; a sleep here would only delay the next step.
    if (session.rxStream.bytesHeld() != 0)
        return;
    int waitMs = passPeriodMs;
    // While no request is being timed, the short pass period from above stands as the wait.
    if (session.drainWake.following())
    {
        // Three cases: 0 is due now, a positive value is the time left, and a negative one gives
        // no time to aim at, so the usual pause is taken.
        const int64_t dueInUs = session.drainWake.microsecondsUntil();
        if (dueInUs == 0)
            return;
        // Below a millisecond the wait is slept out in microseconds, since rounding up to a whole
        // millisecond would make the request late.
        if (dueInUs > 0 && dueInUs < 1000)
        {
            std::this_thread::sleep_for (std::chrono::microseconds (dueInUs));
            return;
        }
        // Rounded up, so the wait does not end before the request is due: 1500 microseconds give
        // (1500 + 999) / 1000 = 2 ms. The driver's pause is the upper limit.
        if (dueInUs > 0)
            waitMs = static_cast<int> (std::min<int64_t> ((dueInUs + 999) / 1000, LinkDriver::pauseMs));
        else
            waitMs = LinkDriver::pauseMs;
    }
    // Waiting on the port lets an answer cut the rest short; without a watch the full time is
    // slept.
    if (const auto watch = session.inputWatch())
        watch->waitForInput (waitMs);
    else
        std::this_thread::sleep_for (std::chrono::milliseconds (waitMs));
}

int readJournal (const Arguments& arguments, const Console& console)
{
    Request request;
    // An empty text means the words are right, and only then is the request used.
    if (const auto wrong = checkWords (arguments, request); ! wrong.empty())
        return console.fail (exitcode::badArguments, "journal read: " + wrong);

    // The file first: a name already taken costs the terminal nothing.
    auto file = zet::NewFile::createNamed (request.out);
    if (! file.isOpen())
        return console.fail (exitcode::fileNotWritten, (juce::String::fromUTF8 ("Не удалось создать файл ") + juce::String::fromUTF8 (file.path().c_str())
                                                        + ": " + juce::String::fromUTF8 (zet::failureText (file).c_str()))
                                                           .toStdString());

    TerminalSession link;
    if (const int connected = connect (link, request.port, request.timeoutSeconds, console); connected != exitcode::done)
    {
        file.discard();
        return connected;
    }
    Settings& session = link.session;
    LinkDriver& driver = link.driver;
    const auto image = driver.lastValidImage();
    // The count at the time of connecting. The plan and the range check use this one; counts from
    // later images are compared while the read runs.
    const uint32_t recordCount = journalSettingsOf (*image).recordCount;
    // The key under which the marks are kept: the version text together with the adapter. Another
    // adapter makes another key, so --new then looks for a different mark.
    const TerminalIdentity terminal { terminalVersionText (*image), session.chosenPortAdapter() };
    JournalReadMarks marks (JournalReadMarks::defaultPath());

    JournalRead read (session);
    JournalRead::News started;
    if (request.onlyNew)
    {
        const auto plan = planNewRecords (marks.find (terminal), recordCount);
        // An empty journal would give the range 1 to 0. It is no failure, so the file is dropped
        // and the status is done.
        if (plan.step == NewRecordsPlan::Step::readAll && recordCount == 0)
        {
            file.discard();
            std::fprintf (console.err, "%s\n", tr ("The terminal's journal holds no records: no file made"));
            return exitcode::done;
        }
        const auto text = newRecordsText (plan).toStdString();
        // The cases that read nothing drop the file themselves; the two that read hand it over.
        switch (plan.step)
        {
            case NewRecordsPlan::Step::nothingNew:
                file.discard();
                std::fprintf (console.err, "%s\n", text.c_str());
                return exitcode::done;
            case NewRecordsPlan::Step::begunAgain:
                file.discard();
                return console.fail (exitcode::journalBegunAgain, text);
            case NewRecordsPlan::Step::readAll:
                std::fprintf (console.err, "%s\n", text.c_str());
                // From here the file belongs to the read, and this function must not touch it
                // again. The same holds for the other two starts.
                started = read.start (1, recordCount, std::move (file), request.form);
                break;
            case NewRecordsPlan::Step::readAfter:
                started = read.startAfter (plan.known, plan.to, std::move (file), request.form);
                break;
        }
    }
    else
    {
        // Testing the upper end is enough, as --from is already known not to be past it. With an
        // empty journal every range is refused, because the smallest --to is 1.
        if (request.to > recordCount)
        {
            file.discard();
            return console.fail (exitcode::badArguments,
                                 withNumber (tr ("journal read: the terminal's journal holds %lld records"), static_cast<long long> (recordCount)));
        }
        started = read.start (request.from, request.to, std::move (file), request.form);
    }
    if (! started.started)
        return console.fail (exitcode::fileNotWritten, started.statusText.toStdString());

    // The read goes on as the page's does: a step after every drain, the record
    // count of every new image checked, a stop asked by Ctrl+C or SIGTERM.
    juce::String told;
    // Stays set once any news has reported it, while the text told is replaced by each later one
    // that is not empty.
    bool begunAgain = false;
    const auto take = [&] (const JournalRead::News& news) {
        if (news.statusText.isNotEmpty())
            told = news.statusText;
        begunAgain = begunAgain || news.journalBegunAgain;
    };
    // Set before the loop, so a journal that shrinks or starts over during the read is noticed
    // from the images that arrive between its records.
    driver.onValidImage = [&] (const configuration_t& newest, int64_t) { take (read.checkRecordCount (journalSettingsOf (newest).recordCount)); };
    const StopRequest stopRequest;
    ProgressBar bar (console, tr ("Reading the journal"));
    bool portLost = false;
    // The driver goes first so that the step sees the bytes just taken in. A stop does not leave
    // the loop at once: it runs on until the read itself says it is over, which gives the file
    // time to be completed.
    while (read.reading())
    {
        driver.cycle();
        take (read.step());
        if (stopRequest.requested())
            take (read.stop());
        // A closed port matters only while records are still wanted. A read that is already ending
        // has just its file to finish, and must not be reported as a lost port.
        if (! session.portSeenOpen() && ! read.ending())
        {
            portLost = true;
            take (read.stop());
        }
        bar.show (read.progressPercent() / 100.0);
        // Asked again because the step or a stop may have ended the read; a rest would then only
        // hold up the result.
        if (read.reading())
            restUntilDue (session);
    }
    bar.finish();

    // Done after the loop, when the place reached is final, and for every way the read can end.
    // Its text is added to the last status, so both come out as one message.
    told << rememberWhereTheReadEnded (marks, terminal, read);
    const auto line = told.toStdString();
    // Only a finished read gives done. The message goes to standard error in each case, as the
    // records are in the file.
    switch (read.state())
    {
        case JournalRead::State::finished:
            std::fprintf (console.err, "%s\n", line.c_str());
            return exitcode::done;
        case JournalRead::State::failed: return console.fail (exitcode::fileNotWritten, line);
        case JournalRead::State::stopped:
            if (begunAgain)
                return console.fail (exitcode::journalBegunAgain, line);
            // The driver's reason stands before the read's own text, since the read only knows
            // that it was stopped.
            if (portLost)
                return console.fail (exitcode::portTrouble, driver.failureText() + ". " + line);
            return console.fail (exitcode::notConfirmed, line);
        // The loop ends only when nothing is being read any more; these states are named to
        // complete the switch and fall to the cautious status below.
        case JournalRead::State::idle:
        case JournalRead::State::reading: break;
    }
    return console.fail (exitcode::notConfirmed, line);
}
} // namespace

const Subcommand& journalReadCommand()
{
    // One port is required and no more are taken, which is why checkWords may use the first word
    // without testing for it. How --from, --to and --new go together is left to checkWords, as the
    // option list cannot express it.
    static const Subcommand command {
        { "journal", "read" },
        "usage: zet-cli journal read COMn (--from A --to B | --new) --out FILE [--format log|csv|jsonl] [--timeout S]",
        "the terminal's journal into a new file, as the configurator exports it",
        "  --from A --to B  the records A to B (from 1; the journal's record count at most)\n"
        "  --new            the records added since the last read from this terminal (by zet-cli or the configurator)\n"
        "  --out FILE       the file to make; one that exists is left alone (exit status 5)\n"
        "  --format F       log: the configurator's export file (default); csv: the charts page's table;\n"
        "                   jsonl: one JSON object a record\n"
        "  --timeout S      how long to wait for the terminal's first valid image (default 5 s)\n"
        "Ctrl+C stops the read: the file keeps the records read (exit status 1). A read that ends early\n"
        "(the journal cleared meanwhile) also exits with 1; --new on a journal begun again reads nothing\n"
        "and exits with 6.\n",
        { { "--from", true }, { "--to", true }, { "--new", false }, { "--out", true }, { "--format", true }, { "--timeout", true } },
        1,
        1,
        readJournal
    };
    return command;
}
} // namespace cli
