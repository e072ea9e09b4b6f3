/*
 * Shows TM masses against time in two charts, one for the journal and one for live samples, beside
 * a list of platforms to tick. The choices, the data and the view live in a Kept object that
 * outlasts the page; the page works on them through references, and its destructor adds the zoom
 * range and the temperature tick. Changes of choice end in chosenChanged, which passes them to
 * both charts. A journal file is read in the background while periodicWork polls it, and its
 * result goes through takeJournalFile to showJournal. Saving writes the shown chart as PNG or the
 * journal's records as CSV.
 */
#include "pages/Charts.h"

#include "app/Dialogs.h"
#include "app/LogBar.h"
#include "app/PageRegistry.h"
#include "app/Theme.h"
#include "core/TimeText.h"
#include "core/Utf8.h"
#include "link/LiveMasses.h"
#include "link/Setting.h"
#include "journal/JournalCsv.h"
#include "pages/SavedFiles.h"
#include "platform/SteadyClock.h"
#include "wire/ImageFields.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

// Nothing else here refers to this object: constructing it during static initialisation is its
// whole effect.
static ProgComponentType<Charts> chartsPage (juce::String::fromUTF8 ("4 Графики"));

using zet::utf8;

namespace
{
// The list's height follows from this: 32 platforms give 32 * 15 + 2 = 482 pixels, which together
// with the buttons under it fits the page's 569.
constexpr int rowHeight = 15;
constexpr int buttonRowHeight = 24;
// A threshold, not a cap: saveTable writes a piece out once it has reached 262144 bytes, so a
// piece can exceed that by part of the last record's rows.
constexpr std::size_t csvPieceBytes = 256 * 1024;

std::array<bool, platformCount> allChosen (bool chosen)
{
    std::array<bool, platformCount> all {};
    all.fill (chosen);
    return all;
}
} // namespace

// The journal and its read number are taken together, so restoreKept replaces the journal only
// when the session has counted another read since.
Charts::Kept::Kept (Settings& session)
    : journalData (session.lastJournalRead), readNumber (session.lastJournalReadNumber), liveSource (session.liveMasses)
{
}

// The Kept made here belongs to this page alone, so nothing carries over to the next page built
// this way.
Charts::Charts (Settings& sessionToUse) : Charts (sessionToUse, std::make_shared<Kept> (sessionToUse)) {}

// The workplace hands out the Kept it holds, so a page opened later finds what this one left.
Charts::Charts (Workplace& workplace) : Charts (workplace.session, workplace.keep<Kept>()) {}

