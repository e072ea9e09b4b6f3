// The Logbook page and zet-cli read the same journal of the simulator through
// the same faults of the line: the two files are the same, byte for byte, and
// the console's --new starts where the page's read ended.
#include "LogbookTestSupport.h"
#include "cli/CliRun.h"

#include "app/LogBar.h"
#include "cli/ExitCodes.h"
#include "models/JournalReadMarks.h"
#include "pages/Logbook.h"
#include "support/DispatcherThread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

using namespace zet::test;

TEST (LogbookAndConsole, WriteTheSameExportOfTheSameRecords)
{
    std::error_code ignored;
    std::filesystem::remove (JournalReadMarks::defaultPath(), ignored);
    ScopedWorkingFolder folder;
    constexpr int port = 3;
    SimulatedTerminal terminal ({ "--journal", "50", "--journal-interval", "0", "--steady", "--rate", "20", "--wrong-record-every",
                                  "7", "--drop-journal-every", "40", "--bad-crc-every", "5", "--garbage" },
                                port);
    ASSERT_TRUE (terminal.simulator.start());
    juce::File pageFile;
    {
        auto& session = freshSession (false, port);
        DispatcherThread dispatcher (session);
        Logbook page (session);
        ASSERT_TRUE (pumpUntil ([&] { return page.recordCount == 50; }));
        page.toSlider->setValue (50, juce::sendNotificationSync);
        page.fromSlider->setValue (1, juce::sendNotificationSync);
        page.readButton->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return page.journalRead.state() == JournalRead::State::finished; }, 40000))
            << LogBar::getInstance()->message;
        const auto files = folder.logFiles();
        ASSERT_EQ (files.size(), 1);
        pageFile = files[0];
    }
    freshSession(); // the page's session lets the port go

    const auto consoleFile = folder.folder.getChildFile ("console.txt");
    const auto run = runCli ({ "journal", "read", "COM3", "--from", "1", "--to", "50", "--out", consoleFile.getFullPathName().toStdString() });
    ASSERT_EQ (run.status, cli::exitcode::done) << run.err;
    juce::MemoryBlock pageBytes, consoleBytes;
    ASSERT_TRUE (pageFile.loadFileAsData (pageBytes));
    ASSERT_TRUE (consoleFile.loadFileAsData (consoleBytes));
    EXPECT_GT (consoleBytes.getSize(), 50u * 32u * 60u);
    EXPECT_TRUE (pageBytes == consoleBytes) << "the page's file has " << pageBytes.getSize() << " bytes, the console's "
                                            << consoleBytes.getSize();

    // The page's read left its mark: nothing is new for the console.
    const auto again = runCli ({ "journal", "read", "COM3", "--new", "--out", folder.folder.getChildFile ("new.txt").getFullPathName().toStdString() });
    EXPECT_EQ (again.status, cli::exitcode::done) << again.err;
    EXPECT_NE (again.err.find ("Новых записей нет: последняя прочитанная запись 50 от "), std::string::npos) << again.err;
    EXPECT_FALSE (folder.folder.getChildFile ("new.txt").exists());
}
