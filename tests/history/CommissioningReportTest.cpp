// The commissioning report read back as a document: its platform table against
// the image it was made from, its changes against the history, its form through
// a strict XML parser and a strict HTML5 parser, and texts from outside that try
// to break out of it.
#include "history/CommandRecorder.h"
#include "history/CommissioningReport.h"
#include "simulator/TerminalModel.h"
#include "wire/ByteOrder.h"
#include "wire/CommandBlock.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Shown where a cell has nothing to say: the columns of an empty platform cell, the weight and
// temperature of a platform without a link, a change with no reported values, a blank party. The
// tests compare the whole cell text with it, so a hyphen or an en dash would not pass.
const std::string dash = "—";

TerminalClock clockAt (uint16_t year, uint8_t month, uint8_t day, uint8_t hours, uint8_t minutes, uint8_t seconds)
{
    TerminalClock clock;
    clock.year = year;
    clock.month = month;
    clock.day = day;
    clock.hours = hours;
    clock.minutes = minutes;
    clock.seconds = seconds;
    return clock;
}

// Day first, as the report prints it: clockAt (2027, 1, 2, 7, 30, 0) gives "02.01.2027 07:30:00".
// Even with each field at the maximum of its type the text is 25 characters, so the 32 bytes
// suffice.
std::string dayAndTime (const TerminalClock& c)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%02u.%02u.%04u %02u:%02u:%02u", c.day, c.month, c.year, c.hours, c.minutes, c.seconds);
    return text;
}

// Puts raw bytes into the fixed version field. The field is zeroed first so that nothing of a
// longer earlier version stays behind the new one, and a text longer than the field is cut. A text
// that fills the field exactly leaves no terminating zero.
void setVersion (configuration_t& image, const std::string& bytes)
{
    std::memset (image.terminalVersion, 0, sizeof (image.terminalVersion));
    std::memcpy (image.terminalVersion, bytes.data(), std::min (bytes.size(), sizeof (image.terminalVersion)));
}

// The simulator's terminal (eight platforms in cells 1..8), with what it does not
// show by itself: calibration flags, a platform that lost its link but still
// holds its last values, a negative temperature and control mass, and a
// platform far from the others with letters in its CAN id.
configuration_t knownImage()
{
    zet::sim::ModelSettings settings;
    settings.steady = true;
    // A fixed start time makes the clock in the image the same on each run, so the document made
    // from it can be compared from one run to the next.
    settings.startTime = secondsFromCalendar (clockAt (2027, 1, 2, 7, 30, 0));
    const zet::sim::TerminalModel model (settings);
    uint8_t bytes[configurationImageSize];
    model.buildImage (bytes);
    // The image goes through its wire bytes and back, so the fields the tests compare with have
    // passed the byte decoder.
    configuration_t image = configurationFromBytes (bytes);

    // Platforms are indexed from 0 and shown from 1: platforms[1] is row "02" of the report.
    image.platforms[1].state |= zeroCalibration;
    image.platforms[2].state |= zeroCalibration | spanCalibration;
    // Clears the link bit and leaves the others as they were. The cast is needed because ~ widens
    // its operand to int.
    image.platforms[3].state &= static_cast<uint8_t> (~linkPresent);
    // These values stay in the image although the link is gone. The report has to show dashes for
    // them, so a report that merely printed what it found would fail here.
    image.platforms[3].currentMass = 12'345;
    image.platforms[3].temperature = 215;
    // In tenths this reads "-0,5": the whole part is zero, so the sign is lost if it is taken from
    // the whole part alone.
    image.platforms[4].temperature = -5;
    image.platforms[4].controlMass = -1'500;
    // Platform 21, the one set cell this function adds beyond the simulator's eight. It splits the
    // empty cells into two ranges, 09–20 and 22–32, which the last test looks for.
    auto& far = image.platforms[20];
    far.canId = 0xABCDEF12;
    far.controlMass = 250'000;
    far.allowedDeviation = 1'250;
    far.currentMass = 249'001;
    far.temperature = -123;
    far.state = onDuty | linkPresent | spanCalibration;
    return image;
}