// The references are bound through kept, not keptState, which is empty after the move. This relies
// on kept being declared before them in the class, since members are initialised in the order of
// declaration. Holding the shared pointer keeps the referenced state alive as long as the page.
Charts::Charts (Settings& sessionToUse, std::shared_ptr<Kept> keptState)
    : PeriodicWorker ("charts", openingPeriodMs), session (sessionToUse), kept (std::move (keptState)), view (kept->view),
      journalData (kept->journalData), liveSource (kept->liveSource), journalChosen (kept->journalChosen),
      liveChosen (kept->liveChosen)
{
    using theme::place;
    place (*this, journalViewButton, theme::makeButton (utf8 ("Журнал")));
    journalViewButton->onClick = [this] { showView (View::journal); };
    place (*this, liveViewButton, theme::makeButton (utf8 ("Текущие массы")));
    liveViewButton->onClick = [this] { showView (View::live); };
    for (auto* button : { journalViewButton.get(), liveViewButton.get() })
    {
        // A click does not flip the buttons by itself: showView sets both toggle states, so they
        // also agree with the view when it is changed from code.
        button->setRadioGroupId (1);
        button->setClickingTogglesState (false);
    }
    place (*this, openButton, theme::makeButton (utf8 ("Открыть журнал…")));
    openButton->onClick = [this] { askForJournalFile(); };
    place (*this, allButton, theme::makeButton (utf8 ("Все")));
    allButton->onClick = [this] { choosePlatforms (allChosen (true)); };
    place (*this, noneButton, theme::makeButton (utf8 ("Ни одной")));
    noneButton->onClick = [this] { choosePlatforms (allChosen (false)); };
    place (*this, panLeftButton, theme::makeButton (utf8 ("<")));
    panLeftButton->onClick = [this] { panJournal (-1); };
    place (*this, panRightButton, theme::makeButton (utf8 (">")));
    panRightButton->onClick = [this] { panJournal (1); };
    place (*this, resetZoomButton, theme::makeButton (utf8 ("Весь журнал")));
    resetZoomButton->onClick = [this] { journalChart->showAll(); };
    place (*this, savePictureButton, theme::makeButton (utf8 ("Сохранить PNG")));
    savePictureButton->onClick = [this] { savePicture(); };
    place (*this, saveTableButton, theme::makeButton (utf8 ("Сохранить CSV")));
    saveTableButton->onClick = [this] { saveTable(); };
    place (*this, cancelOpenButton, theme::makeButton (utf8 ("Отмена")));
    cancelOpenButton->onClick = [this] { cancelOpeningJournalFile(); };
    // The bar holds a reference to openingProgress and polls it, so assigning to that double is
    // enough to move the bar.
    place (*this, openProgressBar, std::make_unique<juce::ProgressBar> (openingProgress));
    place (*this, temperatureToggle, std::make_unique<juce::ToggleButton> (utf8 ("Температура")));
    temperatureToggle->setColour (juce::ToggleButton::textColourId, theme::textColour);
    temperatureToggle->setColour (juce::ToggleButton::tickColourId, theme::textColour);
    temperatureToggle->setColour (juce::ToggleButton::tickDisabledColourId, theme::hintText);
    temperatureToggle->onClick = [this] { chosenChanged(); };

    place (*this, liveSpanBox, std::make_unique<juce::ComboBox>());
    // The minutes serve as item IDs, so the selected ID can go straight to setLiveMinutes. None
    // may be 0, which a ComboBox takes for no selection.
    for (int minutes : { 1, 10, 60 })
        liveSpanBox->addItem (utf8 ("Последние ") + juce::String (minutes) + utf8 (" мин"), minutes);
    // Only a starting value: restoreKept sets the box again from the kept span.
    liveSpanBox->setSelectedId (10, juce::dontSendNotification);
    liveSpanBox->onChange = [this] { setLiveMinutes (liveSpanBox->getSelectedId()); };

    place (*this, sourceLabel, theme::makeSummaryLabel());

    place (*this, platformList, std::make_unique<juce::ListBox> (juce::String(), this));
    platformList->setRowHeight (rowHeight);
    platformList->setColour (juce::ListBox::backgroundColourId, theme::panelBackground);

    place (*this, journalChart, std::make_unique<ChartView>());
    place (*this, liveChart, std::make_unique<ChartView>());
    liveChart->setZoomAllowed (false);
    liveChart->setSource (&liveSource);
    // Needs the charts, the list, the label, the toggle and the span box, so it comes after they
    // are made.
    restoreKept();

    // Changing the size calls resized, which dereferences every child, so no child may be created
    // after this.
    setSize (716, 569);
    showView (view);
    // The session samples whether or not the page is there; the page repaints on each sample while it lives.
    session.liveMasses.onSampleTaken = [this] { liveSampleTaken(); };
    // Started last, when everything periodicWork touches exists. Until a file is being read
    // msUntilWork lets the thread rest.
    startThread (juce::Thread::Priority::background);
}

Charts::~Charts()
{
    // The page's thread goes first: after it no work is posted that would touch the page.
    stopThread (-1);
    // The view, the platforms chosen and the journal are already in kept through the references.
    // Only what the widgets hold has to be copied for the next page's restoreKept.
    kept->shownBefore = true;
    kept->journalRange = journalChart->visibleRange();
    kept->temperatureShown = temperatureToggle->getToggleState();
    // The callback captures this page, and the session goes on sampling after the page is gone.
    session.liveMasses.onSampleTaken = nullptr;
    // The list is a member and so is destroyed after this body; without a model it cannot call
    // back into a page that is being torn down.
    platformList->setModel (nullptr);
}

