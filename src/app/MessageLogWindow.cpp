/*
 * Shows a message log as a scrolling list that polls for news. A timer calls refresh, which copies
 * the log's entries into `shown` once the log's change count has moved; the row callbacks work
 * from that copy, so row count, text, links and tooltips agree until the next refresh. A click on
 * a row with a path goes through folderToOpen to `openFolder`. The window owns the view as a
 * member and shows it as its content.
 */
#include "app/MessageLogWindow.h"

#include "app/Theme.h"
#include "core/Utf8.h"

#include <cerrno>
#include <utility>

#if JUCE_LINUX
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
extern char** environ;
#endif

using zet::utf8;

void MessageLogView::openInFileManager (const juce::File& folder)
{
#if JUCE_LINUX
    // JUCE's startAsProcess hands the path to /bin/sh inside quotes, and the path comes
    // from message texts (file names): a folder named with $(...), a backtick or a quote
    // would run as shell code. xdg-open gets the path as one argument, no shell between.
    const auto path = folder.getFullPathName().toStdString();
    // The spawn call takes non-const strings, hence a writable array here and the const_cast
    // below; `path` has to live until the call returns.
    char program[] = "xdg-open";
    char* argv[] = { program, const_cast<char*> (path.c_str()), nullptr };
    pid_t child = 0;
    if (::posix_spawnp (&child, program, nullptr, nullptr, argv, environ) != 0)
        return;
    // Reaped aside, so that no zombie stays and the message thread never waits on it.
    std::thread ([child] {
        int status = 0;
        // A signal can interrupt waitpid before the child ends, so EINTR alone repeats the call;
        // any other error ends the loop.
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
#else
    // ShellExecute takes the path as it is: no shell syntax there.
    folder.startAsProcess();
#endif
}

namespace
{
const juce::Colour linkColour (0xff8fd3ff);
} // namespace

// The log is held by reference and must outlive the view. The refresh here fills the list at once
// instead of after the first 250 ms tick: `shownChanges` starts at the largest 64-bit value, which
// no real count reaches.
MessageLogView::MessageLogView (const zet::MessageLog& logToShow, std::function<void (const juce::File&)> open)
    : log (logToShow), openFolder (open ? std::move (open) : std::function<void (const juce::File&)> (&MessageLogView::openInFileManager))
{
    list.setModel (this);
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, theme::panelBackground);
    addAndMakeVisible (list);
    refresh();
    startTimer (refreshMs);
}

MessageLogView::~MessageLogView()
{
    // The list is destroyed after this body, so it is detached first and cannot call back into a
    // half-destroyed view.
    list.setModel (nullptr);
}

void MessageLogView::resized()
{
    list.setBounds (getLocalBounds());
    if (! shown.empty())
        list.scrollToEnsureRowIsOnscreen (static_cast<int> (shown.size()) - 1);
}

void MessageLogView::refresh()
{
    const auto changes = log.changes();
    if (changes == shownChanges)
        return;
    shownChanges = changes;
    // Measured before updateContent, while the heights still belong to the old rows. One row of
    // slack counts as the end: 30 rows make 600 pixels, so a view 400 high is at the end from
    // position 180, since 180 + 400 >= 600 - 20.
    const bool wasAtEnd = shown.empty() || list.getViewport()->getViewPositionY() + list.getViewport()->getViewHeight() >= list.getViewport()->getViewedComponent()->getHeight() - rowHeight;
    shown = log.entries();
    list.updateContent();
    // Entries can change while their number stays the same; the repaint covers that case.
    list.repaint();
    // The newest line stays in view unless the user has scrolled back to read.
    if (wasAtEnd && ! shown.empty())
        list.scrollToEnsureRowIsOnscreen (static_cast<int> (shown.size()) - 1);
}

int MessageLogView::getNumRows()
{
    return static_cast<int> (shown.size());
}

void MessageLogView::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A list box may ask for rows past the last entry, to fill its empty space.
    if (! juce::isPositiveAndBelow (row, static_cast<int> (shown.size())))
        return;
    if (selected)
        g.fillAll (theme::selectedRow.withAlpha (0.35f));
    const auto& entry = shown[static_cast<std::size_t> (row)];
    const bool isLink = zet::MessageLog::pathIn (entry.text).isNotEmpty();
    g.setFont (theme::font (14.0f).withStyle (isLink ? juce::Font::underlined : juce::Font::plain));
    g.setColour (isLink ? linkColour : theme::textColour);
    g.drawText (zet::MessageLog::lineText (entry), 6, 0, width - 8, height, juce::Justification::centredLeft, true);
}

void MessageLogView::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (! juce::isPositiveAndBelow (row, static_cast<int> (shown.size())))
        return;
    const auto path = zet::MessageLog::pathIn (shown[static_cast<std::size_t> (row)].text);
    if (path.isNotEmpty())
        openFolder (folderToOpen (path));
}

juce::String MessageLogView::getTooltipForRow (int row)
{
    if (! juce::isPositiveAndBelow (row, static_cast<int> (shown.size())))
        return {};
    const auto& text = shown[static_cast<std::size_t> (row)].text;
    return zet::MessageLog::pathIn (text).isNotEmpty() ? utf8 ("Щёлкните, чтобы открыть папку файла") : text;
}

juce::File MessageLogView::folderToOpen (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return {};
    juce::File place (path);
    if (place.isDirectory())
        return place;
    place = place.getParentDirectory();
    // Climbs until a folder exists: for /data/a/b/x.csv with a and b gone, it ends at /data. A
    // root is its own parent, which stops the loop when nothing on the way exists.
    while (! place.isDirectory() && place.getParentDirectory() != place)
        place = place.getParentDirectory();
    return place;
}

// ---------------------------------------------------------------------------

MessageLogWindow::MessageLogWindow (const zet::MessageLog& log)
    : juce::DocumentWindow (utf8 ("Сообщения"), theme::pageBackground, juce::DocumentWindow::closeButton, true), view (log)
{
    setUsingNativeTitleBar (false);
    setResizable (true, false);
    view.setSize (initialWidth, initialHeight);
    // `true` fits the window around the view, so the view's size has to be set first.
    setContentNonOwned (&view, true);
    setResizeLimits (360, 160, 4000, 3000);
    centreWithSize (getWidth(), getHeight());
}
