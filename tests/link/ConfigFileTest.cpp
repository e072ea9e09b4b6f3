// Configuration files: the exact text of a saved file, the round trip through a
// file, loading of good and bad files, and saves that fail.
#include "support/PlainRecord.h"
#include "config/ConfigFile.h"
#include "core/Utf8.h"
#include "link/Setting.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace
{
using zet::utf8;

// A fresh folder per test, removed afterwards.
class ConfigFileTest : public ::testing::Test
{
protected:
    // The session lives on the heap and is built anew for each test, so a table or document filled
    // by one test cannot colour the result of another.
    void SetUp() override { session = std::make_unique<Settings>(); }

    // The name may hold a subfolder, as in "real/settings.wp", but that folder must exist already,
    // because an output stream creates only the file. Names repeat from case to case inside a
    // loop, so each call has to replace the whole earlier content.
    juce::File fileWith (const std::string& name, const std::string& text) const
    {
        // Not File::replaceWithData: it deletes the file instead of writing an empty one.
        const auto file = folder.getChildFile (name);
        // Binary mode keeps LF and CR LF exactly as the case spells them on every platform. The
        // stream is a temporary, so it is flushed and closed at the end of this statement, before
        // the size is read below.
        std::ofstream (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc) << text;
        // Stream errors are silent here, so the size is what reveals a file that could not be
        // opened or was cut short. Both sides count bytes, so Cyrillic text compares correctly
        // too.
        EXPECT_EQ (file.getSize(), static_cast<juce::int64> (text.size()));
        return file;
    }

    // Loads the raw bytes and reads them as UTF-8, with no conversion of line ends, so that a
    // comparison with the expected text also checks each CR LF.
    static std::string contentOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        EXPECT_TRUE (file.loadFileAsData (data));
        return data.toString().toStdString();
    }

    // Flattens the held table into one byte vector. Taken before and after a load that must fail,
    // two such vectors show with a single comparison whether the table was touched.
    std::vector<uint8_t> configBytes() const
    {
        std::vector<uint8_t> bytes (configurationImageSize);
        configurationToBytes (session->config, bytes.data());
        return bytes;
    }

    // Names of everything in the folder: a failed or finished save leaves no temporary file.
    juce::StringArray folderEntries() const
    {
        juce::StringArray names;
        // The search does not descend into subfolders but does list them by name, so a folder such
        // as "taken.wp" counts as an entry while its contents do not.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        // A directory is listed in whatever order the file system gives. Sorting makes two
        // listings comparable.
        names.sort (false);
        return names;
    }

    // Must stay declared before the folder member: members are initialised in declaration order,
    // and the folder is made from this object's path. Destruction runs the other way, so the
    // scratch folder outlives everything that refers to it.
    const zet::test::ScratchFolder scratch { "zet-config-test" };
    const juce::File folder { scratch.path.string() };
    std::unique_ptr<Settings> session;
};

// Varied settings for every cell, including the ends of each field's range and
// reported fields that a file must not carry.
void fillVaried (configuration_t& image)
{
    // The seed is fixed and the standard defines this generator's output exactly, so every call
    // yields the same settings on every platform and a failure can be repeated. Each record takes
    // four draws; adding or moving a draw changes all the values after it.
    std::mt19937 random (20210322);
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        auto& r = image.platforms[i];
        r.canId = static_cast<uint32_t> (random());
        r.controlMass = static_cast<int32_t> (random());
        r.allowedDeviation = static_cast<int32_t> (random());
        // Keeps the low eight bits of the draw, so the other state bits vary along with the duty
        // bit. A load must bring back the duty bit alone.
        r.state = static_cast<uint8_t> (random());
        // These four values are nonzero on purpose: a load has to leave zero in the reported
        // fields, and a leftover 77 or 215 would show that the old record was not cleared.
        r.currentMass = 77;
        r.currentDeviation = -3;
        r.temperature = 215;
        r.version = 0x0102;
    }
    // Written after the loop so that the random values do not overwrite them. Records 2 and 3
    // mirror each other, which puts both the control mass and the deviation at their lowest and at
    // their highest value.
    image.platforms[0].canId = 0;
    image.platforms[1].canId = std::numeric_limits<uint32_t>::max();
    image.platforms[2].controlMass = std::numeric_limits<int32_t>::min();
    image.platforms[2].allowedDeviation = std::numeric_limits<int32_t>::max();
    image.platforms[3].controlMass = std::numeric_limits<int32_t>::max();
    image.platforms[3].allowedDeviation = std::numeric_limits<int32_t>::min();
}