void Charts::paint (juce::Graphics& g)
{
    g.fillAll (theme::pageBackground);
    g.setColour (theme::textColour.withAlpha (0.7f));
    g.setFont (theme::font (11.0f));
    const auto hint = view == View::journal
                        ? utf8 ("Колесо мыши — масштаб, протянуть мышью — участок, правой кнопкой — сдвиг, двойной щелчок — весь журнал")
                        : utf8 ("Текущие массы из образов ТМ, по 10 значений в секунду; собираются и пока страница закрыта");
    // The journal chart's bounds serve for both views, as resized gives the live chart the same
    // ones. The hint's 16 pixels lie in the gap of 20 left between the chart and the bottom
    // buttons.
    g.drawText (hint, journalChart->getX(), journalChart->getBottom() + 2, journalChart->getWidth(), 16,
                juce::Justification::centredLeft, true);
}

// The chart takes the height the page has; the list, the buttons and the hint keep theirs.
void Charts::resized()
{
    const int buttonsY = getHeight() - buttonRowHeight - 2;
    journalViewButton->setBounds (0, 4, 90, buttonRowHeight);
    liveViewButton->setBounds (94, 4, 120, buttonRowHeight);
    openButton->setBounds (222, 4, 130, buttonRowHeight);
    // Shares its place with the open button; showView makes only one of the two visible.
    liveSpanBox->setBounds (222, 4, 130, buttonRowHeight);
    sourceLabel->setBounds (356, 4, getWidth() - 356, buttonRowHeight);
    // The bar and the cancel button cover the label's place, and showOpening shows either them or
    // the label. On a page 716 wide the bar is 276 wide and ends 4 pixels before the button.
    openProgressBar->setBounds (356, 4, std::max (0, getWidth() - 356 - 84), buttonRowHeight);
    cancelOpenButton->setBounds (getWidth() - 80, 4, 80, buttonRowHeight);
    platformList->setBounds (0, 32, 120, rowHeight * static_cast<int> (platformCount) + 2);
    allButton->setBounds (0, platformList->getBottom() + 4, 42, buttonRowHeight);
    noneButton->setBounds (46, platformList->getBottom() + 4, 74, buttonRowHeight);
    // On a page 569 high buttonsY is 543, so the chart gets 543 - 20 - 32 = 491 pixels. The lower
    // bound of 0 keeps a very low page from giving a negative height.
    journalChart->setBounds (124, 32, getWidth() - 124, std::max (0, buttonsY - 20 - 32));
    liveChart->setBounds (journalChart->getBounds());
    temperatureToggle->setBounds (124, buttonsY, 110, buttonRowHeight);
    panLeftButton->setBounds (238, buttonsY, 28, buttonRowHeight);
    panRightButton->setBounds (268, buttonsY, 28, buttonRowHeight);
    resetZoomButton->setBounds (300, buttonsY, 110, buttonRowHeight);
    savePictureButton->setBounds (getWidth() - 236, buttonsY, 116, buttonRowHeight);
    saveTableButton->setBounds (getWidth() - 116, buttonsY, 116, buttonRowHeight);
}

// ---------------------------------------------------------------------------