// Builds one history record the way the recorder would leave it. Without an outcome the record
// gets no completion, which is how a pending command looks. The time is local with its offset
// written out, for example "2027-01-02T07:10:04.250+03:00". The numeric timeMs is not set here; a
// test that depends on the order in time has to fill it in.
history::FileContents::Record change (const std::string& command, std::optional<history::Outcome> outcome, const TerminalClock& at,
                                      std::vector<int> platforms, bool admin)
{
    history::FileContents::Record record;
    auto& e = record.entry;
    char iso[40];
    std::snprintf (iso, sizeof (iso), "%04u-%02u-%02uT%02u:%02u:%02u.250+03:00", at.year, at.month, at.day, at.hours, at.minutes,
                   at.seconds);
    // The id joins command and time, so two records of the same command need different times to
    // stay distinct.
    e.id = command + iso;
    e.time = iso;
    e.account = admin ? "ivanov" : "petrova";
    e.computer = "LAB-7";
    e.admin = admin;
    e.comPort = 5;
    e.command = command;
    e.platforms = std::move (platforms);
    // Reads e.platforms and not the parameter, which has been moved from by now.
    for (const int platform : e.platforms)
    {
        // Text and number state the same value: 20'000 with three decimals is "20,000 кг". The
        // values in sent and before are pushed in pairs, so the same index in both lists means the
        // same platform and field.
        e.sent.push_back ({ platform, "controlMass", "20,000 кг", 20'000 });
        e.before.push_back ({ platform, "controlMass", "10,000 кг", 10'000 });
    }
    // What the terminal reported when it was decided: the new values once it took them, the old ones when not.
    if (outcome)
        record.completion = history::Completion { e.id, *outcome, iso, 0, *outcome == history::Outcome::confirmed ? e.sent : e.before };
    return record;
}

// The changes of the guide's example: every outcome, one command for many
// platforms and one for the whole terminal.
std::vector<history::FileContents::Record> knownChanges()
{
    // The order matters: the test of the outcomes pairs these records by index with its own list
    // of expected titles and platforms. The first record must name at least one platform, because
    // hostileFacts() overwrites its first sent value. An empty platform list reads "все" for
    // SyncTime and PollCan, but a dash for WritePlatform, where it means that no cell was written.
    return {
        change ("WritePlatform", history::Outcome::confirmed, clockAt (2027, 1, 2, 7, 10, 4), { 1, 3, 21 }, true),
        change ("SetControlMass", history::Outcome::confirmed, clockAt (2027, 1, 2, 7, 12, 30), { 7 }, true),
        change ("SetDuty", history::Outcome::notConfirmed, clockAt (2027, 1, 2, 7, 15, 0), { 2 }, false),
        change ("SyncTime", history::Outcome::notSent, clockAt (2027, 1, 2, 7, 20, 9), {}, false),
        change ("CalibrateZero", std::nullopt, clockAt (2027, 1, 2, 7, 29, 59), { 4 }, true),
        change ("WritePlatform", history::Outcome::unchanged, clockAt (2027, 1, 2, 7, 30, 5), {}, true),
        change ("PollCan", history::Outcome::sent, clockAt (2027, 1, 2, 7, 30, 9), {}, true),
    };
}

// The common starting point of the tests. It returns a fresh value on each call, so a test can
// clear or overwrite parts of it without touching the others.
report::Facts knownFacts()
{
    report::Facts facts;
    facts.configuratorVersion = "v0.9 2021-03-22";
    facts.computer = "LAB-7";
    facts.account = "ivanov";
    facts.createdAt = "02.01.2027 07:31:15";
    facts.comPort = 5;
    facts.device = "USB Serial Port (COM5)";
    facts.image = knownImage();
    facts.periodFrom = "01.01.2027";
    facts.periodTo = "02.01.2027";
    facts.changes = knownChanges();
    // In the order of the fields: customer, site, installation, serial number of the terminal,
    // engineer.
    facts.parties = { "АО «Северный порт»", "Причал 4", "Весы вагонные ВВ-1", "ТМ-2027-0147", "Иванов И. И." };
    // Platform 2's zero calibration confirmed: the terminal no longer shows its flag.
    auto calibration = change ("CalibrateZero", history::Outcome::confirmed, clockAt (2027, 1, 2, 7, 25, 12), { 2 }, true);
    // Computed from a list of its own. This calibration is not added to facts.changes, so the
    // table of changes keeps its seven rows while the platform table gains a confirmation time.
    facts.calibrations = report::lastConfirmedCalibrations ({ calibration });
    return facts;
}

// ---- the document as a tree

std::unique_ptr<juce::XmlElement> parsed (const std::string& html)
{
    // The length is passed in bytes, as fromUTF8 expects, and not in letters: a Cyrillic letter
    // takes two.
    return juce::parseXML (juce::String::fromUTF8 (html.data(), static_cast<int> (html.size())));
}

// Searches depth first, the element itself included, and returns the first match or null. The
// pointer leads into the tree, so it is valid only as long as the document that owns the tree.
const juce::XmlElement* findById (const juce::XmlElement& element, const char* id)
{
    if (element.getStringAttribute ("id") == id)
        return &element;
    for (const auto* child : element.getChildIterator())
        if (const auto* found = findById (*child, id))
            return found;
    return nullptr;
}

// Gathers the tag names of the whole tree in lower case, so that "SCRIPT" would be caught as well
// as "script". Text nodes have no tag name and are passed over.
void collectNames (const juce::XmlElement& element, std::set<std::string>& names)
{
    if (element.isTextElement())
        return;
    names.insert (element.getTagName().toLowerCase().toStdString());
    for (const auto* child : element.getChildIterator())
        collectNames (*child, names);
}

// Joins the text of all descendants with nothing between them and trims only the two ends. Two
// blocks in one cell therefore run together, such as "ivanov" and "администратор" giving
// "ivanovадминистратор"; the expected texts below are put together the same way.
std::string textOf (const juce::XmlElement& element)
{
    return element.getAllSubText().trim().toStdString();
}

// One table row. The two lists run in step: classes[i] is the class attribute of the cell whose
// text is cells[i], empty when it has none.
struct Row
{
    std::vector<std::string> cells;
    std::vector<std::string> classes;
};

// Copies the texts out, so the rows may outlive the document. Rows of a table head are left out,
// and so are th cells: column numbers in the tests count td cells alone. A table without a tbody
// gives no rows.
std::vector<Row> bodyRows (const juce::XmlElement& table)
{
    std::vector<Row> rows;
    const auto* body = table.getChildByName ("tbody");
    if (body == nullptr)
        return rows;
    for (const auto* tr : body->getChildWithTagNameIterator ("tr"))
    {
        Row row;
        for (const auto* td : tr->getChildWithTagNameIterator ("td"))
        {
            row.cells.push_back (textOf (*td));
            row.classes.push_back (td->getStringAttribute ("class").toStdString());
        }
        rows.push_back (std::move (row));
    }
    return rows;
}

// The label-and-value rows above the tables.
std::string factOf (const juce::XmlElement& table, const std::string& label)
{
    // The table must have a tbody, and its rows a th and a td, since none of these pointers is
    // checked. The first row with the label wins. A missing label gives a text that says so, which
    // then appears in the failure message of the comparison.
    for (const auto* tr : table.getChildByName ("tbody")->getChildWithTagNameIterator ("tr"))
        if (textOf (*tr->getChildByName ("th")) == label)
            return textOf (*tr->getChildByName ("td"));
    return "(no row " + label + ")";
}

// "-1,500" with 3 decimals gives -1500; nothing when the text is not such a figure.
std::optional<int64_t> figureOf (const std::string& text, std::size_t decimals)
{
    static const std::regex figure ("(-?)([0-9]+),([0-9]+)");
    std::smatch m;
    // The number of decimals must match exactly: "1,5" read with 3 decimals is refused, as is a
    // figure with a unit or a thousands separator. The sum below depends on this, because the
    // fraction is added without being scaled.
    if (! std::regex_match (text, m, figure) || m[3].length() != static_cast<long> (decimals))
        return std::nullopt;
    int64_t scale = 1;
    for (std::size_t i = 0; i < decimals; ++i)
        scale *= 10;
    // The sign is kept apart from the digits. For "-0,5" with 1 decimal this gives 0 * 10 + 5 = 5,
    // then -5; reading "-0" as a number would have lost the minus.
    const int64_t magnitude = std::stoll (m[2]) * scale + std::stoll (m[3]);
    return m[1].length() != 0 ? -magnitude : magnitude;
}

// Accepts exactly eight upper-case digits after "0x", so a shortened or lower-case id gives
// nothing. The conversion starts after the prefix: "0xABCDEF12" gives 0xABCDEF12.
std::optional<uint32_t> canIdOf (const std::string& text)
{
    static const std::regex shown ("0x[0-9A-F]{8}");
    if (! std::regex_match (text, shown))
        return std::nullopt;
    return static_cast<uint32_t> (std::strtoul (text.c_str() + 2, nullptr, 16));
}

// ---- the checkers

struct Run
{
    // Starts at a value other than 0, so a run that never got an exit code does not look like a
    // success.
    int exitCode = -1;
    std::string output;
};

// Runs a checker and collects its standard output and errors in one text, so that a failing test
// can print the complaint. A program that cannot be started gives -1 and a message; a missing
// checker thus fails the test instead of passing unnoticed.
Run run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "cannot start " + command[0].toStdString() };
    Run result;
    // The output is read to its end before the wait. The other way round, a program with much to
    // say could fill the pipe and hang while we wait for it to finish.
    result.output = process.readAllProcessOutput().toStdString();
    process.waitForProcessToFinish (60'000);
    result.exitCode = static_cast<int> (process.getExitCode());
    return result;
}

// Debian's own interpreter: python3-html5lib is installed for it, and a python3
// earlier on the PATH (a virtual environment, pyenv) may not have it.
constexpr const char* debianPython = "/usr/bin/python3";

// Reads the file as strict UTF-8 and parses it as HTML5, failing on the first parse error.
constexpr const char* strictHtml5Check = R"(
import sys, html5lib
text = open(sys.argv[1], 'rb').read().decode('utf-8', 'strict')
html5lib.HTMLParser(strict=True).parse(text)
)";

// Writes the bytes as they are, with no conversion of line ends or encoding, so the checkers read
// exactly what the report returned. A file of an earlier run is replaced.
juce::File writeDocument (const std::string& html, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (html.data(), html.size());
    return file;
}

// A hostile text in every place a text comes from outside.
const std::string hostile = "<script>&\"'";

report::Facts hostileFacts()
{
    report::Facts facts = knownFacts();
    // Needs the image that knownFacts() sets. The hostile text must fit whole into the version
    // field, because the test compares the cell with all of it.
    setVersion (*facts.image, hostile);
    facts.configuratorVersion = facts.computer = facts.account = facts.createdAt = facts.device = hostile;
    facts.parties = { hostile, hostile, hostile, hostile, hostile };
    facts.periodFrom = hostile;
    // The first change is a table write with a platform list, so sent is not empty. Its completion
    // holds its own copy of the values, so the hostile text enters the column of sent values and
    // not the reported ones.
    auto& e = facts.changes.front().entry;
    e.account = hostile;
    e.sent.front().text = hostile;
    return facts;
}
} // namespace

// Reads the platform table back into numbers and compares them with the image, cell by cell. Going
// from the shown text to the stored value catches a lost sign, a shifted decimal or a swapped
// column.
TEST (CommissioningReport, EveryPlatformAsTheImageHoldsIt)
{
    const report::Facts facts = knownFacts();
    const configuration_t& image = *facts.image;
    const auto document = parsed (report::commissioningReportHtml (facts));
    ASSERT_NE (document, nullptr);

    const auto* terminal = findById (*document, "terminal");
    ASSERT_NE (terminal, nullptr);
    EXPECT_EQ (factOf (*terminal, "Версия ПО ТМ"), zet::sim::TerminalModel::versionText);
    EXPECT_EQ (factOf (*terminal, "Часы ТМ"), dayAndTime (clockOf (image)));

    const auto* table = findById (*document, "platforms");
    ASSERT_NE (table, nullptr);
    const auto rows = bodyRows (*table);
    // A row is expected for each cell of the image, the empty ones too, so row i always belongs to
    // platforms[i].
    ASSERT_EQ (rows.size(), platformCount);
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        const auto& p = image.platforms[i];
        const auto& cells = rows[i].cells;
        SCOPED_TRACE ("ВП " + std::to_string (i + 1));
        // An assertion and not an expectation, because the lines below index the columns without a
        // check.
        ASSERT_EQ (cells.size(), 10u);
        EXPECT_EQ (std::atoi (cells[0].c_str()), static_cast<int> (i + 1));
        EXPECT_EQ (cells[0].size(), 2u);
        // A CAN id of 0 marks an empty cell. Its number is still shown, and the nine other columns
        // hold a dash.
        if (p.canId == 0)
        {
            for (std::size_t column = 1; column < cells.size(); ++column)
                EXPECT_EQ (cells[column], dash) << "column " << column;
            continue;
        }
        const bool linked = (p.state & linkPresent) != 0;
        const auto flag = [&p] (uint8_t bit) { return (p.state & bit) != 0 ? "да" : "нет"; };
        EXPECT_EQ (canIdOf (cells[1]), static_cast<uint32_t> (p.canId)) << cells[1];
        // Masses are stored in thousandths of the unit shown: 249'001 appears as "249,001". The
        // raw text is added to the message because a figure that could not be read compares as an
        // empty optional.
        EXPECT_EQ (figureOf (cells[2], 3), static_cast<int64_t> (p.controlMass)) << cells[2];
        EXPECT_EQ (figureOf (cells[3], 3), static_cast<int64_t> (p.allowedDeviation)) << cells[3];
        EXPECT_EQ (cells[4], flag (onDuty));
        EXPECT_EQ (cells[5], linked ? "есть" : "нет");
        // The flag now, then when the history last confirmed a calibration.
        const auto calibration = [&] (uint8_t bit, const std::string& confirmedAt) {
            // Flag and history are two texts in one cell and come back joined. Platform 2 has the
            // flag and a confirmation, so its cell reads "даподтверждена 02.01.2027 07:25:12";
            // platform 3 has the flag alone and reads "дав истории нет".
            return std::string (flag (bit)) + (confirmedAt.empty() ? "в истории нет" : "подтверждена " + confirmedAt);
        };
        EXPECT_EQ (cells[6], calibration (zeroCalibration, facts.calibrations.zero[i]));
        EXPECT_EQ (cells[7], calibration (spanCalibration, facts.calibrations.span[i]));
        if (linked)
        {
            EXPECT_EQ (figureOf (cells[8], 3), static_cast<int64_t> (p.currentMass)) << cells[8];
            // Temperatures are stored in tenths: -123 is shown as "-12,3".
            EXPECT_EQ (figureOf (cells[9], 1), static_cast<int64_t> (p.temperature)) << cells[9];
        }
        else
        {
            EXPECT_EQ (cells[8], dash);
            EXPECT_EQ (cells[9], dash);
        }
    }
}