// Reduces the state to a yes or no, so two records compare equal when they differ only in the
// other bits: 0x1F and 0x10 both give true.
bool onDutyOf (const PlainRecord& r) { return (r.state & onDuty) != 0; }

// The text of a file of default records, written out from the format's description.
std::string defaultFileText()
{
    // The keys are in text order, not number order, so "10" to "19" come before "2". The members
    // inside a cell follow the same rule: "deviation", "id", "isWorked", "weight".
    const char* const cellOrder[] = { "1", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19",
                                      "2", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29",
                                      "3", "30", "31", "32", "4", "5", "6", "7", "8", "9" };
    std::vector<std::string> lines { "{", "    \"Platforms\": {" };
    for (std::size_t i = 0; i < 32; ++i)
    {
        lines.push_back (std::string ("        \"") + cellOrder[i] + "\": {");
        lines.push_back ("            \"deviation\": 0,");
        lines.push_back ("            \"id\": 0,");
        lines.push_back ("            \"isWorked\": false,");
        lines.push_back ("            \"weight\": 0");
        // JSON allows no comma after the last member, so the cell written last, which is "9" and
        // not "32", closes without one.
        lines.push_back (i == 31 ? "        }" : "        },");
    }
    lines.push_back ("    }");
    lines.push_back ("}");

    std::string text;
    // The line end goes in front of every line but the first, so the 196 lines are joined by 195
    // CR LF pairs and nothing follows the final brace.
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? "" : "\r\n") + lines[i];
    return text;
}

// A file whose 32 cells all hold the given cell text, with `cell17` in cell "17".
std::string fileWithCells (const std::string& cell, const std::string& cell17, const std::string& topExtra = {})
{
    // Extra top-level members must bring their own trailing comma, as in "Comment": "x", with a
    // comma after it. Without them the opening is exactly 15 characters long, so the key "1" with
    // its quotes starts at offset 15. Several cases cut or replace text at that offset, so the
    // spacing here must not change.
    std::string text = "{" + topExtra + "\"Platforms\": {";
    // Cells are written in number order, unlike in a saved file, so loading these texts also shows
    // that the order of the cells does not matter.
    for (int i = 1; i <= 32; ++i)
        text += (i == 1 ? "\"" : ", \"") + std::to_string (i) + "\": " + (i == 17 ? cell17 : cell);
    return text + "}}";
}

// Inserts members at the start of the "Platforms" object.
std::string withinPlatforms (std::string text, const std::string& members)
{
    // This must match the opening that fileWithCells writes, including its one space, because the
    // result of the search is used unchecked. The inserted members go before cell "1" and so need
    // a trailing comma.
    const std::string opening = "\"Platforms\": {";
    return text.insert (text.find (opening) + opening.size(), members);
}

// The id 291 is 0x123. The negative weight makes a lost sign visible.
const std::string goodCell = R"({"deviation": 100, "id": 291, "isWorked": true, "weight": -1500})";
} // namespace

TEST_F (ConfigFileTest, DefaultRecordsSaveAsTheDocumentedText)
{
    // The folder starts empty, so a listing with this one name shows that the save left no
    // temporary file beside it.
    const auto file = folder.getChildFile ("default.wp");
    juce::String error;
    ASSERT_TRUE (session->saveSettingsTo (file, error)) << error;
    EXPECT_EQ (contentOf (file), defaultFileText());
    EXPECT_EQ (folderEntries(), juce::StringArray ("default.wp"));
}

TEST_F (ConfigFileTest, SavingReplacesALongerOldFileEntirely)
{
    // The default text is about 4400 bytes, so the 20000 old ones reach far past its end. A save
    // that overwrote the start without cutting the file would leave a tail of x characters.
    const auto file = fileWith ("old.wp", std::string (20000, 'x'));
    juce::String error;
    ASSERT_TRUE (session->saveSettingsTo (file, error)) << error;
    EXPECT_EQ (contentOf (file), defaultFileText());
    EXPECT_EQ (folderEntries(), juce::StringArray ("old.wp"));
}