// What an earlier page showed comes back, unless a journal was read since: then
// the chart shows that read, as on a first visit.
void Charts::restoreKept()
{
    // Opening a file does not change the read number, so an opened file stays across pages until
    // the session reads a journal again.
    if (kept->readNumber != session.lastJournalReadNumber)
    {
        // This assigns through the reference into kept, so later pages get the new journal too.
        journalData = JournalChartData (session.lastJournalRead);
        kept->readNumber = session.lastJournalReadNumber;
        kept->shownBefore = false;
    }
    // A copy, needed because showJournal overwrites journalChosen with the platforms present in
    // the journal, and journalChosen is the kept array itself.
    const auto userChoice = journalChosen;
    showJournal();
    liveChart->setChosen (liveChosen);
    // Seconds back to the box's minute IDs: 600 seconds select item 10.
    liveSpanBox->setSelectedId (juce::roundToInt (liveSource.windowSeconds / 60.0), juce::dontSendNotification);
    // On a first visit, or after a newer read, the choice made by showJournal stands and the kept
    // range and temperature are ignored.
    if (! kept->shownBefore)
        return;
    journalChosen = userChoice;
    temperatureToggle->setToggleState (kept->temperatureShown, juce::dontSendNotification);
    chosenChanged();
    // Comes after showJournal, which gives the chart the source this range belongs to.
    if (! (kept->journalRange == journalChart->visibleRange()))
        journalChart->setVisibleRange (kept->journalRange);
}

void Charts::showView (View newView)
{
    // Writes into kept, so the next page opens on the same view.
    view = newView;
    const bool journal = view == View::journal;
    journalViewButton->setToggleState (journal, juce::dontSendNotification);
    liveViewButton->setToggleState (! journal, juce::dontSendNotification);
    journalChart->setVisible (journal);
    liveChart->setVisible (! journal);
    for (juce::Component* part : std::initializer_list<juce::Component*> {
             openButton.get(), sourceLabel.get(), temperatureToggle.get(), panLeftButton.get(), panRightButton.get(),
             resetZoomButton.get(), saveTableButton.get() })
        part->setVisible (journal);
    // Has to follow the loop above, which shows the source label in the journal view even while a
    // file is being read; this hides it again in favour of the progress bar.
    showOpening (journalOpening.reading());
    liveSpanBox->setVisible (! journal);
    // Needs the view and the live chart's visibility set first, as liveSampleTaken checks both
    // before it refreshes the list or repaints the chart.
    if (! journal)
        liveSampleTaken(); // what came while the journal was shown
    platformList->updateContent();
    platformList->repaint();
    repaint();
}

void Charts::showJournal()
{
    journalChart->setSource (&journalData.source());
    // Every platform the journal has data for starts out chosen, and any earlier choice is lost;
    // restoreKept saves the choice beforehand for this reason.
    journalChosen = journalData.presentPlatforms();
    journalChart->setChosen (journalChosen);
    journalChart->setPlaceholder (journalData.placeholder());
    sourceLabel->setText (journalData.description(), juce::dontSendNotification);
    chosenChanged();
}

bool Charts::openJournalFile (const juce::File& file)
{
    // Reads the file before returning, then takes the same way as a background read, so both end
    // in the same state.
    return takeJournalFile (JournalChartData::readFile (file));
}

// The read journal becomes the one shown, and the status bar says what the read left out or why it failed.
bool Charts::takeJournalFile (JournalChartData::FileRead read)
{
    juce::String statusText;
    // The text and the result are independent: a journal that opened can still come with a
    // message. When it did not open, showJournal is skipped and the platform choice stays as it
    // was.
    const bool opened = journalData.take (std::move (read), statusText);
    if (opened)
        showJournal();
    if (statusText.isNotEmpty())
        showOnStatusBar (statusText);
    return opened;
}

bool Charts::startOpeningJournalFile (const juce::File& file)
{
    // Must come before requestWork: the woken thread asks msUntilWork, which lets it rest again
    // unless a file is being read.
    if (! journalOpening.start (file))
        return false;
    openingProgress = 0;
    showOpening (true);
    requestWork();
    return true;
}

void Charts::cancelOpeningJournalFile()
{
    // Only passes the request on. The progress bar and the button stay until periodicWork is given
    // a finished read and calls showOpening.
    journalOpening.cancel();
}

// On the message thread, every openingPeriodMs while a file is read: the progress,
// and once the read is done the journal it gives (taken over in one move).
void Charts::periodicWork()
{
    openingProgress = journalOpening.progress();
    // Empty while the file is still being read, and then only the progress has changed in this
    // round.
    auto read = journalOpening.takeFinished();
    if (! read)
        return;
    // The result is not needed here: whether the journal opened or not, the progress has to go and
    // the open button has to work again.
    takeJournalFile (std::move (*read));
    showOpening (false);
}