// Checks the seven columns of each change against its record, then finds the colour of the outcome
// in the style sheet. The raw text is kept beside the tree because the colour rules are searched
// in it.
TEST (CommissioningReport, ChangesWithTheirOutcomesEachInItsColour)
{
    const report::Facts facts = knownFacts();
    const std::string html = report::commissioningReportHtml (facts);
    const auto document = parsed (html);
    ASSERT_NE (document, nullptr);

    const auto* heading = findById (*document, "changes-title");
    ASSERT_NE (heading, nullptr);
    EXPECT_EQ (textOf (*heading), "Изменения за период " + facts.periodFrom + " — " + facts.periodTo);

    const auto* table = findById (*document, "changes");
    ASSERT_NE (table, nullptr);
    const auto rows = bodyRows (*table);
    ASSERT_EQ (rows.size(), facts.changes.size());

    // One line for each record of knownChanges(), in the same order. The command is repeated so
    // that the loop can assert the two lists are still in step before it trusts the titles.
    const struct
    {
        const char* command;
        const char* title;
        const char* platforms;
    } shown[] = {
        { "WritePlatform", "Запись таблицы в ТМ", "01, 03, 21" },
        { "SetControlMass", "Контрольная масса", "07" },
        { "SetDuty", "Дежурный режим", "02" },
        { "SyncTime", "Синхронизация времени", "все" },
        { "CalibrateZero", "Калибровка нуля", "04" },
        { "WritePlatform", "Запись таблицы в ТМ", "—" },
        { "PollCan", "Опрос CAN", "все" },
    };
    std::set<std::string> colours;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const auto& record = facts.changes[i];
        const auto& cells = rows[i].cells;
        SCOPED_TRACE (record.entry.command);
        ASSERT_EQ (record.entry.command, shown[i].command);
        ASSERT_EQ (cells.size(), 7u);
        const auto& t = record.entry.time;
        // Rearranges the ISO time: "2027-01-02T07:10:04.250+03:00" becomes "02.01.2027 07:10:04".
        // The local time of the record is shown as it stands, without the fraction and the offset.
        EXPECT_EQ (cells[0], t.substr (8, 2) + "." + t.substr (5, 2) + "." + t.substr (0, 4) + " " + t.substr (11, 8));
        EXPECT_EQ (cells[1], shown[i].title);
        EXPECT_EQ (cells[2], shown[i].platforms);
        // Each value sent, after the value the terminal held before it.
        for (std::size_t v = 0; v < record.entry.sent.size(); ++v)
            EXPECT_NE (cells[3].find (record.entry.before[v].text + " → " + record.entry.sent[v].text), std::string::npos) << cells[3];

        const auto outcome = record.completion ? record.completion->outcome : history::Outcome::pending;
        EXPECT_EQ (cells[4], history::outcomeText (outcome));
        const std::string outcomeClass = std::string ("outcome-") + history::outcomeKey (outcome);
        EXPECT_NE (rows[i].classes[4].find (outcomeClass), std::string::npos) << rows[i].classes[4];
        std::smatch colour;
        // The class of the cell is not enough by itself: the style sheet must hold a rule for it.
        // The pattern fixes the form of that rule, including its spaces and six lower-case hex
        // digits, so a restyled sheet has to keep to it.
        ASSERT_TRUE (std::regex_search (html, colour, std::regex ("td\\." + outcomeClass + " \\{ color: (#[0-9a-f]{6})")))
            << "no colour for " << outcomeClass;
        colours.insert (colour[1]);

        const auto reported = record.completion ? record.completion->reported : std::vector<history::Value> {};
        for (const auto& value : reported)
            EXPECT_NE (cells[5].find (value.text), std::string::npos) << cells[5];
        // A pending command has no completion, and a command without platforms has one with no
        // values. Both show a dash.
        if (reported.empty())
        {
            EXPECT_EQ (cells[5], dash);
        }
        EXPECT_EQ (cells[6], record.entry.account + (record.entry.admin ? "администратор" : "оператор"));
    }
    // Seven changes but six outcomes, since confirmed occurs twice. Two outcomes sharing a colour
    // would leave five in the set.
    EXPECT_EQ (colours.size(), 6u) << "every outcome has a colour of its own";
}