TEST_F (ConfigFileTest, SavingThroughALinkReplacesTheLinkedFile)
{
    // The target sits in a different folder from the link, so the save must follow the link to
    // find out where the content belongs.
    ASSERT_TRUE (folder.getChildFile ("real").createDirectory().wasOk());
    const auto target = fileWith ("real/settings.wp", "old");
    const auto link = folder.getChildFile ("link.wp");
#ifdef _WIN32
    if (! target.createSymbolicLink (link, false))
        GTEST_SKIP() << "symbolic links need a privilege on Windows, and Wine makes none";
#else
    ASSERT_TRUE (target.createSymbolicLink (link, false));
#endif

    juce::String error;
    ASSERT_TRUE (session->saveSettingsTo (link, error)) << error;
    // A save that simply moved a new file onto the given path would turn the link into a regular
    // file and leave the old text in the target. This check and the next one catch both halves of
    // that.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (contentOf (target), defaultFileText());
}

TEST_F (ConfigFileTest, ExampleRecordSavesAndLoadsBack)
{
    // All five low state bits and all the reported fields are set, so the checks at the end can
    // tell what the file carries from what it drops. State 0x1F is saved as "isWorked": true and
    // comes back as 0x10.
    auto& r = session->config.platforms[0];
    r.canId = 0x123;
    r.controlMass = -1500;
    r.allowedDeviation = 100;
    r.state = 0x1F;
    r.currentMass = 1234;
    r.currentDeviation = 56;
    r.temperature = -125;
    r.version = 0x0105;

    const auto file = folder.getChildFile ("example.wp");
    juce::String error;
    ASSERT_TRUE (session->saveSettingsTo (file, error)) << error;
    // The closing brace carries a comma because cell "1" comes first in text order and others
    // follow it. Indents and line ends are part of the comparison.
    const std::string cell1 = "        \"1\": {\r\n"
                              "            \"deviation\": 100,\r\n"
                              "            \"id\": 291,\r\n"
                              "            \"isWorked\": true,\r\n"
                              "            \"weight\": -1500\r\n"
                              "        },\r\n";
    EXPECT_NE (contentOf (file).find (cell1), std::string::npos) << contentOf (file);

    // A second session does the loading, so the values checked below can only have come from the
    // file.
    auto loader = std::make_unique<Settings>();
    ASSERT_TRUE (loader->loadSettingsFrom (file, error)) << error;
    const auto back = plain (loader->config.platforms[0]);
    EXPECT_EQ (back.canId, 0x123u);
    EXPECT_EQ (back.controlMass, -1500);
    EXPECT_EQ (back.allowedDeviation, 100);
    EXPECT_EQ (back.state, 0x10);
    // The file has no member for the cell number; the load derives it from the cell's key.
    EXPECT_EQ (back.cellNumber, 1);
    EXPECT_EQ (back.currentMass, 0);
    EXPECT_EQ (back.currentDeviation, 0);
    EXPECT_EQ (back.temperature, 0);
    EXPECT_EQ (back.version, 0);
}

TEST_F (ConfigFileTest, RoundTripKeepsTheFourSettingsOfAllCells)
{
    fillVaried (session->config);
    const auto file = folder.getChildFile ("varied.wp");
    juce::String error;
    ASSERT_TRUE (session->saveSettingsTo (file, error)) << error;

    auto loader = std::make_unique<Settings>();
    fillVaried (loader->config); // whatever was held before is replaced
    // A wrong number planted in one record: the load has to renumber it, so index 5 must come back
    // as 6.
    loader->config.platforms[5].cellNumber = 99;
    ASSERT_TRUE (loader->loadSettingsFrom (file, error)) << error;

    for (std::size_t i = 0; i < platformCount; ++i)
    {
        const auto saved = plain (session->config.platforms[i]);
        const auto loaded = plain (loader->config.platforms[i]);
        EXPECT_EQ (loaded.canId, saved.canId) << "cell " << i + 1;
        EXPECT_EQ (loaded.controlMass, saved.controlMass) << "cell " << i + 1;
        EXPECT_EQ (loaded.allowedDeviation, saved.allowedDeviation) << "cell " << i + 1;
        // Only the duty bit survives a save, so the states are not compared whole. The next check
        // makes sure that the varied remaining bits were cleared and not kept from the loader's
        // earlier table.
        EXPECT_EQ (onDutyOf (loaded), onDutyOf (saved)) << "cell " << i + 1;
        EXPECT_EQ (loaded.state & ~onDuty, 0) << "cell " << i + 1;
        EXPECT_EQ (loaded.cellNumber, i + 1);
        EXPECT_EQ (loaded.currentMass, 0);
    }
    // The document left by the save and the one parsed from the file must be equal, which also
    // compares the structure and value types that the per-cell checks do not see.
    EXPECT_EQ (loader->json, session->json);
}