// While a file is read its progress and "Отмена" take the place of the label, and no other file can be opened.
void Charts::showOpening (bool opening)
{
    const bool journal = view == View::journal;
    // In the live view the bar, the cancel button and the label are all hidden, yet the open
    // button's enabled state is still set, so it is right when the user switches back.
    openProgressBar->setVisible (journal && opening);
    cancelOpenButton->setVisible (journal && opening);
    sourceLabel->setVisible (journal && ! opening);
    openButton->setEnabled (! opening);
}

void Charts::askForJournalFile()
{
    // The dialog runs the message loop until it is answered; the page may be gone by then.
    const juce::Component::SafePointer<Charts> page (this);
    const auto file = askForFileToOpen (utf8 ("Открыть журнал"), "*.log");
    // The pointer is tested first, since the next call is on the page itself. An empty File starts
    // nothing.
    if (page != nullptr && file != juce::File())
        startOpeningJournalFile (file);
}

// ---------------------------------------------------------------------------

void Charts::journalRecordRouted()
{
    session.journalStream.discardAll();
}

void Charts::liveSampleTaken()
{
    // When the source offers a first choice it replaces liveChosen; otherwise the platforms the
    // user ticked stay.
    if (const auto firstChoice = liveSource.firstChoice())
    {
        liveChosen = *firstChoice;
        liveChart->setChosen (liveChosen);
        // In the journal view the list shows journalChosen, so there is nothing in it to refresh.
        if (view == View::live)
            chosenChanged();
    }
    liveChart->setPlaceholder (liveSource.placeholder());
    // A hidden chart is not repainted and redrawDue is not even asked; showView calls this method
    // again when the live view comes back.
    if (liveChart->isShowing() && liveSource.redrawDue (zet::steadyMilliseconds(), liveChart->plotArea().getWidth()))
        liveChart->repaint();
}

void Charts::setLiveMinutes (int minutes)
{
    // The span is kept with the source, in seconds: 10 minutes become 600.
    liveSource.windowSeconds = minutes * 60.0;
    // For calls that do not come from the box. Sending no notification keeps onChange from calling
    // this method again.
    liveSpanBox->setSelectedId (minutes, juce::dontSendNotification);
    liveChart->showAll();
}

// Half the journal's visible stretch earlier (-1) or later (1), within the journal.
void Charts::panJournal (int direction)
{
    const auto shownRange = journalChart->visibleRange();
    // The sign gives the direction: with 100 seconds shown, -1 gives -50 and 1 gives 50.
    // pannedRange also gets the journal's full range, to stay within it.
    const double half = shownRange.length() / 2 * direction;
    journalChart->setVisibleRange (pannedRange (shownRange, half, journalData.source().fullRange()));
}

// ---------------------------------------------------------------------------
// The list of platforms

std::array<bool, platformCount>& Charts::chosenOfView()
{
    // Returned by reference so that callers change the kept choice itself; they must call
    // chosenChanged afterwards, or the charts keep the old one.
    return view == View::journal ? journalChosen : liveChosen;
}

void Charts::choosePlatforms (const std::array<bool, platformCount>& chosen)
{
    chosenOfView() = chosen;
    chosenChanged();
}

void Charts::togglePlatform (std::size_t platform)
{
    // Also catches a negative row from the list, which becomes a huge number when cast to size_t.
    if (platform >= platformCount)
        return;
    auto& chosen = chosenOfView();
    chosen[platform] = ! chosen[platform];
    chosenChanged();
}

void Charts::chosenChanged()
{
    // Must precede the temperature lines below, because detailPlatform answers from the choice the
    // chart was last given.
    journalChart->setChosen (journalChosen);
    liveChart->setChosen (liveChosen);
    // Temperature belongs to one platform's detail.
    temperatureToggle->setEnabled (journalChart->detailPlatform() >= 0);
    // The tick itself is left alone when the toggle is disabled. Choosing a second platform hides
    // the temperature, and going back to one brings it back without another click.
    journalChart->setTemperatureShown (temperatureToggle->getToggleState() && temperatureToggle->isEnabled());
    platformList->repaint();
}

