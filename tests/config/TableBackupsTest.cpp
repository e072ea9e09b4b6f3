// The backups of the terminal's table: written as .wp files the program reads
// back, with their index line, never over what is already there, and listed
// newest first with what the restore list shows.
#include "config/ConfigFile.h"
#include "config/TableBackups.h"
#include "platform/NewFile.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
std::vector<weightPlatformSettings_t> tableWith (int inUse)
{
    std::vector<weightPlatformSettings_t> table;
    for (std::size_t i = 0; i < platformCount; ++i)
        table.push_back (defaultPlatformRecord (i));
    for (int i = 0; i < inUse; ++i)
    {
        table[static_cast<std::size_t> (i)].canId = static_cast<uint32_t> (0x101 + i);
        table[static_cast<std::size_t> (i)].controlMass = 1000 * (i + 1);
        table[static_cast<std::size_t> (i)].allowedDeviation = 500;
        table[static_cast<std::size_t> (i)].state = i % 2 == 0 ? onDuty : 0;
    }
    return table;
}

// A name in a folder as the program writes it (the platform's separator).
std::string in (const std::string& folder, const std::string& name)
{
    return zet::pathInFolder (folder, name);
}

std::string fileText (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), {});
}
} // namespace

TEST (TableBackups, WrittenAsTheWpFileOfTheTableWithItsIndexLineAndListedNewestFirst)
{
    const zet::test::ScratchFolder scratch ("zet-backups");
    const std::string folder = scratch.file ("backups"); // made by the first backup
    const auto older = tableWith (12);
    const auto newer = tableWith (3);

    const auto first = configfile::writeBackup (folder, "2027-01-04_10-44-19", older.data(), { 3, "USB Serial Port (COM3)", "ZET-SIM 1.0" });
    ASSERT_TRUE (first.written) << first.reason;
    EXPECT_TRUE (first.indexFault.empty()) << first.indexFault;
    EXPECT_EQ (first.path, in (folder, "2027-01-04_10-44-19.wp"));
    // The same text "Записать в файл" writes, and it reads back as the same table.
    EXPECT_EQ (fileText (first.path), configfile::documentText (configfile::platformsToJson (older.data())));
    configfile::LoadedConfiguration loaded;
    juce::String error;
    ASSERT_TRUE (configfile::loadConfigurationFile (juce::File (first.path), loaded, error)) << error;
    EXPECT_EQ (+loaded.records[11].canId, 0x10Cu);
    EXPECT_EQ (+loaded.records[11].controlMass, 12000);

    // A second backup within the same second is a file of its own; one a day later is newer.
    const auto second = configfile::writeBackup (folder, "2027-01-04_10-44-19", newer.data(), { 0, "", "" });
    ASSERT_TRUE (second.written) << second.reason;
    EXPECT_EQ (second.path, in (folder, "2027-01-04_10-44-19_2.wp"));
    EXPECT_EQ (fileText (first.path), configfile::documentText (configfile::platformsToJson (older.data())));
    ASSERT_TRUE (configfile::writeBackup (folder, "2027-01-05_08-00-00", newer.data(), { 7, "", "ZET 2.1" }).written);

    // A backup whose index line is lost is still listed (its date from its name);
    // a damaged index line and a file that is not a backup's are passed over.
    {
        std::ofstream index (in (folder, "index.jsonl"), std::ios::app);
        index << "{ not json\n";
    }
    ASSERT_TRUE (configfile::writeBackup (folder, "2027-01-03_23-59-59", older.data(), {}).written);
    std::filesystem::remove (in (folder, "index.jsonl"));
    ASSERT_TRUE (configfile::writeBackup (folder, "2027-01-02_12-00-00", older.data(), { 2, "ttyUSB", "V1" }).written);
    std::ofstream (in (folder, "notes.wp")) << "{}";
    std::ofstream (in (folder, "2027-01-01_00-00-00.wp")) << "{ damaged";

    const auto backups = configfile::listBackups (folder);
    ASSERT_EQ (backups.size(), 6u);
    const char* const dates[] = { "05.01.2027 08:00:00", "04.01.2027 10:44:19", "04.01.2027 10:44:19", "03.01.2027 23:59:59",
                                  "02.01.2027 12:00:00", "01.01.2027 00:00:00" };
    for (std::size_t i = 0; i < backups.size(); ++i)
        EXPECT_EQ (backups[i].dateText, dates[i]) << i;
    EXPECT_EQ (backups[1].path, second.path); // "_2" is the later of the two
    EXPECT_EQ (backups[2].path, first.path);
    // The index was removed after the first three: only the last backup's line is in it.
    EXPECT_FALSE (backups[0].facts.has_value());
    EXPECT_FALSE (backups[2].facts.has_value());
    ASSERT_TRUE (backups[4].facts.has_value());
    EXPECT_EQ (backups[4].facts->comPort, 2);
    EXPECT_EQ (backups[4].facts->adapter, "ttyUSB");
    EXPECT_EQ (backups[4].facts->terminalVersion, "V1");
    EXPECT_EQ (backups[0].platformsInUse, 3);
    EXPECT_EQ (backups[2].platformsInUse, 12);
    EXPECT_FALSE (backups[5].platformsInUse.has_value()); // damaged: listed, but unreadable
}

