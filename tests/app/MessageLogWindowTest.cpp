// The message log on a real message loop: the status bar keeps every message for
// its window, which shows the last 500 with their times and opens the folder of a
// message's file.
#include "app/LogBar.h"
#include "app/MessageLogWindow.h"
#include "core/Utf8.h"
#include "support/MessageLoop.h"
#include "support/ScratchFolder.h"
#include "support/Screenshot.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

using zet::utf8;

namespace
{
// A left click on the row, delivered by the view's window like a real one: the
// pointer arrives, then the button goes down and up.
void clickRow (MessageLogView& view, int row)
{
    view.list.scrollToEnsureRowIsOnscreen (row);
    const auto rowArea = view.list.getRowPosition (row, true);
    ASSERT_TRUE (view.list.getLocalBounds().contains (rowArea)) << "row " << row << " is not on the screen";
    auto* peer = view.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto position = view.getLocalPoint (&view.list, rowArea.getCentre()).toFloat();
    const auto time = juce::Time::currentTimeMillis();
    for (const auto modifiers : { juce::ModifierKeys::noModifiers, juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::noModifiers })
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys (modifiers),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}
} // namespace

// What the bar shows also goes into its log: the bar clears after 1.5 s, the log keeps it,
// and its window, opened from the bar's button, lists it with its time.
TEST (MessageLogWindow, OpenedFromTheStatusBarListsWhatTheBarShowedWithItsTime)
{
    auto* bar = LogBar::getInstance();
    const auto before = bar->messages.entries().size();
    const auto posted = juce::Time::currentTimeMillis();
    showOnStatusBar (utf8 ("Контрольная масса ВП 07 установлена: 20,000 кг"));
    ASSERT_EQ (bar->messages.entries().size(), std::min<std::size_t> (before + 1, zet::MessageLog::capacity));
    const auto last = bar->messages.entries().back();
    EXPECT_EQ (last.text, utf8 ("Контрольная масса ВП 07 установлена: 20,000 кг"));
    EXPECT_GE (last.firstMs, posted);

    bar->setBounds (0, 0, 716, 20);
    ASSERT_TRUE (bar->logButton.isVisible());
    EXPECT_EQ (bar->logButton.getRight(), 715);
    ASSERT_TRUE (bar->logButton.onClick != nullptr);
    bar->logButton.onClick();
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return bar->messageLogWindow() != nullptr && bar->messageLogWindow()->isVisible(); }));
    auto& view = bar->messageLogWindow()->view;
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return view.getNumRows() == static_cast<int> (bar->messages.entries().size()); }));
    EXPECT_EQ (bar->messageLogWindow()->getName(), utf8 ("Сообщения"));

    // Posted while the window is open, it shows within a refresh.
    showOnStatusBar (utf8 ("Время ТМ синхронизировано с компьютером"));
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return view.getNumRows() == static_cast<int> (bar->messages.entries().size()); }));
    bar->messageLogWindow()->closeButtonPressed();
    EXPECT_FALSE (bar->messageLogWindow()->isVisible());
    bar->closeMessageLog();
    EXPECT_EQ (bar->messageLogWindow(), nullptr);
}

// A run that posts more than 500 messages keeps the last 500, the newest at the bottom.
TEST (MessageLogWindow, ShowsTheLastFiveHundredMessages)
{
    zet::MessageLog log;
    for (int i = 0; i < 620; ++i)
        log.add ("message " + juce::String (i), juce::Time::currentTimeMillis());
    MessageLogView view (log);
    view.setSize (700, 300);
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return view.getNumRows() == 500; }));
    // The newest stays in view.
    EXPECT_TRUE (view.list.getLocalBounds().contains (view.list.getRowPosition (499, true)));
    EXPECT_EQ (view.getTooltipForRow (0), "message 120");
    EXPECT_EQ (view.getTooltipForRow (499), "message 619");
}

