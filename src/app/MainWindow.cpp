#include "app/MainWindow.h"

#include "app/ApplicationIcon.h"
#include "app/LogBar.h"
#include "app/Main.h"
#include "app/PageRegistry.h"
#include "link/Setting.h"

namespace
{
const juce::String noLinkMessage = juce::String::fromUTF8 ("Нет связи с ТМ!");

// "Нет связи с ТМ!" and, after it, why: a program started from a menu has no console for the port's diagnostics.
juce::String noLinkText (const LinkTrouble& trouble)
{
    const auto why = portTroubleText (trouble);
    return why.isEmpty() ? noLinkMessage : noLinkMessage + " " + why;
}
}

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

juce::LookAndFeel_V3& applicationLookAndFeel()
{
    static juce::LookAndFeel_V3 lookAndFeel;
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
    addAndMakeVisible (LogBar::getInstance());
    session.onPortChosenOrOpened = [this] { requestWork(); };
    startThread (juce::Thread::Priority::background);
}

ContentComponent::~ContentComponent()
{
    session.onPortChosenOrOpened = nullptr;
    stopThread (-1);
    if (auto* bar = LogBar::getInstance())
        removeChildComponent (bar);
}

ContentComponent::Layout ContentComponent::layoutFor (juce::Rectangle<int> b)
{
    const int aboveStatus = b.getHeight() < statusBarHeight ? 0 : b.getHeight() - statusBarHeight;
    const int listWidth = juce::jmin (tabListWidth, b.getWidth());
    Layout layout;
    layout.tabList = { b.getX(), b.getY(), listWidth, aboveStatus };
    layout.page = { b.getX() + listWidth, b.getY(), juce::jmax (0, b.getWidth() - tabListWidth), aboveStatus };
    layout.statusBar = { b.getX(), b.getY() + b.getHeight() - statusBarHeight, b.getWidth(), statusBarHeight };
    return layout;
}

void ContentComponent::resized()
{
    const auto layout = layoutFor (getLocalBounds());
    tabList.setBounds (layout.tabList);
    tabList.setRowHeight (tabRowHeight);
    if (currentPage != nullptr)
        currentPage->setBounds (layout.page);
    LogBar::getInstance()->setBounds (layout.statusBar);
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
    std::unique_ptr<juce::Component> newPage (type->createComponent (session));
    std::swap (currentPage, newPage); // the new page is in place before the old one goes
    newPage.reset();
    addAndMakeVisible (currentPage.get());
    currentPage->setName (type->name);
    resized();
}

void ContentComponent::periodicWork()
{
    dispatchInputStream();
    lastDrainMs = juce::Time::getMillisecondCounter();
}

// A drain has work while a port is open (what it holds is known only to the port,
// which only the message thread touches) or bytes wait in the ring.
int ContentComponent::msUntilWork()
{
    if (session.portSeenOpen() || session.rxStream.bytesHeld() != 0)
        return 0;
    const uint32_t sinceDrain = juce::Time::getMillisecondCounter() - lastDrainMs.load();
    return sinceDrain >= noPortDrainPeriodMs ? 0 : noPortDrainPeriodMs - static_cast<int> (sinceDrain);
}

void ContentComponent::dispatchInputStream()
{
    const uint32_t journalHeld = session.journalStream.bytesHeld();
    const auto drained = dispatcher.dispatchInputStream (session, payloadBuffer);
    const auto trouble = session.linkTrouble (juce::Time::getMillisecondCounter());
    if (drained == FrameDispatcher::DrainEnd::noPort || trouble.silentMs > 0)
        LogBar::getInstance()->PrintLog (noLinkText (trouble));
    if (session.journalStream.bytesHeld() > journalHeld)
        if (auto* reader = dynamic_cast<JournalReaderPage*> (currentPage.get()))
            reader->journalRecordRouted();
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

    content = std::make_unique<ContentComponent> (session);
    content->setSize (windowWidth, windowHeight); // a window fitted to an empty content would have no size
    setContentNonOwned (content.get(), true);

    centreWithSize (windowWidth, windowHeight);
    setVisible (true);
    setMinimised (true);
    setMinimised (false);
}

MainAppWindow::~MainAppWindow()
{
    if (content != nullptr)
        content->currentPage.reset();
    clearContentComponent();
    content.reset();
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
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}
