#pragma once

#include "core/MessageLog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The message log window ("Сообщения"): every message of the status bar in this
// run, a line each with its time, the newest at the bottom. A line that names a
// file or a folder is drawn as a link: a click on it opens the folder that holds
// it in the desktop's file manager.
class MessageLogView : public juce::Component,
                       public juce::ListBoxModel,
                       private juce::Timer
{
public:
    // `openFolder` is given the folder to show; by default the desktop opens it.
    explicit MessageLogView (const zet::MessageLog& log, std::function<void (const juce::File&)> openFolder = {});
    ~MessageLogView() override;

    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    juce::String getTooltipForRow (int row) override;

    // Takes what the log holds now (the window's timer does this while it is open).
    void refresh();

    // The folder a path's link opens: the path itself when it is a folder, else the
    // folder that holds it (the nearest one that exists, for a file since removed).
    static juce::File folderToOpen (const juce::String& path);

    // Opens the folder in the desktop's file manager (the default of `openFolder`).
    static void openInFileManager (const juce::File& folder);

    static constexpr int rowHeight = 20;
    static constexpr int refreshMs = 250;

    juce::ListBox list;

private:
    void timerCallback() override { refresh(); }

    const zet::MessageLog& log;
    std::function<void (const juce::File&)> openFolder;
    std::vector<zet::MessageLog::Entry> shown;
    std::uint64_t shownChanges = ~std::uint64_t (0);

    JUCE_DECLARE_NON_COPYABLE (MessageLogView)
};

class MessageLogWindow : public juce::DocumentWindow
{
public:
    explicit MessageLogWindow (const zet::MessageLog& log);
    ~MessageLogWindow() override { clearContentComponent(); }

    void closeButtonPressed() override { setVisible (false); }

    static constexpr int initialWidth = 760;
    static constexpr int initialHeight = 420;

    MessageLogView view;
};
