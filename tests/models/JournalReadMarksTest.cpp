// "Только новые" without a page: the marks file of the settings folder (kept,
// replaced whole, its damage ignored) and what the next read does with a mark.
#include "support/ScratchFolder.h"

#include "models/JournalReadMarks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

using namespace zet::test;

namespace
{
namespace fs = std::filesystem;

const TerminalIdentity first { "ZET-T v2.14", "USB Serial Port (COM5)" };
const TerminalIdentity sameVersionOtherAdapter { "ZET-T v2.14", "USB Serial Port (COM7)" };
const TerminalIdentity otherVersionSameAdapter { "ZET-T v2.15", "USB Serial Port (COM5)" };

void writeFile (const fs::path& path, const std::string& text)
{
    std::ofstream (path, std::ios::binary) << text;
}
} // namespace

// Each terminal has its own mark, told by version and adapter both; a new mark
// replaces the old one; the file is replaced whole, nothing beside it stays.
TEST (JournalReadMarks, EachTerminalKeepsItsOwnMark)
{
    ScratchFolder folder ("zet-read-marks");
    const auto path = folder.path / "settings" / "journal-reads.json"; // the folder is made when missing
    JournalReadMarks marks (path.string());
    EXPECT_FALSE (marks.find (first).has_value());

    std::string why;
    ASSERT_TRUE (marks.remember (first, { 40, 1616421909 }, why)) << why;
    ASSERT_TRUE (marks.remember (sameVersionOtherAdapter, { 7, 1616420000 }, why)) << why;
    EXPECT_EQ (marks.find (first), (JournalRead::Mark { 40, 1616421909 }));
    EXPECT_EQ (marks.find (sameVersionOtherAdapter), (JournalRead::Mark { 7, 1616420000 }));
    EXPECT_FALSE (marks.find (otherVersionSameAdapter).has_value());

    ASSERT_TRUE (marks.remember (first, { 52, 1616422629 }, why)) << why;
    EXPECT_EQ (JournalReadMarks (path.string()).find (first), (JournalRead::Mark { 52, 1616422629 }));
    EXPECT_EQ (marks.find (sameVersionOtherAdapter), (JournalRead::Mark { 7, 1616420000 }));
    const auto held = std::distance (fs::directory_iterator (path.parent_path()), fs::directory_iterator());
    EXPECT_EQ (held, 1) << "no file beside the marks";

    // A version text that is not UTF-8 is still found again.
    const TerminalIdentity oddBytes { std::string ("v\xff\xfe", 3), "" };
    ASSERT_TRUE (marks.remember (oddBytes, { 3, 5 }, why)) << why;
    EXPECT_EQ (marks.find (oddBytes), (JournalRead::Mark { 3, 5 }));

    // The oldest terminals go beyond the bound.
    for (std::size_t i = 0; i < JournalReadMarks::maxTerminals; ++i)
        ASSERT_TRUE (marks.remember ({ "v" + std::to_string (i), "" }, { 1, 1 }, why)) << why;
    EXPECT_FALSE (marks.find (first).has_value());
    EXPECT_TRUE (marks.find ({ "v0", "" }).has_value());
}

// A damaged, foreign or unreadable file is no marks, and the next mark replaces it;
// a folder that cannot be made says why.
TEST (JournalReadMarks, ADamagedFileIsIgnored)
{
    ScratchFolder folder ("zet-read-marks");
    const auto path = folder.path / "journal-reads.json";
    JournalReadMarks marks (path.string());
    const std::string version = first.version, adapter = first.adapter;
    for (const std::string& text :
         { std::string ("[{\"version\":\"") + version + "\",\"adapter\":\"" + adapter + "\",\"record\":40,\"timestamp\":", // cut
           std::string ("{\"version\":\"") + version + "\"}",                                                              // no list
           std::string ("[{\"version\":\"") + version + "\",\"adapter\":\"" + adapter + "\",\"record\":\"40\",\"timestamp\":1}]",
           std::string ("[{\"version\":\"") + version + "\",\"adapter\":\"" + adapter + "\",\"record\":0,\"timestamp\":1}]",
           std::string ("[{\"version\":\"") + version + "\",\"adapter\":\"" + adapter + "\",\"record\":70000,\"timestamp\":1}]",
           std::string ("[{\"version\":\"") + version + "\",\"adapter\":\"" + adapter + "\",\"record\":40,\"timestamp\":-1}]",
           std::string ("[7, null, {\"version\":1}]"), std::string (300 * 1024, ' ') + "[]", std::string ("\x00\x01", 2) })
    {
        SCOPED_TRACE (text.substr (0, 60));
        writeFile (path, text);
        EXPECT_FALSE (marks.find (first).has_value());
        std::string why;
        ASSERT_TRUE (marks.remember (first, { 9, 99 }, why)) << why;
        EXPECT_EQ (marks.find (first), (JournalRead::Mark { 9, 99 }));
        fs::remove (path);
    }

#ifndef _WIN32
    // A link in the file's place is not read.
    writeFile (folder.path / "elsewhere.json", "[{\"version\":\"" + version + "\",\"adapter\":\"" + adapter + "\",\"record\":40,\"timestamp\":1}]");
    fs::create_symlink (folder.path / "elsewhere.json", path);
    EXPECT_FALSE (marks.find (first).has_value());
    fs::remove (path);
#endif

    writeFile (folder.path / "file", "");
    std::string why;
    EXPECT_FALSE (JournalReadMarks ((folder.path / "file" / "journal-reads.json").string()).remember (first, { 1, 1 }, why));
    EXPECT_NE (why.find ((folder.path / "file").string()), std::string::npos) << why;
    EXPECT_FALSE (JournalReadMarks ("").remember (first, { 1, 1 }, why));
    EXPECT_FALSE (JournalReadMarks ("").find (first).has_value());
}

TEST (NewRecordsPlan, FollowsTheMarkAndTheRecordCount)
{
    using Step = NewRecordsPlan::Step;
    const JournalRead::Mark mark { 40, 1616421909 };
    const struct
    {
        std::optional<JournalRead::Mark> known;
        uint32_t count;
        Step step;
        const char* text;
    } cases[] {
        { std::nullopt, 50, Step::readAll, "С этого терминала журнал ещё не читался: читаются все записи" },
        { mark, 40, Step::nothingNew, "Новых записей нет: последняя прочитанная запись 40 от 22.03.2021 14:05:09" },
        { mark, 41, Step::readAfter, "" },
        { mark, 65535, Step::readAfter, "" },
        { mark, 39, Step::begunAgain,
          "В журнале терминала записей: 39, а последняя прочитанная запись 40 от 22.03.2021 14:05:09: журнал очищен или начат заново" },
        { mark, 0, Step::begunAgain,
          "В журнале терминала записей: 0, а последняя прочитанная запись 40 от 22.03.2021 14:05:09: журнал очищен или начат заново" },
    };
    for (const auto& c : cases)
    {
        const auto plan = planNewRecords (c.known, c.count);
        EXPECT_EQ (plan.step, c.step) << c.count;
        EXPECT_EQ (plan.to, c.count);
        if (c.known)
        {
            EXPECT_EQ (plan.known, *c.known);
        }
        EXPECT_EQ (newRecordsText (plan), juce::String::fromUTF8 (c.text)) << c.count;
    }
}
