#include "app/MainWindow.h"

#include "app/ApplicationIcon.h"
#include "app/Dialogs.h"
#include "app/GatewayWindow.h"
#include "app/LogBar.h"
#include "app/Main.h"
#include "app/PageRegistry.h"
#include "app/RememberedSettings.h"
#include "core/Utf8.h"
#include "link/Setting.h"
#include "serial/PortMap.h"

#include <chrono>
#include <thread>
#include <utility>

namespace
{
const juce::String noLinkMessage = juce::String::fromUTF8 ("Нет связи с ТМ!");

// "Нет связи с ТМ!" and, after it, why: a program started from a menu has no console for the port's diagnostics.
juce::String noLinkText (const LinkTrouble& trouble)
{
    const auto why = portTroubleText (trouble);
    return why.isEmpty() ? noLinkMessage : noLinkMessage + " " + why;
}
} // namespace

void useCyrillicCapableFonts (juce::LookAndFeel& lookAndFeel)
{
    // JUCE picks its sans-serif face without fontconfig's matching and without
    // per-character fallback; some faces it prefers have no Cyrillic at all.
    static const bool hasDejaVu = juce::Font::findAllTypefaceNames().contains ("DejaVu Sans");
    if (hasDejaVu)
        lookAndFeel.setDefaultSansSerifTypefaceName ("DejaVu Sans");
}

void limitWindowRefreshRate (double hz)
{
    // The Displays object is the framework's own, reached only through a const
    // reference; its list of displays is a public member meant to be read and filled.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    for (auto& display : displays.displays)
    {
        const double reported = display.verticalFrequencyHz.value_or (0.0); // Xvfb reports a rate of 0
        display.verticalFrequencyHz = reported > 0.0 ? juce::jmin (reported, hz) : hz;
    }
}

namespace
{
// A text caret that blinks for a while after it last moved, as desktops' carets
// do, and then stays lit: a window left alone with a field in focus wakes nobody
// for it. JUCE's own caret blinks as long as its field exists.
class RestingCaret : public juce::CaretComponent
{
public:
    explicit RestingCaret (juce::Component* keyFocusOwner) : juce::CaretComponent (keyFocusOwner), owner (keyFocusOwner) {}

    static constexpr int blinkHalfPeriodMs = 500;
    static constexpr int blinksBeforeRest = 20; // ten seconds of blinking

    void setCaretPosition (const juce::Rectangle<int>& characterArea) override
    {
        setBounds (characterArea.withWidth (2));
        setVisible (shouldBeShown());
        halfBlinksLeft = blinksBeforeRest;
        if (isVisible())
            blinking.startTimer (blinkHalfPeriodMs);
        else
            blinking.stopTimer(); // the next move of the caret (focus comes back) starts the blinking again
    }

private:
    bool shouldBeShown() const
    {
        return owner == nullptr || (owner->hasKeyboardFocus (false) && ! owner->isCurrentlyBlockedByAnotherModalComponent());
    }

    void blink()
    {
        if (! shouldBeShown() || --halfBlinksLeft <= 0)
        {
            setVisible (shouldBeShown());
            blinking.stopTimer();
            return;
        }
        setVisible (! isVisible());
    }

    juce::Component* const owner;
    int halfBlinksLeft = 0;
    struct Blinking : juce::Timer
    {
        explicit Blinking (RestingCaret& caretToBlink) : caret (caretToBlink) {}
        void timerCallback() override { caret.blink(); }
        RestingCaret& caret;
    } blinking { *this };
};

class ApplicationLookAndFeel : public juce::LookAndFeel_V3
{
public:
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override
    {
        return new RestingCaret (keyFocusOwner);
    }
};
} // namespace

juce::LookAndFeel_V3& applicationLookAndFeel()
{
    static ApplicationLookAndFeel lookAndFeel;
    return lookAndFeel;
}

// ---------------------------------------------------------------------------