// Takes the image, the changes, the port and the adapter away and expects a sentence or a word in
// their place. The tables must be gone altogether, because an empty table would leave the reader
// to guess.
TEST (CommissioningReport, SaysPlainlyWhatIsNotKnown)
{
    report::Facts facts = knownFacts();
    facts.image.reset();
    facts.changes.clear();
    // Port 0 stands for no port chosen.
    facts.comPort = 0;
    facts.device.clear();
    const auto document = parsed (report::commissioningReportHtml (facts));
    ASSERT_NE (document, nullptr);

    const auto* noImage = findById (*document, "no-image");
    ASSERT_NE (noImage, nullptr);
    EXPECT_EQ (textOf (*noImage), "Образы от ТМ не получены: состояние ТМ неизвестно.");
    EXPECT_EQ (findById (*document, "platforms"), nullptr);
    EXPECT_EQ (findById (*document, "terminal"), nullptr);

    const auto* noChanges = findById (*document, "no-changes");
    ASSERT_NE (noChanges, nullptr);
    EXPECT_EQ (textOf (*noChanges), "За период изменений нет.");
    EXPECT_EQ (findById (*document, "changes"), nullptr);

    const auto* made = findById (*document, "made");
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (factOf (*made, "COM-порт"), "не выбран");
    EXPECT_EQ (factOf (*made, "Адаптер"), "неизвестен");
    EXPECT_EQ (factOf (*made, "Учётная запись"), facts.account);
    EXPECT_EQ (factOf (*made, "Компьютер"), facts.computer);
    EXPECT_EQ (factOf (*made, "Версия конфигуратора"), facts.configuratorVersion);
    EXPECT_EQ (factOf (*made, "Протокол составлен"), facts.createdAt);

    const auto* signatures = findById (*document, "signatures");
    ASSERT_NE (signatures, nullptr);
    const std::string lines = textOf (*signatures);
    for (const char* role : { "Наладку выполнил", "Принял" })
        EXPECT_NE (lines.find (role), std::string::npos) << role;
}

// A period whose history was not read whole is never said to have no changes:
// the report names every file and line it could not read, and how many more.
TEST (CommissioningReport, NamesWhatItCouldNotReadAndNeverSaysNoChangesThen)
{
    for (const bool withChanges : { false, true })
    {
        SCOPED_TRACE (withChanges ? "with changes" : "without changes");
        report::Facts facts = knownFacts();
        if (! withChanges)
            facts.changes.clear();
        facts.unreadFiles = { "/h/2027-01.jsonl: нет доступа", "/h/2026-12.jsonl: это не обычный файл" };
        // The total of damaged lines, of which two are named below. The report must account for
        // the remaining 3 - 2 = 1 in its last item.
        facts.damagedLines = 3;
        facts.damagedLinesNamed = { "/h/2026-11.jsonl: строка 7", "/h/2026-11.jsonl: строка 9" };
        const auto html = report::commissioningReportHtml (facts);
        const auto document = parsed (html);
        ASSERT_NE (document, nullptr);
        // Searched in the raw text as well as by id, so the sentence cannot slip in under another
        // element.
        EXPECT_EQ (html.find ("За период изменений нет."), std::string::npos);
        EXPECT_EQ (findById (*document, "no-changes"), nullptr);
        const auto* unread = findById (*document, "unread");
        ASSERT_NE (unread, nullptr);
        std::vector<std::string> items;
        // Takes each child as an item, so the comparison covers the order too: unread files first,
        // then the damaged lines that are named, then the count of the others.
        for (const auto* item : unread->getChildIterator())
            items.push_back (textOf (*item));
        EXPECT_EQ (items, (std::vector<std::string> { "не прочитан файл /h/2027-01.jsonl: нет доступа",
                                                      "не прочитан файл /h/2026-12.jsonl: это не обычный файл",
                                                      "повреждена строка /h/2026-11.jsonl: строка 7",
                                                      "повреждена строка /h/2026-11.jsonl: строка 9",
                                                      "и ещё повреждённых строк: 1" }));
        const auto* title = findById (*document, "unread-title");
        ASSERT_NE (title, nullptr);
        EXPECT_EQ (textOf (*title), "История за период прочитана не полностью:");
        // The warning does not replace the table: changes that were read are still listed beside
        // it.
        EXPECT_EQ (findById (*document, "changes") != nullptr, withChanges);
        if (! withChanges)
        {
            const auto* none = findById (*document, "no-changes-read");
            ASSERT_NE (none, nullptr);
            EXPECT_EQ (textOf (*none), "В прочитанной части истории изменений за период нет.");
        }
    }
}