int Charts::getNumRows()
{
    return static_cast<int> (platformCount);
}

void Charts::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool)
{
    // A ListBox may ask for rows past the last one to fill its height, and the arrays below have
    // no entry for those.
    if (! juce::isPositiveAndBelow (rowNumber, getNumRows()))
        return;
    const auto platform = static_cast<std::size_t> (rowNumber);
    // Presence only dims the name; it is independent of the tick, so a platform without data can
    // still be chosen.
    const bool present = view == View::journal ? journalData.presentPlatforms()[platform] : liveSource.platformPresent (platform);
    getLookAndFeel().drawTickBox (g, *platformList, 3.0f, 2.0f, 12.0f, 12.0f, chosenOfView()[platform], true, false, false);
    g.setColour (ChartView::colourOf (platform));
    g.fillRect (20, 4, 14, height - 8);
    g.setColour (theme::textColour.withAlpha (present ? 1.0f : 0.45f));
    g.setFont (theme::font (13.0f));
    g.drawText (utf8 (platformName (platform)), 40, 0, width - 40, height, juce::Justification::centredLeft, false);
}

void Charts::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // The list's own selection is not used: each click flips the tick that paintListBoxItem draws
    // from the chosen array.
    togglePlatform (static_cast<std::size_t> (row));
}

// ---------------------------------------------------------------------------
// Saving

juce::StringArray Charts::pictureHeading()
{
    juce::StringArray lines;
    lines.add (view == View::journal ? utf8 ("График журнала ТМ") : utf8 ("Текущие массы"));
    if (view == View::journal && journalData.description().isNotEmpty())
        lines.add (journalData.description());
    const auto image = session.lastValidImage();
    // Having no valid image and having one without a version both give an empty string, and so the
    // same words in the heading.
    const auto version = image ? terminalVersionString (*image) : juce::String();
    juce::String terminal = utf8 ("ТМ: ") + (version.isNotEmpty() ? version : utf8 ("версия неизвестна"));
    // Port number 0 stands for no port to name, and then the line ends after the version.
    if (session.comPortNumber != 0)
        terminal << ", COM" << juce::String (session.comPortNumber);
    lines.add (terminal);
    lines.add (utf8 ("Сохранено: ") + zet::dayAndTimeText (juce::Time::getCurrentTime()));
    return lines;
}