TEST_F (ConfigFileTest, GoodVariantsLoadAsTheFormatSays)
{
    // The last four members are the values expected in all 32 cells, so the text for cell "17"
    // must mean the same as the text for the others, even where it is spelled differently.
    struct Case
    {
        const char* name;
        std::string text;
        uint32_t id;
        int32_t weight;
        int32_t deviation;
        bool worked;
    };
    const std::string reordered = R"({"weight": -1500, "isWorked": true, "id": 291, "deviation": 100})";
    // Where substr (15) appears, it drops the standard opening so that the case can supply its
    // own. Cutting toward zero turns -7.99 into -7, where rounding down would give -8, and 291.5
    // into 291. The extra keys "33" and "01" must be ignored, even though the value of "01" is not
    // an object. The lowest int32 is written as a subtraction because 2147483648 by itself does
    // not fit an int.
    const std::vector<Case> cases {
        { "reordered keys", fileWithCells (reordered, reordered), 291, -1500, 100, true },
        { "LF lines and other whitespace", "\n\t{ \"Platforms\" :\n{" + fileWithCells (goodCell, goodCell).substr (15) + "\n\n", 291, -1500, 100, true },
        { "CR LF lines", "{\r\n\"Platforms\":\r\n{" + fileWithCells (goodCell, goodCell).substr (15), 291, -1500, 100, true },
        { "extra keys everywhere",
          withinPlatforms (fileWithCells (R"({"deviation": 100, "id": 291, "isWorked": true, "weight": -1500, "note": [1, 2]})", goodCell, R"("Comment": "x", )"),
                           R"("33": {}, "01": 5, )"),
          291, -1500, 100, true },
        { "fraction is cut toward zero", fileWithCells (R"({"deviation": -7.99, "id": 291.5, "isWorked": false, "weight": 1500.9})", R"({"deviation": -7.99, "id": 291.5, "isWorked": false, "weight": 1500.9})"), 291, 1500, -7, false },
        { "true and false count as 1 and 0", fileWithCells (R"({"deviation": false, "id": true, "isWorked": false, "weight": true})", R"({"deviation": false, "id": true, "isWorked": false, "weight": true})"), 1, 1, 0, false },
        { "ends of the ranges", fileWithCells (R"({"deviation": -2147483648, "id": 4294967295, "isWorked": true, "weight": 2147483647})", R"({"deviation": -2147483648, "id": 4294967295, "isWorked": true, "weight": 2147483647})"), 4294967295u, 2147483647, -2147483647 - 1, true },
        { "byte-order mark", "\xEF\xBB\xBF" + fileWithCells (goodCell, goodCell), 291, -1500, 100, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Many cases expect the same 291, -1500 and 100. Refilling the table each time keeps a
        // load that did nothing from passing on the values of the case before.
        fillVaried (session->config);
        const auto file = fileWith ("good.wp", c.text);
        juce::String error;
        ASSERT_TRUE (session->loadSettingsFrom (file, error)) << error << "\n"
                                                              << c.text;
        for (std::size_t i = 0; i < platformCount; ++i)
        {
            const auto r = plain (session->config.platforms[i]);
            ASSERT_EQ (r.canId, c.id) << "cell " << i + 1;
            ASSERT_EQ (r.controlMass, c.weight) << "cell " << i + 1;
            ASSERT_EQ (r.allowedDeviation, c.deviation) << "cell " << i + 1;
            // Compares the whole state byte, so any bit left over from the varied table fails the
            // case, not just a wrong duty bit.
            ASSERT_EQ (r.state, c.worked ? 0x10 : 0x00) << "cell " << i + 1;
            ASSERT_EQ (r.cellNumber, i + 1);
            ASSERT_EQ (r.temperature, 0);
        }
    }
}

TEST_F (ConfigFileTest, ExtraTopLevelKeyIsGoneFromTheNextSave)
{
    const auto file = fileWith ("extra.wp", fileWithCells (goodCell, goodCell, R"("Comment": "kept?", )"));
    juce::String error;
    ASSERT_TRUE (session->loadSettingsFrom (file, error)) << error;
    EXPECT_TRUE (session->json.contains ("Comment")); // the document holds the file as it was

    // Saves over the file just loaded. The text has to be built from the table and not from the
    // held document, or the extra key would return; the id check below shows that the settings
    // themselves were kept.
    ASSERT_TRUE (session->saveSettingsTo (file, error)) << error;
    const auto saved = contentOf (file);
    EXPECT_EQ (saved.find ("Comment"), std::string::npos);
    EXPECT_NE (saved.find ("\"id\": 291"), std::string::npos);
}

TEST_F (ConfigFileTest, BadFilesChangeNothingAndSayWhy)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<const char*> messageParts; // UTF-8 fragments the message must hold
    };
    // Wraps the members in braces to make one cell, so each case spells out a whole cell with a
    // single thing wrong in it.
    const auto cellWith = [] (const char* members) { return std::string ("{") + members + "}"; };
    // Most cell faults sit in cell "17", after sixteen good cells, so a load that stored cells as
    // it read them would be caught with half a table changed. The limits are missed by one:
    // 4294967296, 2147483648 and -2147483649. 1e300 needs its range checked before conversion,
    // since converting it to an integer is undefined. Replacing three characters at offset 15
    // turns the key "1" into "01", and "32" becomes "320", so those two cells are missing.
    const std::vector<Case> cases {
        { "not JSON", "{\"Platforms\": {\"1\": ", { "не является документом JSON" } },
        { "empty", "", { "файл пуст" } },
        { "text after the value", fileWithCells (goodCell, goodCell) + " x", { "не является документом JSON" } },
        { "a second value", fileWithCells (goodCell, goodCell) + "{}", { "не является документом JSON" } },
        { "top level is an array", "[1, 2]", { "\"Platforms\"" } },
        { "no Platforms", R"({"platforms": {}})", { "\"Platforms\"" } },
        { "Platforms not an object", R"({"Platforms": [1]})", { "\"Platforms\"", "не объект" } },
        { "cell with a leading zero", fileWithCells (goodCell, goodCell).replace (15, 3, "\"01\""), { "ячейки \"1\"" } },
        { "cell is null", fileWithCells (goodCell, "null"), { "ячейка \"17\"", "не объект" } },
        { "missing isWorked in cell 17", fileWithCells (goodCell, cellWith (R"("deviation": 1, "id": 2, "weight": 3)")), { "\"17\"", "нет ключа \"isWorked\"" } },
        { "weight as a string", fileWithCells (goodCell, cellWith (R"("deviation": 1, "id": 2, "isWorked": true, "weight": "1500")")), { "\"17\"", "\"weight\"", "не число" } },
        { "isWorked as a number", fileWithCells (goodCell, cellWith (R"("deviation": 1, "id": 2, "isWorked": 1, "weight": 3)")), { "\"17\"", "\"isWorked\"" } },
        { "id as null", fileWithCells (goodCell, cellWith (R"("deviation": 1, "id": null, "isWorked": true, "weight": 3)")), { "\"17\"", "\"id\"", "не число" } },
        { "id above 32 bits", fileWithCells (goodCell, cellWith (R"("deviation": 1, "id": 4294967296, "isWorked": true, "weight": 3)")), { "\"17\"", "\"id\"", "вне допустимого диапазона 0..4294967295" } },
        { "negative id", fileWithCells (goodCell, cellWith (R"("deviation": 1, "id": -1, "isWorked": true, "weight": 3)")), { "\"17\"", "\"id\"", "диапазона" } },
        { "weight above int32", fileWithCells (goodCell, cellWith (R"("deviation": 1, "id": 2, "isWorked": true, "weight": 2147483648)")), { "\"weight\"", "-2147483648..2147483647" } },
        { "deviation below int32", fileWithCells (goodCell, cellWith (R"("deviation": -2147483649, "id": 2, "isWorked": true, "weight": 3)")), { "\"deviation\"", "диапазона" } },
        { "huge fraction", fileWithCells (goodCell, cellWith (R"("deviation": 1, "id": 2, "isWorked": true, "weight": 1e300)")), { "\"weight\"", "диапазона" } },
        { "cell 32 missing", fileWithCells (goodCell, goodCell).replace (fileWithCells (goodCell, goodCell).find ("\"32\""), 4, "\"320\""), { "ячейки \"32\"" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        fillVaried (session->config);
        // Brings the document in line with the varied table first, so that the comparison after
        // the failed load starts from real content.
        session->binToJson();
        const auto jsonBefore = session->json;
        const auto bytesBefore = configBytes();

        // The space in the name checks that the message gives the path whole.
        const auto file = fileWith ("bad file.wp", c.text);
        juce::String error;
        EXPECT_FALSE (session->loadSettingsFrom (file, error));
        EXPECT_EQ (configBytes(), bytesBefore);
        EXPECT_EQ (session->json, jsonBefore);
        EXPECT_TRUE (error.contains (file.getFullPathName())) << error;
        // The fragments are UTF-8 bytes, while a juce::String made directly from a char pointer
        // expects plain ASCII, so the Cyrillic text has to go through utf8 before the search.
        for (const char* part : c.messageParts)
            EXPECT_TRUE (error.contains (utf8 (part))) << error;
    }
}

TEST_F (ConfigFileTest, UnreadableFilesChangeNothingAndSayWhy)
{
    struct Case
    {
        const char* name;
        juce::File file;
        const char* reason;
    };
    // Neither path can be read as a file, yet each needs its own reason in the message: a folder
    // exists and must not be reported as not found.
    const std::vector<Case> cases {
        { "missing file", folder.getChildFile ("absent.wp"), "файл не найден" },
        { "a folder", folder, "это папка" },
    };

    // Filled once for both cases, which is enough because each failed load must leave the table as
    // it was.
    fillVaried (session->config);
    const auto bytesBefore = configBytes();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        EXPECT_FALSE (session->loadSettingsFrom (c.file, error));
        EXPECT_EQ (configBytes(), bytesBefore);
        EXPECT_TRUE (error.contains (c.file.getFullPathName())) << error;
        EXPECT_TRUE (error.contains (utf8 (c.reason))) << error;
    }
}