// Two views of the same document are needed. The raw text must not contain the opening of a script
// tag, and the parsed text must give the hostile string back unchanged, which shows that it was
// escaped and not cut or dropped.
TEST (CommissioningReport, TextsFromOutsideStayText)
{
    const auto html = report::commissioningReportHtml (hostileFacts());
    EXPECT_EQ (html.find ("<script"), std::string::npos);
    const auto document = parsed (html);
    ASSERT_NE (document, nullptr);

    EXPECT_EQ (factOf (*findById (*document, "terminal"), "Версия ПО ТМ"), hostile);
    const auto* made = findById (*document, "made");
    for (const char* label : { "Версия конфигуратора", "Компьютер", "Учётная запись", "Протокол составлен", "Адаптер" })
        EXPECT_EQ (factOf (*made, label), hostile) << label;
    const auto* parties = findById (*document, "parties");
    for (const char* label : { "Заказчик", "Объект", "Установка", "Заводской номер ТМ", "Наладку выполнил" })
        EXPECT_EQ (factOf (*parties, label), hostile) << label;
    EXPECT_EQ (textOf (*findById (*document, "changes-title")), "Изменения за период " + hostile + " — " + knownFacts().periodTo);
    const auto first = bodyRows (*findById (*document, "changes")).front().cells;
    // Searched and not compared, since the cell also holds the earlier value and the other
    // platforms of this write.
    EXPECT_NE (first[3].find (hostile), std::string::npos) << first[3];
    EXPECT_EQ (first[6], hostile + "администратор");

    // Bytes that are no UTF-8 show as the Latin-1 letters of their values; a control
    // character, which no parser takes as text, as the replacement character.
    report::Facts broken = knownFacts();
    setVersion (*broken.image, "Z\x01\xFF\xE9");
    const auto brokenDocument = parsed (report::commissioningReportHtml (broken));
    ASSERT_NE (brokenDocument, nullptr);
    // "Z" stays. Then 0x01 becomes U+FFFD (EF BF BD), 0xFF becomes U+00FF (C3 BF) and 0xE9 becomes
    // U+00E9 (C3 A9).
    EXPECT_EQ (factOf (*findById (*brokenDocument, "terminal"), "Версия ПО ТМ"), "Z\xEF\xBF\xBD\xC3\xBF\xC3\xA9");
}

// Each document is checked by xmllint and by html5lib; the first is also the
// user guide's example, which scripts/report-screenshot.sh photographs.
TEST (CommissioningReport, IsStrictXmlAndStrictHtml5WithNothingToFetch)
{
    report::Facts brokenBytes = knownFacts();
    // Byte sequences a strict UTF-8 decoder refuses: an overlong form (C0 AF), a lone FF and an
    // encoded surrogate (ED A0 80), mixed with two control characters and plain letters.
    setVersion (*brokenBytes.image, "\xC0\xAF\x01\x7F\xFF ZET \xED\xA0\x80");
    brokenBytes.account = "\xFF\xFE\x01op";
    report::Facts nothingKnown = knownFacts();
    nothingKnown.image.reset();
    nothingKnown.changes.clear();
    // The period has no beginning here but keeps its end, so the heading has to cope with one date
    // missing.
    nothingKnown.periodFrom.clear();

    // The name is a suffix of the file name, so the four documents lie side by side and none
    // overwrites another.
    const struct
    {
        const char* name;
        report::Facts facts;
    } cases[] = { { "", knownFacts() }, { "-hostile", hostileFacts() }, { "-broken-bytes", brokenBytes }, { "-nothing-known", nothingKnown } };

    const juce::File folder (ZET_BINARY_DIR "/screenshots");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const std::string html = report::commissioningReportHtml (c.facts);
        const auto file = writeDocument (html, folder.getChildFile (juce::String ("commissioning-report") + c.name + ".html"));
        std::printf ("report: %s\n", file.getFullPathName().toRawUTF8());

        // With --noout the tool prints nothing but complaints, and --nonet keeps it from fetching
        // anything.
        const auto xml = run ({ "xmllint", "--noout", "--nonet", file.getFullPathName() });
        EXPECT_EQ (xml.exitCode, 0) << xml.output;
        // The output must be empty too, because a warning can come with exit code 0.
        EXPECT_EQ (xml.output, "");
        const auto html5 = run ({ debianPython, "-c", strictHtml5Check, file.getFullPathName() });
        EXPECT_EQ (html5.exitCode, 0) << html5.output;

        // Searching backwards from position 0 can only match at the very start, so this says that
        // the text begins with the doctype.
        EXPECT_EQ (html.rfind ("<!DOCTYPE html>\n", 0), 0u);
        const auto document = parsed (html);
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (document->getTagName(), "html");
        EXPECT_EQ (document->getStringAttribute ("lang"), "ru");
        const auto* head = document->getChildByName ("head");
        ASSERT_NE (head, nullptr);
        ASSERT_NE (head->getChildByName ("meta"), nullptr);
        EXPECT_EQ (head->getChildByName ("meta")->getStringAttribute ("charset").toLowerCase(), "utf-8");
        ASSERT_NE (head->getChildByName ("title"), nullptr);
        EXPECT_NE (textOf (*head->getChildByName ("title")), "");

        std::set<std::string> names;
        collectNames (*document, names);
        // Elements that load or run something are looked for by name in the tree; references in
        // attributes and styles are looked for in the raw text below.
        for (const char* fetching : { "script", "link", "img", "iframe", "object", "embed", "base", "source", "svg" })
            EXPECT_EQ (names.count (fetching), 0u) << fetching;
        // The search covers the whole text and not just attributes, so the facts used here must
        // not contain "//" or an address themselves. The space before src and href keeps longer
        // attribute names that end in them from matching.
        for (const char* reference : { " src=", " href=", "url(", "@import", "http:", "https:", "//" })
            EXPECT_EQ (html.find (reference), std::string::npos) << reference;
    }
}

// Follows the five parties from the facts to the header, and the engineer on to the first
// signature line, then repeats the report with no parties given.
TEST (CommissioningReport, HeaderNamesThePartiesAndTheEngineerSigns)
{
    report::Facts facts = knownFacts();
    auto document = parsed (report::commissioningReportHtml (facts));
    ASSERT_NE (document, nullptr);
    const auto* parties = findById (*document, "parties");
    ASSERT_NE (parties, nullptr);
    EXPECT_EQ (factOf (*parties, "Заказчик"), facts.parties.customer);
    EXPECT_EQ (factOf (*parties, "Объект"), facts.parties.site);
    EXPECT_EQ (factOf (*parties, "Установка"), facts.parties.installation);
    EXPECT_EQ (factOf (*parties, "Заводской номер ТМ"), facts.parties.terminalSerial);
    EXPECT_EQ (factOf (*parties, "Наладку выполнил"), facts.parties.engineer);
    EXPECT_EQ (bodyRows (*findById (*document, "signatures")).front().cells.front(), facts.parties.engineer);

    facts.parties = {};
    // The assignment frees the first tree, so the pointer parties is no longer valid. The lines
    // below search the new document again.
    document = parsed (report::commissioningReportHtml (facts));
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (factOf (*findById (*document, "parties"), "Заказчик"), dash);
    // A missing name leaves the signature line blank, whereas the header shows a dash.
    EXPECT_EQ (bodyRows (*findById (*document, "signatures")).front().cells.front(), "");
}