juce::Image Charts::pictureToSave()
{
    auto& chart = shownChart();
    // Drawn at the chart's present size, so the saved picture is as wide as the chart on the page.
    const auto snapshot = chart.createComponentSnapshot (chart.getLocalBounds());
    const auto heading = pictureHeading();
    std::vector<std::size_t> drawn;
    for (std::size_t p = 0; p < platformCount; ++p)
        if (chart.chosen()[p])
            drawn.push_back (p);

    constexpr int margin = 8, lineHeight = 18, legendWidth = 88, legendHeight = 18;
    // A chart 592 wide gives (592 - 16) / 88 = 6 entries a row. At least 1 is needed, as the
    // divisions and remainders below use it as divisor.
    const int perRow = std::max (1, (snapshot.getWidth() - 2 * margin) / legendWidth);
    // Rounds up: 32 platforms at 6 a row give (32 + 5) / 6 = 6 rows, and no platforms give 5 / 6 =
    // 0.
    const int legendRows = static_cast<int> ((drawn.size() + static_cast<std::size_t> (perRow) - 1) / static_cast<std::size_t> (perRow));
    const int top = margin + heading.size() * lineHeight + margin / 2;
    // From top to bottom: heading, chart, margin, legend, margin. With four heading lines top is 8
    // + 72 + 4 = 84; a chart 491 high and six legend rows then make 84 + 491 + 8 + 108 + 8 = 699.
    juce::Image picture (juce::Image::RGB, snapshot.getWidth(), top + snapshot.getHeight() + margin + legendRows * legendHeight + margin, true);
    juce::Graphics g (picture);
    g.fillAll (theme::chartBackground);
    g.setColour (theme::chartLabel);
    for (int i = 0; i < heading.size(); ++i)
    {
        g.setFont (theme::font (i == 0 ? 16.0f : 13.0f).withStyle (i == 0 ? juce::Font::bold : juce::Font::plain));
        g.drawText (heading[i], margin, margin + i * lineHeight, snapshot.getWidth() - 2 * margin, lineHeight, juce::Justification::centredLeft, true);
    }
    g.drawImageAt (snapshot, 0, top);
    g.setFont (theme::font (13.0f));
    for (std::size_t i = 0; i < drawn.size(); ++i)
    {
        // The remainder gives the column and the quotient the row: at 6 a row, entry 7 goes to
        // column 1 of row 1, at x = 8 + 88 = 96.
        const int x = margin + static_cast<int> (i % static_cast<std::size_t> (perRow)) * legendWidth;
        const int y = top + snapshot.getHeight() + margin + static_cast<int> (i / static_cast<std::size_t> (perRow)) * legendHeight;
        g.setColour (ChartView::colourOf (drawn[i]));
        g.fillRect (x, y + 4, 16, legendHeight - 8);
        g.setColour (theme::chartLabel);
        g.drawText (utf8 (platformName (drawn[i])), x + 22, y, legendWidth - 24, legendHeight, juce::Justification::centredLeft, false);
    }
    return picture;
}

bool Charts::savePicture()
{
    auto& chart = shownChart();
    const auto nothing = view == View::journal ? journalData.placeholder() : liveSource.placeholder();
    // A placeholder that is not empty means the chart has no data. It is also tested first for the
    // message, so missing data is named even when no platform is chosen either.
    if (nothing.isNotEmpty() || std::none_of (chart.chosen().begin(), chart.chosen().end(), [] (bool c) { return c; }))
    {
        showOnStatusBar (utf8 ("График не сохранён: ") + (nothing.isNotEmpty() ? utf8 ("на нём нет данных") : utf8 ("не выбрана ни одна площадка")));
        return false;
    }
    const auto picture = pictureToSave();
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    if (! format.writeImageToStream (picture, png))
        return false;
    // Built with an explicit length, because PNG data contains zero bytes that would end a C
    // string early.
    const std::string bytes (static_cast<const char*> (png.getData()), png.getDataSize());
    return saveDatedFile (saveFolder, ".png", bytes, utf8 ("График сохранён в файл ")).has_value();
}

bool Charts::saveTable()
{
    // Works from the journal's records and choice whichever view is shown.
    if (journalData.records().empty() || std::none_of (journalChosen.begin(), journalChosen.end(), [] (bool c) { return c; }))
    {
        showOnStatusBar (utf8 ("Таблица не сохранена: ")
                         + (journalData.records().empty() ? utf8 ("в журнале нет записей") : utf8 ("не выбрана ни одна площадка")));
        return false;
    }
    // Written in pieces: a journal of any size needs no more than a piece in memory.
    const auto writeTable = [this] (const std::function<bool (const std::string&)>& write) {
        // The header is part of the first piece, so a short journal goes out in one write together
        // with it.
        std::string piece = journalCsvHeader();
        for (const auto& record : journalData.records())
        {
            piece += journalCsvRows (record, journalChosen);
            // exchange hands the full piece over and leaves an empty one to go on with. write is
            // called only once the size is reached, and a failed write ends the loop and is passed
            // on as false.
            if (piece.size() >= csvPieceBytes && ! write (std::exchange (piece, {})))
                return false;
        }
        // The remainder below the threshold. It is empty when the last record has just filled a
        // piece, and write is then called with an empty string.
        return write (piece);
    };
    return saveDatedFileInPieces (saveFolder, ".csv", writeTable, utf8 ("Таблица сохранена в файл ")).has_value();
}