ContentComponent::ContentComponent (Settings& sessionToUse)
    : PeriodicWorker ("Main", dispatchPeriodMs), session (sessionToUse)
{
    tabList.setModel (this);
    tabList.setColour (juce::ListBox::backgroundColourId, juce::Colour::greyLevel (0.2f));
    tabList.selectRow (0);
    addAndMakeVisible (tabList);
    addAndMakeVisible (scaleChoice);
    addAndMakeVisible (LogBar::getInstance());
    addAndMakeVisible (modeStrip);
    gatewayButton.setButtonText (zet::utf8 ("Шлюз SCADA…"));
    gatewayButton.setName ("gatewayButton");
    gatewayButton.onClick = [this] { openGatewayDialog (workplace, this); };
    addAndMakeVisible (gatewayButton);
    workplace.onModeChanged = [this] { followMode(); };
    session.onPortChosenOrOpened = [this] { requestWork(); };
    startThread (juce::Thread::Priority::background);
}

ContentComponent::~ContentComponent()
{
    session.onPortChosenOrOpened = nullptr;
    stopThread (-1);
    currentPage.reset(); // the page goes before the workplace whose models it shows
    if (auto* bar = LogBar::getInstance())
    {
        bar->closeMessageLog();
        removeChildComponent (bar);
    }
}

ContentComponent::Layout ContentComponent::layoutFor (juce::Rectangle<int> b, int modeWidth)
{
    const int aboveStatus = b.getHeight() < statusBarHeight ? 0 : b.getHeight() - statusBarHeight;
    const int listWidth = juce::jmin (tabListWidth, b.getWidth());
    Layout layout;
    layout.tabList = { b.getX(), b.getY(), listWidth, aboveStatus };
    layout.page = { b.getX() + listWidth, b.getY(), juce::jmax (0, b.getWidth() - tabListWidth), aboveStatus };
    const int statusRowY = b.getY() + b.getHeight() - statusBarHeight;
    const int modeShown = juce::jlimit (0, b.getWidth(), modeWidth);
    layout.statusBar = { b.getX(), statusRowY, b.getWidth() - modeShown, statusBarHeight };
    layout.mode = { b.getRight() - modeShown, statusRowY, modeShown, statusBarHeight };
    return layout;
}

void ContentComponent::resized()
{
    const auto layout = layoutFor (getLocalBounds(), modeStrip.preferredWidth() + gatewayButtonWidth);
    tabList.setBounds (layout.tabList);
    tabList.setRowHeight (tabRowHeight);
    scaleChoice.setBounds (layout.tabList.withTrimmedTop (juce::jmax (0, layout.tabList.getHeight() - ScaleChoice::preferredHeight - 4))
                               .withHeight (ScaleChoice::preferredHeight));
    if (currentPage != nullptr)
        currentPage->setBounds (layout.page);
    LogBar::getInstance()->setBounds (layout.statusBar);
    auto mode = layout.mode;
    gatewayButton.setBounds (mode.removeFromLeft (juce::jmin (gatewayButtonWidth, mode.getWidth())));
    modeStrip.setBounds (mode);
}

void ContentComponent::showGatewayState()
{
    const bool running = workplace.keep<GatewayKept>()->running();
    if (running == gatewayShownRunning)
        return;
    gatewayShownRunning = running;
    gatewayButton.setColour (juce::TextButton::buttonColourId, running ? juce::Colour (0xff2e7d32) : juce::Colour (0xff3d3d3d));
    gatewayButton.setTooltip (running ? zet::utf8 ("Шлюз SCADA работает") : juce::String());
}

// The status row shows the new mode, and the page shown follows it (a page built
// later takes the mode when it is built).
void ContentComponent::followMode()
{
    modeStrip.update();
    resized();
    if (auto* follower = dynamic_cast<ModeFollower*> (currentPage.get()))
        follower->modeChanged();
}

bool ContentComponent::mayClose()
{
    const auto losses = workplace.whatClosingLoses (currentPage.get());
    return losses.isEmpty() || askToClose (losses);
}

int ContentComponent::getNumRows()
{
    return MainComponentTypeBase::getTabTypeList().size();
}

void ContentComponent::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (rowIsSelected)
        g.fillAll (juce::Colours::deepskyblue);

    const auto& types = MainComponentTypeBase::getTabTypeList();
    if (! juce::isPositiveAndBelow (rowNumber, types.size()))
        return;

    juce::AttributedString text;
    text.setJustification (juce::Justification::centredLeft);
    text.append (MainComponentTypeBase::displayNameOf (types.getUnchecked (rowNumber)->name),
                 juce::Font (13.0f, juce::Font::plain),
                 juce::Colours::white.withAlpha (0.9f));
    text.draw (g, juce::Rectangle<float> (6.0f, 0.0f, static_cast<float> (juce::jmax (0, width - 2)),
                                          static_cast<float> (juce::jmax (0, height))));
}