// A click on a message that names a file opens the folder that holds it; a message
// without a path opens nothing.
TEST (MessageLogWindow, AClickOnAMessageWithAPathOpensItsFolder)
{
    const zet::test::ScratchFolder scratch ("zet-message-log");
    const juce::File folder (juce::String (scratch.path.string()));
    const auto file = folder.getChildFile (utf8 ("Участок 3")).getChildFile ("2027-01-04_10-45-07.wp");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("{}"));

    zet::MessageLog log;
    log.add (utf8 ("Настройки записаны в файл ") + file.getFullPathName(), 1);
    log.add (utf8 ("Нет связи с ТМ!"), 2);
    log.add (utf8 ("Журнал записан: \"") + folder.getChildFile ("gone/journal.log").getFullPathName() + "\"", 3);

    std::optional<juce::File> opened;
    MessageLogView view (log, [&] (const juce::File& f) { opened = f; });
    view.setSize (700, 300);
    view.addToDesktop (0);
    view.setVisible (true);
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return view.getNumRows() == 3; }));

    clickRow (view, 0);
    ASSERT_TRUE (opened.has_value());
    EXPECT_EQ (*opened, file.getParentDirectory());

    opened.reset();
    clickRow (view, 1);
    EXPECT_FALSE (opened.has_value());

    // A file since removed, in a folder since removed: the nearest folder that is there.
    clickRow (view, 2);
    ASSERT_TRUE (opened.has_value());
    EXPECT_EQ (*opened, folder);
}

#if JUCE_LINUX
// The folder goes to xdg-open as one argument, never through a shell: a folder whose
// name holds shell syntax opens as it is, and the command in its name never runs.
TEST (MessageLogWindow, TheFileManagerGetsTheFolderWholeAndNoShellRunsItsName)
{
    const zet::test::ScratchFolder scratch ("zet-message-log-open");
    const auto marker = scratch.path / "marker";
    const auto record = scratch.path / "argv";
    const auto bin = scratch.path / "bin";
    std::filesystem::create_directories (bin);
    {
        std::ofstream script (bin / "xdg-open");
        script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << record.string() << ".part' && mv '" << record.string()
               << ".part' '" << record.string() << "'\n";
    }
    std::filesystem::permissions (bin / "xdg-open", std::filesystem::perms::owner_all);
    const auto folder = scratch.path / ("a$(touch " + marker.string() + ") `touch " + marker.string() + "` \"b");
    std::filesystem::create_directories (folder);

    const std::string oldPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    ::setenv ("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    MessageLogView::openInFileManager (juce::File (juce::String (folder.string())));
    ::setenv ("PATH", oldPath.c_str(), 1);

    ASSERT_TRUE (zet::test::waitUntil ([&] { return std::filesystem::exists (record); }));
    std::ifstream in (record);
    const std::string got ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    EXPECT_EQ (got, "1|" + folder.string() + "|");
    EXPECT_FALSE (std::filesystem::exists (marker));
}
#endif

// The window as the guide shows it, with the messages of a short commissioning.
TEST (MessageLogScreenshot, ForTheGuide)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    zet::MessageLog log;
    const auto start = juce::Time (2027, 0, 4, 10, 42, 5).toMilliseconds();
    for (int i = 0; i < 6; ++i)
        log.add (utf8 ("Нет связи с ТМ! COM3: порт не открывается"), start + 500 * i);
    log.add (utf8 ("Отправлено в ТМ: ВП 07, контрольная масса 20,000 кг"), start + 61000);
    log.add (utf8 ("Отправлено в ТМ: ВП 07, допустимое отклонение 0,500 кг"), start + 75000);
    log.add (utf8 ("Время компьютера отправлено в ТМ"), start + 90000);
    log.add (utf8 ("Настройки площадок записаны в файл /home/ivan/2027-01-04_10-45-07.wp"), start + 182000);
    MessageLogWindow window (log);
    window.setVisible (true);
    ASSERT_TRUE (zet::test::pumpUntil ([&] { return window.view.getNumRows() == 5; }));
    const auto shot = window.createComponentSnapshot (window.getLocalBounds());
    EXPECT_TRUE (zet::test::writeScreenshot (shot, juce::File (ZET_BINARY_DIR "/screenshots/message-log.png")));
}