#ifndef _WIN32 // a full disk is made with the file-size limit of POSIX processes
TEST_F (ConfigFileTest, FailedSavesKeepWhatWasThere)
{
    // This text must be intact after every case, not only after the one that aims at this file.
    const std::string oldText = "old settings, must survive";
    const auto oldFile = fileWith ("keep.wp", oldText);
    const auto plainFile = fileWith ("plain.txt", "not a folder");
    ASSERT_TRUE (folder.getChildFile ("taken.wp").createDirectory().wasOk());
    fillVaried (session->config);

    struct Case
    {
        const char* name;
        juce::File target;
        rlim_t sizeLimit; // largest file the process may write; RLIM_INFINITY for no limit
    };
    // The first four targets fail because of where they are: no parent folder, a regular file in
    // the parent's place, a file system that takes no new files, and a folder under the target's
    // own name. The last has a valid target and fails while writing, since the settings text is
    // thousands of bytes long and the limit is 100.
    const std::vector<Case> cases {
        { "folder does not exist", folder.getChildFile ("missing/new.wp"), RLIM_INFINITY },
        { "folder is a regular file", plainFile.getChildFile ("new.wp"), RLIM_INFINITY },
        { "folder cannot take files", juce::File ("/proc/zet-config-test.wp"), RLIM_INFINITY },
        { "target is a folder", folder.getChildFile ("taken.wp"), RLIM_INFINITY },
        // The file-size limit makes every write past 100 bytes fail as a full disk does, even for root.
        { "disk full over an existing file", oldFile, 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto entriesBefore = folderEntries();

        rlimit saved {};
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
        // By default SIGXFSZ ends the process when a write passes the limit. With the signal
        // ignored, the write returns an error instead, which is what the save has to handle.
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Only the soft limit changes. The hard limit stays as it was, so the process can raise
        // the soft one again afterwards without special rights.
        limited.rlim_cur = c.sizeLimit;
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

        juce::String error;
        // The result is kept and checked later, because a failing assertion at this point could
        // leave the test with the limit still in force.
        const bool saved_ok = session->saveSettingsTo (c.target, error);

        // The limit and the signal handler belong to the whole process, so both are put back
        // before any check runs; otherwise they would also affect the test output and later tests.
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);

        EXPECT_FALSE (saved_ok);
        EXPECT_TRUE (error.contains (c.target.getFullPathName())) << error;
        EXPECT_TRUE (error.contains (utf8 ("не сохранён"))) << error;
        EXPECT_EQ (contentOf (oldFile), oldText);
        EXPECT_TRUE (folder.getChildFile ("taken.wp").isDirectory());
        // The listing must match the one from before the save, so a temporary file that was
        // started and then abandoned fails the case.
        EXPECT_EQ (folderEntries(), entriesBefore);
    }
}
#endif
