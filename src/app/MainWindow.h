#pragma once

#include "app/ModeStrip.h"
#include "app/PeriodicWorker.h"
#include "app/RepaintWithoutVBlank.h"
#include "app/Workplace.h"
#include "app/WindowScale.h"
#include "link/FrameDispatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

class Settings;

// The window's content: the tab list on the left, the page of the selected tab
// to its right, the status bar along the bottom. Its thread ("Main") is the
// frame dispatcher, the only reader of the serial line.
class ContentComponent : public juce::Component,
                         public juce::ListBoxModel,
                         public PeriodicWorker
{
public:
    explicit ContentComponent (Settings& session);
    ~ContentComponent() override;

    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void dispatchInputStream();

    struct Layout
    {
        juce::Rectangle<int> tabList, page, statusBar, mode;
    };
    // The status row: the status bar, and right of it the mode, `modeWidth` wide.
    static Layout layoutFor (juce::Rectangle<int> bounds, int modeWidth = 0);

    static constexpr int statusBarHeight = 20;
    static constexpr int tabListWidth = 80;
    static constexpr int tabRowHeight = 30;
    static constexpr int dispatchPeriodMs = 10;
    // With no port open a drain only posts the no-link message again and tries the
    // chosen port: it comes this often (the open retry delay, well within the
    // status bar's 1500 ms), or at once when a port is chosen or opened. An open
    // port that brings nothing is drained as often, for the silent-line message and
    // to notice a device gone; bytes arriving wake the thread at once.
    static constexpr int noPortDrainPeriodMs = 500;

    Settings& session;
    // What the user did on the pages, and the mode; it outlives every page.
    Workplace workplace { session };
    ModeStrip modeStrip { workplace };
    // Left of the mode on the status row: opens "Шлюз SCADA…"; green while the gateway runs.
    juce::TextButton gatewayButton;
    static constexpr int gatewayButtonWidth = 110;
    uint8_t payloadBuffer[65536] {};
    juce::ListBox tabList;
    std::unique_ptr<juce::Component> currentPage;
    // At the foot of the tab list.
    ScaleChoice scaleChoice;

    // Before the window closes: true when nothing would be lost, or the user
    // said to close all the same ("Закрыть", Return; "Отмена", Escape, keeps it open).
    bool mayClose();

private:
    void periodicWork() override;
    int msUntilWork() override;
    void rest (int ms) override;
    void interruptRest() override;
    int msBeforeCycle() override;
    int msUntilQuietDrain() const;
    void followMode();
    void showGatewayState();
    bool gatewayShownRunning = false;

    std::atomic<uint32_t> lastDrainMs { 0 }; // juce::Time::getMillisecondCounter() at the last cycle's drain
    // A header whose payload is still arriving: the next cycles drain whatever the port says.
    std::atomic<bool> payloadAwaited { false };

    // Its window of the last four bytes lives as long as the window, across
    // reconnections, and belongs to this window's session alone.
    FrameDispatcher dispatcher;

    JUCE_DECLARE_NON_COPYABLE (ContentComponent)
};

class MainAppWindow : public juce::DocumentWindow
{
public:
    explicit MainAppWindow (Settings& session);
    ~MainAppWindow() override;

    void closeButtonPressed() override;

    static constexpr int windowWidth = 796;
    static constexpr int windowHeight = 615;
    static constexpr int iconSize = 64;

    std::unique_ptr<ContentComponent> content;

    // ---- Kept between runs ----------------------------------------------
    // The scale and the place of the last run, the port when its adapter is there
    // again; and, as the window goes, this run's.
    void takeRememberedPlace();
    void rememberPlace();

private:
    void showApplicationIcon();

    VerticalBlankWatch drawn { *this };

    JUCE_DECLARE_NON_COPYABLE (MainAppWindow)
};

// The look-and-feel of the whole application, kept for the life of the process.
juce::LookAndFeel_V3& applicationLookAndFeel();

// On Linux a window draws what was repainted from a timer running at its display's
// refresh rate, and at 100 Hz when the display reports none (Xvfb, VNC): each tick
// wakes the framework's timer thread and the message thread. Windows shown after
// this call tick at most `hz` times a second (until the displays change).
void limitWindowRefreshRate (double hz);

// Makes a look-and-feel draw text with a face that has Cyrillic glyphs, when the machine has one.
void useCyrillicCapableFonts (juce::LookAndFeel& lookAndFeel);
