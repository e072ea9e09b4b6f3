// The program's small files of its own: read only when a small regular file is
// under the name itself (a link, a FIFO, a folder or an overlong file gives
// nothing, at once), and replaced whole through a new file renamed over the
// target, a link there replaced and never followed. (The failure's Russian text
// is core/FaultTexts', tested there.)
#include "platform/SmallFile.h"
#include "support/FileTraps.h"

#include <gtest/gtest.h>

#include <string>

using namespace zet;
using namespace zet::test;

TEST (SmallFile, ReadsOnlyASmallRegularFileUnderTheNameItself)
{
    const ScratchFolder scratch ("zet-small-file-read");
    const auto at = scratch.path / "remembered.json";
    const auto elsewhere = scratch.path / "elsewhere.json";
    const struct
    {
        Planted planted;
        bool read, readFollowingLinks;
    } cases[] {
        { Planted::nothing, false, false },
        { Planted::regularFile, true, true },
        { Planted::danglingLink, false, false },
        { Planted::linkToAnotherFile, false, true },
        { Planted::folder, false, false },
        { Planted::fifo, false, false }, // and it does not wait for a writer
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (plantedName (c.planted));
        fs::remove_all (at);
        fs::remove_all (elsewhere);
        plant (c.planted, at, elsewhere);
        const auto text = readSmallFile (at.string(), 64);
        EXPECT_EQ (text.has_value(), c.read);
        const auto followed = readSmallFile (at.string(), 64, Links::followed);
        EXPECT_EQ (followed.has_value(), c.readFollowingLinks);
        if (followed)
            EXPECT_EQ (*followed, c.planted == Planted::regularFile ? "earlier" : "elsewhere");
    }
    fs::remove_all (at);
    std::ofstream (at) << std::string (64, 'x');
    EXPECT_EQ (readSmallFile (at.string(), 64), std::string (64, 'x')) << "exactly the limit";
    std::ofstream (at) << std::string (65, 'x');
    EXPECT_FALSE (readSmallFile (at.string(), 64)) << "one byte over";
}

TEST (SmallFile, ReplacesTheTargetWholeAndALinkThereIsNotFollowed)
{
    const ScratchFolder scratch ("zet-small-file-replace");
    const auto at = scratch.path / "new folder" / "report-sites.json";
    auto done = replaceSmallFile (at.string(), "first");
    ASSERT_TRUE (done.ok()) << done.path;
    EXPECT_EQ (fileBytes (at), "first") << "the folder is made";
    done = replaceSmallFile (at.string(), "second");
    ASSERT_TRUE (done.ok()) << done.path;
    EXPECT_EQ (fileBytes (at), "second");

    const auto elsewhere = scratch.path / "elsewhere.json";
    fs::remove (at);
    plant (Planted::linkToAnotherFile, at, elsewhere);
    done = replaceSmallFile (at.string(), "third");
    ASSERT_TRUE (done.ok()) << done.path;
    EXPECT_EQ (fileBytes (elsewhere), "elsewhere") << "the link's file is untouched";
    EXPECT_TRUE (fs::is_regular_file (fs::symlink_status (at)));
    EXPECT_EQ (fileBytes (at), "third");
    EXPECT_EQ (std::distance (fs::directory_iterator (at.parent_path()), fs::directory_iterator {}), 1) << "no new file is left beside it";

    // A folder in the target's place: the new file is written, it cannot take the name and goes.
    fs::remove (at);
    fs::create_directories (at / "inside");
    done = replaceSmallFile (at.string(), "fourth");
    EXPECT_EQ (done.step, FileReplacement::Step::rename);
    EXPECT_EQ (done.path, at.string());
    EXPECT_TRUE (done.fileRemoved);
    EXPECT_TRUE (fs::is_directory (at));
    EXPECT_EQ (std::distance (fs::directory_iterator (at.parent_path()), fs::directory_iterator {}), 1);

    // A file where its folder should be.
    const auto file = scratch.path / "file";
    std::ofstream (file) << "";
    done = replaceSmallFile ((file / "report-sites.json").string(), "fifth");
    EXPECT_EQ (done.step, FileReplacement::Step::folder);
    EXPECT_EQ (done.path, file.string());
    EXPECT_NE (done.fault, FileFault::none);
}