// A write of the whole table, as an administrator sends it with the exchange off
// (the terminal has reported nothing): the first write names every set cell and
// the empty ones in one line; the next names only the field it changed.
TEST (CommissioningReport, TableWritesListOnlyWhatChanged)
{
    // Builds a write of all 32 cells, of which the first eight are set. Only the mass of platform
    // 3 varies between calls; before stands for what the terminal had reported. The minute must
    // differ between calls, since the id of the record comes from its time.
    const auto tableWrite = [] (int minute, int changedMass, std::vector<history::Value> before) {
        auto record = change ("WritePlatform", history::Outcome::confirmed, clockAt (2027, 1, 2, 8, minute, 0), {}, true);
        auto& e = record.entry;
        e.sent.clear();
        for (int platform = 1; platform <= 32; ++platform)
        {
            const bool set = platform <= 8;
            const int mass = platform == 3 ? changedMass : 10'000;
            e.platforms.push_back (platform);
            // Text and number agree because the decimal digits are read as hex: platform 3 gives
            // "0x00000103", which is 256 + 3. This holds for one-digit platforms, and the set ones
            // end at 8.
            e.sent.push_back ({ platform, "canId", set ? "0x00000" + std::to_string (100 + platform) : "0x00000000", set ? 256 + platform : 0 });
            // The text has fixed zeros after the comma, so the masses must be whole thousands:
            // 12'000 gives "12,000 кг".
            e.sent.push_back ({ platform, "controlMass", set ? juce::String (mass / 1000).toStdString() + ",000 кг" : "0,000 кг", set ? mass : 0 });
            e.sent.push_back ({ platform, "allowedDeviation", set ? "0,500 кг" : "0,000 кг", set ? 500 : 0 });
        }
        e.before = std::move (before);
        // change() was called without platforms, so its completion was made with no values. It is
        // filled in here, once sent is complete.
        record.completion->reported = e.sent;
        return record;
    };
    report::Facts facts = knownFacts();
    // The second write differs from the first in one mass. The third sends the same table as the
    // second, but comes with a reported deviation of 750 for cell 5.
    facts.changes = { tableWrite (0, 10'000, {}), tableWrite (5, 12'000, {}), tableWrite (9, 12'000, { { 5, "allowedDeviation", "0,750 кг", 750 } }) };
    const auto document = parsed (report::commissioningReportHtml (facts));
    ASSERT_NE (document, nullptr);
    const auto rows = bodyRows (*findById (*document, "changes"));
    ASSERT_EQ (rows.size(), 3u);

    EXPECT_EQ (rows[0].cells[2], "01–32");
    const auto& first = rows[0].cells[3];
    EXPECT_NE (first.find ("ВП 08: допустимое отклонение 0,500 кг"), std::string::npos) << first;
    EXPECT_NE (first.find ("пустые ячейки: 09–32"), std::string::npos) << first;
    EXPECT_EQ (first.find ("ВП 09"), std::string::npos) << first;

    EXPECT_EQ (rows[1].cells[2], "03");
    // This write has no values in before. The old mass of 10,000 can only come from the write
    // ahead of it in the history.
    EXPECT_EQ (rows[1].cells[3], "ВП 03: контрольная масса 10,000 кг → 12,000 кг");
    EXPECT_EQ (rows[1].cells[5], "ВП 03: контрольная масса 12,000 кг") << "only what the change touched";

    EXPECT_EQ (rows[2].cells[2], "05") << "the terminal had reported another deviation for cell 5";
    // The value reported by the terminal takes precedence over the one last written: the second
    // write left 500 in this cell, yet the old value shown is 0,750.
    EXPECT_EQ (rows[2].cells[3], "ВП 05: допустимое отклонение 0,750 кг → 0,500 кг");

    facts.changes.push_back (tableWrite (12, 12'000, {}));
    // The parsed document is a temporary that lives to the end of this statement. That is long
    // enough, because bodyRows copies the texts.
    const auto again = bodyRows (*findById (*parsed (report::commissioningReportHtml (facts)), "changes"));
    EXPECT_EQ (again.back().cells[3], "без изменений");
    EXPECT_EQ (again.back().cells[2], dash);
}

// The records are out of order on purpose: for platform 2 the calibration of 2 January stands
// before that of 1 January, and a later attempt on 3 January was not confirmed. The latest
// confirmed one must win, whatever its place in the list.
TEST (CommissioningReport, CalibrationsAreTheLastConfirmedOfTheHistory)
{
    const std::vector<history::FileContents::Record> records {
        change ("CalibrateZero", history::Outcome::confirmed, clockAt (2027, 1, 2, 9, 0, 0), { 2 }, true),
        change ("CalibrateZero", history::Outcome::confirmed, clockAt (2027, 1, 1, 9, 0, 0), { 2, 5 }, true),
        change ("CalibrateZero", history::Outcome::notConfirmed, clockAt (2027, 1, 3, 9, 0, 0), { 2 }, true),
        change ("CalibrateSpan", history::Outcome::confirmed, clockAt (2027, 1, 2, 10, 30, 5), { 3 }, true),
        change ("SetControlMass", history::Outcome::confirmed, clockAt (2027, 1, 4, 9, 0, 0), { 4 }, true),
    };
    auto withTimes = records;
    for (auto& record : withTimes)
    {
        const auto& t = record.entry.time;
        // Not a true epoch time, just a number that grows with day and hour, which is enough
        // within one month: 2 January 09:00 gives 2 * 86'400'000 + 9 * 3'600'000 = 205'200'000.
        // Minutes are left out.
        record.entry.timeMs = std::stoll (t.substr (8, 2)) * 86'400'000 + std::stoll (t.substr (11, 2)) * 3'600'000;
    }
    const auto found = report::lastConfirmedCalibrations (withTimes);
    EXPECT_EQ (found.zero[1], "02.01.2027 09:00:00");
    EXPECT_EQ (found.zero[4], "01.01.2027 09:00:00");
    EXPECT_EQ (found.span[2], "02.01.2027 10:30:05");
    // Platforms 1, 3, 4 and 32. Platform 3 had its span calibrated and not its zero, and a control
    // mass sent to platform 4 is no calibration.
    for (const std::size_t none : { 0u, 2u, 3u, 31u })
        EXPECT_EQ (found.zero[none], "") << none;
    EXPECT_EQ (found.span[1], "");
    EXPECT_EQ (found.span[3], "");
}

// Without a settings folder (no home or AppData found) there is no file: the parties
// last for the run, never a "report-sites.json" at the root of the drive.
TEST (CommissioningReport, NoSettingsFolderNoSiteMemoryFile)
{
    const auto path = report::siteMemoryPath ("");
    EXPECT_EQ (path, "");
    report::SiteMemory memory;
    memory.remember ({ "АО «Порт»", "Причал 4", "ВВ-1", "0147", "Иванов И. И." });
    std::string failure;
    // Saving to an empty path counts as done and leaves no failure, so a caller need not treat
    // this case apart.
    EXPECT_TRUE (report::saveSiteMemory (path, memory, failure)) << failure;
    EXPECT_TRUE (report::loadSiteMemory (path).sites.empty());
}

// The memory keeps the 64 sites of the latest reports: one more drops the site
// longest unused, also after the file was written and read back.
TEST (CommissioningReport, TheSiteMemoryKeepsTheSitesUsedLatest)
{
    const auto site = [] (int n) { return report::Parties { "АО «Порт»", "Объект " + std::to_string (n), "ВВ-1", "0147", "Иванов И. И." }; };
    report::SiteMemory memory;
    for (int n = 1; n <= 30; ++n)
        memory.remember (site (n));
    // Without this line site 1 would be the one dropped. There are 65 different sites in total for
    // 64 places, and after this call site 2 is the longest unused.
    memory.remember (site (1)); // used again: now among the latest
    for (int n = 31; n <= 65; ++n)
        memory.remember (site (n));
    ASSERT_EQ (memory.sites.size(), report::SiteMemory::maxSites);
    EXPECT_EQ (memory.sites.count ("Объект 1"), 1u);
    EXPECT_EQ (memory.sites.count ("Объект 2"), 0u) << "the longest unused goes";
    EXPECT_EQ (memory.sites.count ("Объект 65"), 1u);

    auto loaded = report::parseSiteMemory (report::siteMemoryText (memory));
    EXPECT_EQ (loaded.sites.size(), report::SiteMemory::maxSites);
    // The 65th site in the memory that was read back. Site 2 is gone already, so site 3 is next to
    // go, provided the text kept the order of use and not merely the names.
    loaded.remember (site (66));
    EXPECT_EQ (loaded.sites.size(), report::SiteMemory::maxSites);
    EXPECT_EQ (loaded.sites.count ("Объект 3"), 0u) << "the order of use is kept in the file";
    EXPECT_EQ (loaded.sites.count ("Объект 1"), 1u);
    EXPECT_EQ (loaded.lastSite, "Объект 66");
}

// Takes the memory through its file: none yet, a first save, a save over an existing file, then
// damaged contents. The site name is the key, so the second "Причал 4" replaces the first and
// makes it the last site again.
TEST (CommissioningReport, EachSiteKeepsItsPartiesAndADamagedFileIsIgnored)
{
    const zet::test::ScratchFolder folder ("zet-report-sites");
    // The folder "settings" does not exist yet, so the first save has to create it.
    const auto path = report::siteMemoryPath ((folder.path / "settings").string());
    EXPECT_TRUE (report::loadSiteMemory (path).sites.empty()) << "no file yet";

    report::SiteMemory memory;
    memory.remember ({ "АО «Порт»", "Причал 4", "ВВ-1", "0147", "Иванов И. И." });
    memory.remember ({ "ООО \"Элеватор\"", "Склад 2", "ВА-3", "0211", "Петрова А. С." });
    std::string failure;
    ASSERT_TRUE (report::saveSiteMemory (path, memory, failure)) << failure;
    memory.remember ({ "АО «Порт»", "Причал 4", "ВВ-2", "0148", "Иванов И. И." });
    ASSERT_TRUE (report::saveSiteMemory (path, memory, failure)) << failure;

    const auto loaded = report::loadSiteMemory (path);
    EXPECT_EQ (loaded.lastSite, "Причал 4");
    EXPECT_EQ (loaded.partiesOf(), memory.partiesOf ("Причал 4"));
    EXPECT_EQ (loaded.partiesOf ("Склад 2").engineer, "Петрова А. С.");
    EXPECT_EQ (loaded.partiesOf ("Причал 4").installation, "ВВ-2");
    // An unknown site gives blank parties that carry just its name.
    EXPECT_EQ (loaded.partiesOf ("Новый объект"), (report::Parties { "", "Новый объект", "", "", "" }));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator (folder.path / "settings"))
        ++files;
    EXPECT_EQ (files, 1u) << "no file of a write is left beside it";

    for (const char* damaged : { "{\"v\":1,\"sites\":{\"Причал", "[1,2]", "{\"v\":2,\"sites\":{}}", "\xFF\xFE" })
    {
        // The stream is a temporary, closed at the end of the statement, so the bytes are in the
        // file before it is loaded.
        std::ofstream (std::filesystem::u8path (path), std::ios::binary | std::ios::trunc) << damaged;
        EXPECT_TRUE (report::loadSiteMemory (path).sites.empty()) << damaged;
    }
    // Damage inside a valid file costs only the damaged part: a customer that is no string becomes
    // empty, a site that is no object is skipped, and a last site that is not in the list is
    // dropped.
    const auto partial = report::parseSiteMemory (R"({"v":1,"last":"нет такого","sites":{"А":{"customer":5,"engineer":"Б"},"В":7}})");
    EXPECT_EQ (partial.sites.size(), 1u);
    EXPECT_EQ (partial.partiesOf ("А"), (report::Parties { "", "А", "", "", "Б" }));
    EXPECT_EQ (partial.lastSite, "");
}

namespace
{
// A commissioning of a quarter of an hour as the recorder keeps it: the table
// edited with the exchange off and written six times (the terminal reports
// nothing then, so every write carries all 32 cells), then, with the exchange on,
// the clock, a poll, both calibrations of the eight platforms and two control masses.
std::vector<history::FileContents::Record> commissioning (configuration_t& image)
{
    std::vector<history::FileContents::Record> records;
    history::Recorder recorder;
    // A record is stored as pending when the command goes out. The completion comes later and is
    // matched to it by id.
    recorder.onEntry = [&] (const history::Entry& e) { records.push_back ({ e, std::nullopt }); };
    recorder.onCompletion = [&] (const history::Completion& c, int64_t) {
        for (auto& r : records)
            if (r.entry.id == c.entryId)
                r.completion = c;
    };
    recorder.localTimeOf = [] (int64_t ms) {
        // The milliseconds are UTC and are moved by three hours to fit the "+03:00" written below.
        // The session starts at 04:30 UTC, so its first record reads 07:30:00.
        const auto t = calendarFromSeconds (ms / 1000 + 3 * 3600);
        char text[40];
        std::snprintf (text, sizeof (text), "%04u-%02u-%02uT%02u:%02u:%02u.000+03:00", t.year, t.month, t.day, t.hours, t.minutes, t.seconds);
        return std::string (text);
    };
    image = knownImage();
    // The last image must show no calibration flag, so that a confirmation in the report can only
    // come from the history.
    for (auto& p : image.platforms)
        p.state &= static_cast<uint8_t> (~(zeroCalibration | spanCalibration));
    int64_t nowMs = secondsFromCalendar (clockAt (2027, 1, 2, 4, 30, 0)) * 1000;
    int n = 0;
    uint64_t arrivals = 0; // the images that reached the recorder
    const auto context = [&] {
        history::SendContext c;
        c.nowMs = c.steadyMs = nowMs;
        c.imagesArrived = arrivals;
        c.localTime = recorder.localTimeOf (nowMs);
        // Each call makes a new id. Completions are matched by id, so two entries with the same
        // one would both take the same completion.
        c.id = "c" + std::to_string (++n);
        c.account = "ivanov";
        c.computer = "LAB-7";
        c.admin = true;
        c.comPort = 3;
        return c;
    };
    // Ends the wait for a command. A shown image reaches the recorder 300 ms after the sending;
    // then the clock is taken to the end of the confirmation time, so that whatever is still open
    // gets decided. Without an image only the second step happens.
    const auto settle = [&] (const std::optional<configuration_t>& shown) {
        if (shown)
            recorder.imageReceived (*shown, ++arrivals, nowMs + 300, nowMs + 300);
        recorder.decideOverdue (nowMs + history::Recorder::confirmWithinMs, nowMs + history::Recorder::confirmWithinMs);
    };
    // The table as edited: each write changes a control mass or two.
    configuration_t table = image;
    for (int write = 0; write < 6; ++write)
    {
        // Exactly two fields change per write. The first write raises the mass of platform 1 and
        // the deviation of platform 4; the sixth raises the mass of platform 6 and, since (5 + 3)
        // % 8 is 0, the deviation of platform 1.
        table.platforms[static_cast<std::size_t> (write)].controlMass += 500;
        table.platforms[static_cast<std::size_t> ((write + 3) % 8)].allowedDeviation += 50;
        // The 32 commands between beginBatch and endBatch become one entry in the history. The
        // closing test counts six entries for the six writes.
        recorder.beginBatch();
        for (std::size_t cell = 0; cell < platformCount; ++cell)
        {
            uint8_t block[commandBlockSize] {};
            platformRecordToBytes (table.platforms[cell], block + commandField::platformRecord);
            recorder.commandSent (WritePlatform, block, true, context(), std::nullopt);
        }
        recorder.endBatch (context(), std::nullopt);
        settle (std::nullopt);
        nowMs += 100'000;
    }
    // From here on the terminal is taken to hold the table as last written, and the commands below
    // start from it.
    std::copy (std::begin (table.platforms), std::end (table.platforms), std::begin (image.platforms));
    const auto send = [&] (packetType type, std::size_t cell, const std::function<void (uint8_t*)>& fill, uint8_t flag) {
        uint8_t block[commandBlockSize] {};
        platformRecordToBytes (image.platforms[cell], block + commandField::platformRecord);
        // Runs after the platform record is in the block, so a command can add its own fields to
        // it.
        fill (block);
        recorder.commandSent (type, block, true, context(), image);
        auto shown = image;
        shown.platforms[cell].state |= flag; // the terminal shows a calibration's flag for a moment only
        settle (shown);
        nowMs += 15'000;
    };
    send (
        SyncTime, 0, [] (uint8_t* b) { clockToBytes (clockAt (2027, 1, 2, 7, 40, 0), b + commandField::clock); }, 0);
    send (
        PollCan, 0, [] (uint8_t*) {}, 0);
    for (std::size_t cell = 0; cell < 8; ++cell)
    {
        send (
            CalibrateZero, cell, [] (uint8_t*) {}, zeroCalibration);
        send (
            CalibrateSpan, cell, [] (uint8_t* b) { le::put32 (b + commandField::referenceMass, 20000); }, spanCalibration);
    }
    for (const std::size_t cell : { 1u, 6u })
    {
        // Changed before the sending, because send() fills the block from image and also reports a
        // copy of it back.
        image.platforms[cell].controlMass = 25'000;
        send (
            SetControlMass, cell, [] (uint8_t*) {}, 0);
    }
    return records;
}
} // namespace

// The report of that commissioning: the writes of the table name only the cells
// they changed, the calibrations show as confirmed though the last image holds no
// flag. It is written beside the guide's example for a look in the browser.
TEST (CommissioningReport, OfASimulatedCommissioningNamesOnlyWhatChanged)
{
    report::Facts facts = knownFacts();
    configuration_t image;
    facts.changes = commissioning (image);
    // The image is filled in by commissioning(), so it can be taken over only after that call.
    facts.image = image;
    facts.calibrations = report::lastConfirmedCalibrations (facts.changes);
    // Six table writes, the clock and the poll, two calibrations for each of eight platforms, and
    // two control masses: 26 entries.
    ASSERT_EQ (facts.changes.size(), 6u + 2u + 16u + 2u);
    const auto html = report::commissioningReportHtml (facts);
    writeDocument (html, juce::File (ZET_BINARY_DIR "/screenshots/commissioning-report-session.html"));
    const auto document = parsed (html);
    ASSERT_NE (document, nullptr);

    const auto rows = bodyRows (*findById (*document, "changes"));
    ASSERT_EQ (rows.size(), facts.changes.size());
    // Starts at the second write. The first has no earlier write to be compared with and so names
    // the whole table.
    for (std::size_t write = 1; write < 6; ++write)
    {
        SCOPED_TRACE ("write " + std::to_string (write + 1));
        // Counts the first byte of the arrow. Cyrillic letters start with other bytes, but an en
        // dash starts with E2 as well, so a range of cells in this column would be counted too.
        const auto lines = std::count (rows[write].cells[3].begin(), rows[write].cells[3].end(), '\xE2'); // each "→" (E2 86 92)
        EXPECT_EQ (lines, 2) << rows[write].cells[3];
        EXPECT_EQ (rows[write].cells[3].find ("пустые ячейки"), std::string::npos);
    }
    EXPECT_NE (rows[0].cells[3].find ("пустые ячейки: 09–20, 22–32"), std::string::npos) << rows[0].cells[3];

    const auto platforms = bodyRows (*findById (*document, "platforms"));
    for (std::size_t cell = 0; cell < 8; ++cell)
    {
        // Only the beginning of the cell is compared, since the confirmation follows the flag
        // without a gap.
        EXPECT_EQ (platforms[cell].cells[6].rfind ("нет", 0), 0u) << "the flag is gone from the image";
        EXPECT_NE (platforms[cell].cells[6].find ("подтверждена 02.01.2027"), std::string::npos) << platforms[cell].cells[6];
        EXPECT_NE (platforms[cell].cells[7].find ("подтверждена 02.01.2027"), std::string::npos) << platforms[cell].cells[7];
    }
}