void ContentComponent::selectedRowsChanged (int lastRowSelected)
{
    const auto& types = MainComponentTypeBase::getTabTypeList();
    if (! juce::isPositiveAndBelow (lastRowSelected, types.size()))
        return;

    auto* type = types.getUnchecked (lastRowSelected);
    std::unique_ptr<juce::Component> newPage (type->createComponent (workplace));
    std::swap (currentPage, newPage); // the new page is in place before the old one goes
    newPage.reset();
    addAndMakeVisible (currentPage.get());
    currentPage->setName (type->name);
    resized();
}

void ContentComponent::periodicWork()
{
    dispatchInputStream();
    payloadAwaited = dispatcher.awaitsPayload();
    lastDrainMs = juce::Time::getMillisecondCounter();
}

int ContentComponent::msUntilQuietDrain() const
{
    const uint32_t sinceDrain = juce::Time::getMillisecondCounter() - lastDrainMs.load();
    return sinceDrain >= noPortDrainPeriodMs ? 0 : noPortDrainPeriodMs - static_cast<int> (sinceDrain);
}

// A drain has work when bytes wait in the ring or at the port, while a frame's
// payload is still arriving, and every noPortDrainPeriodMs in any case. Where the
// port cannot be watched from this thread, every cycle with a port open drains.
// While a read follows the line (the session's drainWake) the cycles follow one
// another without a pause: a drain comes as soon as bytes come, or when the read
// has a request due. A payload still arriving is then waited for on the input
// alone, at most a period, so that a quiet drain still means a period without a
// byte (a request due waits for it: a drain would count as quiet).
int ContentComponent::msUntilWork()
{
    const bool following = session.drainWake.following();
    if (session.rxStream.bytesHeld() != 0 || (payloadAwaited && ! following))
        return 0;
    const int64_t wakeInUs = payloadAwaited ? -1 : session.drainWake.microsecondsUntil();
    if (wakeInUs == 0)
        return 0;
    const int wakeInMs = wakeInUs < 0 ? -1 : static_cast<int> (juce::jmin<int64_t> ((wakeInUs + 999) / 1000, noPortDrainPeriodMs));
    const auto soonest = [wakeInMs] (int ms) { return wakeInMs < 0 ? ms : juce::jmin (ms, wakeInMs); };
    if (! session.portSeenOpen())
        return soonest (msUntilQuietDrain());
    const auto watch = session.inputWatch();
    if (watch == nullptr || watch->waitForInput (0))
        return 0;
    return soonest (payloadAwaited ? dispatchPeriodMs : msUntilQuietDrain());
}

// While a read follows the line the cycles follow one another: at once where the
// port's input can be slept on (msUntilWork rests on it), every millisecond where
// it cannot (each cycle drains then), and a period apart while a payload is still
// arriving through such a port.
int ContentComponent::msBeforeCycle()
{
    if (! session.drainWake.following())
        return dispatchPeriodMs;
    if (! session.portSeenOpen() || session.inputWatch() != nullptr)
        return 0;
    return payloadAwaited ? dispatchPeriodMs : 1;
}

// Sleeps on the port's input while a port is open, so that bytes end the rest at once.
// A wake due within the millisecond is slept out to the microsecond instead: the
// input's wait counts whole milliseconds, and a read's next request would wait
// up to one more for nothing.
void ContentComponent::rest (int ms)
{
    const int64_t wakeInUs = payloadAwaited ? -1 : session.drainWake.microsecondsUntil();
    if (wakeInUs >= 0 && wakeInUs < 1000)
    {
        std::this_thread::sleep_for (std::chrono::microseconds (wakeInUs));
        return;
    }
    const auto watch = session.portSeenOpen() ? session.inputWatch() : nullptr;
    if (watch == nullptr)
        wait (ms);
    else
        watch->waitForInput (ms);
}

void ContentComponent::interruptRest()
{
    if (const auto watch = session.inputWatch())
        watch->interrupt();
}