TEST (TableBackups, TheIndexKeepsWhatTheRestoreListShows)
{
    const zet::test::ScratchFolder scratch ("zet-backups");
    const auto table = tableWith (5);
    ASSERT_TRUE (configfile::writeBackup (scratch.file ("b"), "2027-01-04_10-44-19", table.data(), { 3, "USB Serial Port (COM3)", "ZET-SIM 1.0" }).written);
    const auto backups = configfile::listBackups (scratch.file ("b"));
    ASSERT_EQ (backups.size(), 1u);
    ASSERT_TRUE (backups[0].facts.has_value());
    EXPECT_EQ (backups[0].facts->comPort, 3);
    EXPECT_EQ (backups[0].facts->adapter, "USB Serial Port (COM3)");
    EXPECT_EQ (backups[0].facts->terminalVersion, "ZET-SIM 1.0");
    EXPECT_EQ (backups[0].platformsInUse, 5);
    EXPECT_EQ (fileText (in (scratch.file ("b"), "index.jsonl")),
               "{\"adapter\":\"USB Serial Port (COM3)\",\"comPort\":3,\"file\":\"2027-01-04_10-44-19.wp\",\"terminalVersion\":\"ZET-SIM 1.0\"}\n");
}

// The restore list opens at once whatever the folder holds: the newest 200 backups,
// each read only when it is as small as a backup is, the index only when it is as
// small as ours, and an index line with a COM number no port has is passed over.
TEST (TableBackups, TheRestoreListIsBoundedWhateverTheFolderHolds)
{
    const zet::test::ScratchFolder scratch ("zet-backups");
    const std::string folder = scratch.file ("b");
    const auto table = tableWith (4);
    ASSERT_TRUE (configfile::writeBackup (folder, "2027-01-01_00-00-00", table.data(), {}).written);
    const auto text = fileText (in (folder, "2027-01-01_00-00-00.wp"));
    const auto stemOf = [] (int n) {
        char stem[32];
        std::snprintf (stem, sizeof (stem), "2027-01-01_01-%02d-%02d", n / 60, n % 60);
        return std::string (stem);
    };
    for (int n = 1; n <= 210; ++n)
        std::ofstream (in (folder, stemOf (n) + ".wp"), std::ios::binary) << text;
    std::ofstream (in (folder, stemOf (210) + ".wp"), std::ios::binary) << std::string (70 * 1024, ' ') << text;
    {
        std::ofstream index (in (folder, "index.jsonl"), std::ios::app);
        index << "{\"adapter\":\"\",\"comPort\":300,\"file\":\"" << stemOf (209) << ".wp\",\"terminalVersion\":\"\"}\n";
        index << "{\"adapter\":\"\",\"comPort\":255,\"file\":\"" << stemOf (208) << ".wp\",\"terminalVersion\":\"\"}\n";
    }

    auto backups = configfile::listBackups (folder);
    ASSERT_EQ (backups.size(), configfile::maxBackupsListed);
    EXPECT_EQ (backups.front().path, in (folder, stemOf (210) + ".wp"));
    EXPECT_EQ (backups.back().path, in (folder, stemOf (11) + ".wp"));
    EXPECT_FALSE (backups[0].platformsInUse.has_value()) << "larger than any backup";
    EXPECT_EQ (backups[1].platformsInUse, 4);
    EXPECT_EQ (backups.back().platformsInUse, 4);
    EXPECT_FALSE (backups[1].facts.has_value()) << "COM300";
    ASSERT_TRUE (backups[2].facts.has_value());
    EXPECT_EQ (backups[2].facts->comPort, 255);

    std::ofstream (in (folder, "index.jsonl"), std::ios::app) << std::string (std::size_t { 1 } << 20, ' ') << "\n";
    backups = configfile::listBackups (folder);
    ASSERT_EQ (backups.size(), configfile::maxBackupsListed);
    EXPECT_FALSE (backups[2].facts.has_value()) << "an index larger than any of ours is not read";
}

TEST (TableBackups, AFolderThatCannotBeMadeOrALinkUnderTheNameIsAFailureThatSaysWhy)
{
    const zet::test::ScratchFolder scratch ("zet-backups");
    const auto table = tableWith (1);

    // A file where the folder should be.
    std::ofstream (scratch.file ("backups")) << "x";
    const auto blocked = configfile::writeBackup (scratch.file ("backups"), "2027-01-04_10-44-19", table.data(), {});
    EXPECT_FALSE (blocked.written);
    EXPECT_FALSE (blocked.reason.empty());

    EXPECT_FALSE (configfile::writeBackup ("", "2027-01-04_10-44-19", table.data(), {}).written);

#ifndef _WIN32
    // A link under the dated name is never followed: the next free name is taken.
    const std::string folder = scratch.file ("other");
    std::filesystem::create_directories (folder);
    const std::string target = scratch.file ("target.txt");
    std::ofstream (target) << "kept";
    std::filesystem::create_symlink (target, folder + "/2027-01-04_10-44-19.wp");
    const auto beside = configfile::writeBackup (folder, "2027-01-04_10-44-19", table.data(), {});
    ASSERT_TRUE (beside.written) << beside.reason;
    EXPECT_EQ (beside.path, folder + "/2027-01-04_10-44-19_2.wp");
    EXPECT_EQ (fileText (target), "kept");
    // The link is not listed as a backup.
    const auto backups = configfile::listBackups (folder);
    ASSERT_EQ (backups.size(), 1u);
    EXPECT_EQ (backups[0].path, beside.path);
#endif
}