void ContentComponent::dispatchInputStream()
{
    const uint32_t journalHeld = session.journalStream.bytesHeld();
    const uint64_t imagesTaken = session.imageIntake.taken();
    const auto drained = dispatcher.dispatchInputStream (session, payloadBuffer);
    // Every image is taken and checked here, whichever page is shown: a page that
    // shows no image does not keep the link page's counters from seeing its damage.
    session.imageIntake.takeAll();
    workplace.linkCycle();
    showGatewayState();
    session.decideOverdueCommands();
    const auto trouble = session.linkTrouble (juce::Time::getMillisecondCounter());
    if (drained == FrameDispatcher::DrainEnd::noPort || trouble.silentMs > 0)
        showOnStatusBar (noLinkText (trouble));
    auto* listener = dynamic_cast<RoutedFrameListener*> (currentPage.get());
    if (listener == nullptr)
        return;
    if (session.journalStream.bytesHeld() > journalHeld || session.drainWake.following())
        listener->journalRecordRouted();
    if (session.imageIntake.taken() > imagesTaken)
        listener->statusImageRouted();
}

// ---------------------------------------------------------------------------

MainAppWindow::MainAppWindow (Settings& session)
    : juce::DocumentWindow (weightPlatformApp::applicationTitle(),
                            juce::Colours::lightgrey,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                            true)
{
    auto& appLookAndFeel = applicationLookAndFeel();
    useCyrillicCapableFonts (appLookAndFeel);
    juce::LookAndFeel::setDefaultLookAndFeel (&appLookAndFeel);
    appLookAndFeel.setColour (juce::TextButton::buttonOnColourId, juce::Colours::grey);

    setUsingNativeTitleBar (false);
    setResizable (false, false);
    showApplicationIcon();

    // The Control page shows the chosen port when it is built.
    if (const auto port = RememberedSettings::program().portToChooseAgain (xserial::devicePathForPort))
        session.choosePort (port);
    content = std::make_unique<ContentComponent> (session);
    content->setSize (windowWidth, windowHeight); // a window fitted to an empty content would have no size
    setContentNonOwned (content.get(), true);

    centreWithSize (windowWidth, windowHeight);
    takeRememberedPlace();
    content->workplace.keep<GatewayKept>()->startRemembered();
    setVisible (true);
    // In front with the keyboard focus, with or without a window manager. (An
    // iconify and de-iconify in a row, which raised the window on a bare X server,
    // left it minimised under openbox: the manager takes the requests in its own time.)
    toFront (true);
}

MainAppWindow::~MainAppWindow()
{
    rememberPlace();
    if (content != nullptr)
        content->currentPage.reset();
    clearContentComponent();
    content.reset();
}

void MainAppWindow::takeRememberedPlace()
{
    const auto& values = RememberedSettings::program().values();
    // The user's own choice, else the scale the desktop announces.
    if (values.scalePercent)
        applyWindowScale (*values.scalePercent);
    else if (const auto desktops = desktopScalePercent())
        applyWindowScale (*desktops);
    if (values.window)
    {
        // Only where the title bar is on one of the screens there are now: a second
        // monitor unplugged since must not leave the window out of reach.
        const juce::Point<int> corner (values.window->x, values.window->y);
        for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
            if (display.userArea.contains (corner) && display.userArea.contains (corner + juce::Point<int> (60, 20)))
                setTopLeftPosition (corner);
    }
    if (content != nullptr)
        content->scaleChoice.box.setSelectedId (windowScalePercent(), juce::dontSendNotification);
}

void MainAppWindow::rememberPlace()
{
    auto& kept = RememberedSettings::program();
    const auto corner = getScreenPosition();
    kept.change ([&] (remembered::Values& values) { values.window = remembered::Values::Position { corner.x, corner.y }; });
    if (content != nullptr)
        kept.rememberPort (content->session.comPortNumber, xserial::devicePathForPort);
}

void MainAppWindow::showApplicationIcon()
{
    // In the title bar, and for the desktop's task bar and window switcher.
    const auto icon = applicationIcon (iconSize);
    setIcon (icon);
    if (auto* peer = getPeer())
        peer->setIcon (icon);
}

void MainAppWindow::closeButtonPressed()
{
    if (content != nullptr && ! content->mayClose())
        return;
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}
