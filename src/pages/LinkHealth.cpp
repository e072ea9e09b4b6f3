/*
 * Shows the state of the serial link and lets the user browse the frames that passed over it. A
 * periodic refresh drains pending images and journal payloads, then updates the port state, the
 * counters and rates, and finally the frame list. The list holds only sequence numbers; the frames
 * stay in the session's log and are looked up again for painting, decoding and saving, so each
 * lookup must allow for a frame that has gone. The rates live in a Kept object that can outlast
 * the page, and its pageShown flag decides whether the page or the link cycle updates them.
 */
#include "pages/LinkHealth.h"

#include "app/LogBar.h"
#include "app/PageRegistry.h"
#include "app/Theme.h"
#include "core/Utf8.h"
#include "link/LinkTrouble.h"
#include "link/Setting.h"
#include "core/DecimalText.h"
#include "journal/JournalText.h"
#include "pages/SavedFiles.h"
#include "serial/PortMap.h"
#include "serial/PortNames.h"
#include "wire/Commands.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>

static ProgComponentType<LinkHealth> linkHealthPage (juce::String::fromUTF8 ("3 Связь"));

using zet::utf8;

namespace
{
// A juce::ComboBox reserves id 0 for "nothing selected", so packet type 0 gets id 2 and the entry
// for all frames sits below it.
constexpr int allTypesId = 1;           // filter entry "all frames"; a type t has the id t + 2
constexpr std::size_t rowHexBytes = 40; // the list shows the start of a frame; the file and the details all of it

juce::String portText (uint16_t number)
{
    if (number == 0)
        return utf8 ("COM-порт не выбран");
    // Without a device path the port is reported as having no device. With one, the adapter's name
    // is preferred and the path is the fallback.
    const auto device = xserial::devicePathForPort (number);
    if (device.empty())
        return "COM" + juce::String (number) + ": " + utf8 ("устройства нет");
    const auto adapter = xserial::adapterNameForPort (number);
    return "COM" + juce::String (number) + ": " + (adapter.empty() ? juce::String (device) : juce::String::fromUTF8 (adapter.c_str()));
}

juce::String rateText (const LinkRates::Sample& rate)
{
    return juce::String (juce::roundToInt (rate.bytesPerSecond)) + utf8 (" байт/с, ")
         + juce::String (juce::roundToInt (rate.imagesPerSecond)) + utf8 (" образов/с, ")
         + decimalCommaText (100.0 * rate.bytesPerSecond / lineBytesPerSecond, 1) + utf8 (" % линии");
}
} // namespace

// ---------------------------------------------------------------------------

void LinkHealth::HistoryGraph::paint (juce::Graphics& g)
{
    g.fillAll (theme::panelBackground);
    if (rates == nullptr || rates->history().empty())
        return;

    const auto& history = rates->history();
    // Both scales start at 1, so a silent line causes no division by zero and rates below one per
    // second are not stretched to the full height.
    double imagesTop = 1.0, errorsTop = 1.0;
    for (const auto& sample : history)
    {
        imagesTop = std::max (imagesTop, sample.imagesPerSecond);
        errorsTop = std::max (errorsTop, sample.errorsPerSecond);
    }
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    const float step = w / static_cast<float> (LinkRates::historyLength - 1);
    // The newest sample sits at the right edge and a short history grows from there to the left:
    // with 3 samples the first lies two steps before the edge.
    const float x0 = w - step * static_cast<float> (history.size() - 1);

    g.setColour (theme::errorsColour);
    juce::Path images;
    for (std::size_t i = 0; i < history.size(); ++i)
    {
        const float x = x0 + step * static_cast<float> (i);
        // Bars use at most the lower half of the graph, which keeps the line readable above them.
        const float errorHeight = static_cast<float> (history[i].errorsPerSecond / errorsTop) * h * 0.5f;
        if (errorHeight > 0.0f)
            g.fillRect (x - 0.5f, h - errorHeight, std::max (1.0f, step), errorHeight);
        // One pixel stays free at the top and bottom: at a height of 94, a rate of zero lies at y
        // 93 and the highest rate at y 1.
        const float y = h - 1.0f - static_cast<float> (history[i].imagesPerSecond / imagesTop) * (h - 2.0f);
        if (i == 0)
            images.startNewSubPath (x, y);
        else
            images.lineTo (x, y);
    }
    // The line is stroked after the loop so that it lies over the bars.
    g.setColour (theme::imagesColour);
    g.strokePath (images, juce::PathStrokeType (1.5f));

    g.setFont (theme::font (11.0f));
    g.drawText (utf8 ("образов/с, до ") + juce::String (juce::roundToInt (imagesTop)), 4, 1, 200, 12, juce::Justification::left);
    g.setColour (theme::errorsColour);
    g.drawText (utf8 ("ошибок/с, до ") + juce::String (juce::roundToInt (errorsTop)), 4, 13, 200, 12, juce::Justification::left);
}

// ---------------------------------------------------------------------------

LinkHealth::Kept::Kept (Settings& session) : stats (session.stats) {}

void LinkHealth::Kept::linkCycle()
{
    // While the page is shown its own refresh updates the same rates; updating them here too would
    // give one history two sources.
    if (! pageShown)
        rates.update (stats, juce::Time::getMillisecondCounter());
}

// The Kept made here belongs to this page alone, so its rates end with the page.
LinkHealth::LinkHealth (Settings& sessionToUse) : LinkHealth (sessionToUse, std::make_shared<Kept> (sessionToUse)) {}

// The workplace hands out the Kept, so a later page can continue the same history.
LinkHealth::LinkHealth (Workplace& workplace) : LinkHealth (workplace.session, workplace.keep<Kept>()) {}

// lineRates refers into the object held by kept, so kept must stay declared before lineRates in
// the class. The shared pointer keeps the rates alive as long as the page.
LinkHealth::LinkHealth (Settings& sessionToUse, std::shared_ptr<Kept> keptState)
    : session (sessionToUse), kept (std::move (keptState)), lineRates (kept->rates)
{
    kept->pageShown = true;
    using theme::makeLabel;
    using theme::place;
    const auto label = [] (float height) { return makeLabel ({}, theme::font (height)); };
    const auto columnLabel = [] { return makeLabel ({}, theme::monoFont (12.0f), juce::Justification::topLeft); };
    place (*this, portGroup, theme::makeGroup (utf8 ("Порт")));
    place (*this, rateGroup, theme::makeGroup (utf8 ("Линия за последнюю секунду")));
    place (*this, countersGroup, theme::makeGroup (utf8 ("Счётчики")));
    place (*this, portLabel, label (14.0f));
    place (*this, stateLabel, label (14.0f));
    place (*this, lastImageLabel, label (14.0f));
    place (*this, troubleLabel, makeLabel ({}, theme::font (12.0f), juce::Justification::topLeft));
    troubleLabel->setColour (juce::Label::textColourId, theme::faultText);
    place (*this, rateLabel, label (14.0f));
    place (*this, receivedLabel, columnLabel());
    place (*this, sentLabel, columnLabel());
    place (*this, commandsLabel, columnLabel());
    place (*this, graph, std::make_unique<HistoryGraph>());
    // The graph only borrows the rates and draws nothing but its background until this pointer is
    // set.
    graph->rates = &lineRates;
    if (! lineRates.history().empty()) // the rates taken while the page was away
        rateLabel->setText (rateText (lineRates.latest()), juce::dontSendNotification);

    place (*this, pauseButton, theme::makeButton (utf8 ("Пауза")));
    // The button toggles the log's own flag, so there is no second copy of the pause state to keep
    // in step.
    pauseButton->onClick = [this] { setPaused (! session.frameLog.paused); };
    place (*this, saveButton, theme::makeButton (utf8 ("Сохранить")));
    saveButton->onClick = [this] { saveShownFrames(); };
    place (*this, resetButton, theme::makeButton (utf8 ("Сбросить счётчики")));
    // The immediate refresh shows the cleared counters without waiting for the next timer tick.
    resetButton->onClick = [this] {
        session.stats.reset();
        refresh();
    };

    place (*this, filterBox, std::make_unique<juce::ComboBox>());
    filterBox->addItem (utf8 ("Все кадры"), allTypesId);
    // The terminal's frames first, then the commands.
    for (const bool commands : { false, true })
        for (const auto& info : packetTypes())
            if (info.command == commands)
                filterBox->addItem (juce::String (static_cast<int> (info.type)) + " " + frameTypeName (info.type), info.type + 2);
    // The entry is chosen silently and the listener added afterwards, so building the page does
    // not start a refilter while the frame list does not exist yet.
    filterBox->setSelectedId (allTypesId, juce::dontSendNotification);
    filterBox->addListener (this);

    place (*this, platformBox, std::make_unique<juce::ComboBox>());
    // Ids run from 1 because 0 means no selection; showDetail subtracts 1 to get the platform's
    // index.
    for (int cell = 1; cell <= static_cast<int> (platformCount); ++cell)
        platformBox->addItem (utf8 ("ВП ") + juce::String (cell), cell);
    platformBox->setSelectedId (1, juce::dontSendNotification);
    platformBox->addListener (this);

    place (*this, frameCountLabel, makeLabel ({}, theme::font (13.0f), juce::Justification::centredRight));

    // The page is the list's model, so the list calls back into it for rows, painting and
    // selection. The destructor has to undo this link.
    place (*this, frameList, std::make_unique<juce::ListBox> (juce::String(), this));
    frameList->setRowHeight (rowHeight);
    frameList->setColour (juce::ListBox::backgroundColourId, theme::panelBackground);

    place (*this, detailEditor, theme::makeReadOnlyText());
    detailEditor->setFont (theme::monoFont (12.0f));
    detailEditor->setColour (juce::TextEditor::backgroundColourId, theme::panelBackground);
    detailEditor->setColour (juce::TextEditor::textColourId, theme::textColour);

    auto& log = session.frameLog;
    log.paused = false; // a fresh page monitors
    // Scanning begins at the oldest frame still in the log, so frames recorded before the page
    // opened are listed too.
    scannedUpTo = log.oldestSequence();

    // setSize calls resized, which uses the widgets, so it must come after all of them are placed.
    // The first refresh then fills the page before the timer starts.
    setSize (714, 567);
    refresh();
    startTimer (refreshPeriodMs);
}

LinkHealth::~LinkHealth()
{
    // The timer stops first so that no refresh runs during the teardown. Clearing pageShown hands
    // the rates back to linkCycle, and clearing the model keeps the list from calling a page that
    // is being destroyed.
    stopTimer();
    kept->pageShown = false;
    frameList->setModel (nullptr);
    // A page left while paused leaves the monitor recording for the next one.
    session.frameLog.paused = false;
}

void LinkHealth::paint (juce::Graphics& g)
{
    g.fillAll (theme::pageBackground);
}

void LinkHealth::resized()
{
    // Three lines under the port's state hold the longest reason (the one with its command).
    portGroup->setBounds (0, 0, 300, 136);
    portLabel->setBounds (8, 16, 284, 22);
    stateLabel->setBounds (8, 38, 284, 22);
    troubleLabel->setBounds (8, 60, 284, 46);
    lastImageLabel->setBounds (8, 108, 284, 22);
    rateGroup->setBounds (300, 0, 414, 136);
    rateLabel->setBounds (308, 14, 398, 20);
    graph->setBounds (308, 36, 398, 94);
    countersGroup->setBounds (0, 136, 714, 152);
    receivedLabel->setBounds (8, 152, 226, 132);
    sentLabel->setBounds (234, 152, 250, 132);
    commandsLabel->setBounds (484, 152, 224, 132);
    pauseButton->setBounds (0, 292, 100, 24);
    filterBox->setBounds (104, 292, 200, 24);
    platformBox->setBounds (308, 292, 76, 24);
    saveButton->setBounds (388, 292, 100, 24);
    resetButton->setBounds (492, 292, 136, 24);
    frameCountLabel->setBounds (628, 292, 86, 24);
    frameList->setBounds (0, 320, 714, 148);
    detailEditor->setBounds (0, 470, 714, 97);
}

// ---------------------------------------------------------------------------

void LinkHealth::timerCallback()
{
    refresh();
}

void LinkHealth::refresh()
{
    // Payloads are taken before the counters are shown, so images and CRC failures found in this
    // pass already count. A pause stops only the frame list; port, counters and rates go on.
    takePayloads();
    showPort();
    showCounters (session.stats, juce::Time::getMillisecondCounter());
    if (! session.frameLog.paused)
        takeNewFrames (session.frameLog);
}

// The counters shown are those of every image routed so far: the session's image
// intake takes and checks all that its ring holds. While this page is shown it is
// the consumer of the routed journal records: it checks their CRC as the journal
// page does, counts the failures and lets them go.
void LinkHealth::takePayloads()
{
    session.imageIntake.takeAll();
    uint8_t bytes[journalPayloadSize];
    // Only whole payloads are read. The start of an unfinished one stays in the stream until a
    // later refresh finds the rest.
    while (session.journalStream.bytesHeld() >= journalPayloadSize)
    {
        session.journalStream.readBlock (bytes, journalPayloadSize);
        if (! payloadCrcMatches (bytes, journalPayloadSize))
            ++session.stats.journalCrcFailures;
    }
}

void LinkHealth::showPort()
{
    // 0 means no port is chosen, 1 that it is closed and 2 that it is open. The device is not
    // checked when there is no port number.
    const int state = session.comPortNumber == 0 ? 0 : session.checkDevice() ? 2
                                                                             : 1;
    // Under the port's state: why the link is down, else what the adapter's latency costs.
    const auto showTrouble = [this] {
        const auto trouble = linkTroubleText (session.linkTrouble (juce::Time::getMillisecondCounter()));
        troubleLabel->setText (trouble.isNotEmpty() ? trouble : latencyAdvice, juce::dontSendNotification);
    };
    // The trouble text is renewed even when the port is unchanged, because it also depends on the
    // current time.
    if (session.comPortNumber == shownPortNumber && state == shownPortState)
        return showTrouble();
    // The device behind the number is looked up only when something changed.
    shownPortNumber = session.comPortNumber;
    shownPortState = state;
    // The advice must be read before showTrouble runs, which falls back on it when there is no
    // trouble to report.
    latencyAdvice = latencyTimerAdvice (xserial::ftdiLatencyTimerMs (shownPortNumber));
    showTrouble();
    portLabel->setText (portText (shownPortNumber), juce::dontSendNotification);
    stateLabel->setText (state == 2 ? utf8 ("Порт открыт") : state == 1 ? utf8 ("Порт закрыт")
                                                                        : utf8 ("Порт не открывается без выбора"),
                         juce::dontSendNotification);
    stateLabel->setColour (juce::Label::textColourId, state == 2 ? theme::imagesColour : theme::faultText);
}

void LinkHealth::showCounters (const LinkStats& stats, uint32_t nowMs)
{
    // Labels repaint only when their text changes.
    const auto texts = countersTexts (stats);
    receivedLabel->setText (texts.received, juce::dontSendNotification);
    sentLabel->setText (texts.sentAndPort, juce::dontSendNotification);
    commandsLabel->setText (texts.commandsByType, juce::dontSendNotification);
    lastImageLabel->setText (sinceLastImageText (stats.lastImageMs, nowMs), juce::dontSendNotification);
    // The rate label and the graph are redrawn only when update reports true, not at each refresh.
    if (lineRates.update (stats, nowMs))
    {
        rateLabel->setText (rateText (lineRates.latest()), juce::dontSendNotification);
        graph->repaint();
    }
}

// ---------------------------------------------------------------------------
// The frame monitor

int LinkHealth::filterType() const
{
    const int id = filterBox->getSelectedId();
    // Reverses the id given when the box was filled: id 7 is type 5. Both "all frames" and an
    // empty selection give -1.
    return id <= allTypesId ? -1 : id - 2;
}

// Brings the list up to date with the log: appends new frames that pass the filter, drops those
// the log no longer holds and restores the selection. It works on a paused log too, which
// setPaused and refilter rely on.
void LinkHealth::takeNewFrames (const FrameLog& log)
{
    const uint64_t oldest = log.oldestSequence();
    const uint64_t next = log.nextSequence();
    const int type = filterType();
    bool changed = false;
    // Frames that left the log before they were scanned are skipped. With scannedUpTo 90, oldest
    // 100 and next 150, the loop visits 100 to 149.
    for (uint64_t sequence = std::max (scannedUpTo, oldest); sequence < next; ++sequence)
    {
        const auto* frame = log.find (sequence);
        if (frame != nullptr && (type < 0 || frame->type == type))
        {
            shown.push_back (sequence);
            changed = true;
        }
    }
    // Frames rejected by the filter count as scanned too, so they are not tested again at the next
    // refresh.
    scannedUpTo = next;
    // Sequences are appended in rising order, so the expired ones are all at the front.
    while (! shown.empty() && shown.front() < oldest)
    {
        shown.pop_front();
        changed = true;
    }
    frameCountLabel->setText (utf8 ("Кадров: ") + juce::String (static_cast<int> (shown.size()))
                                  + (log.paused ? utf8 (" ‖") : juce::String()),
                              juce::dontSendNotification);
    if (! changed)
        return;

    frameList->updateContent();
    // Rows shift when old frames drop out, so the selection is remembered by sequence number and
    // its row is searched for again. The rising order of shown makes the binary search valid. If
    // the selected frame has gone, the rows are deselected.
    const auto at = std::lower_bound (shown.begin(), shown.end(), selectedSequence);
    if (selectedSequence == UINT64_MAX)
        frameList->scrollToEnsureRowIsOnscreen (getNumRows() - 1); // no selection: follow the newest frame
    else if (at != shown.end() && *at == selectedSequence)
        frameList->selectRow (static_cast<int> (at - shown.begin()), true, true);
    else
        frameList->deselectAllRows();
    frameList->repaint();
}

void LinkHealth::refilter()
{
    shown.clear();
    // Starting from 0 makes takeNewFrames scan everything the log still holds under the new
    // filter.
    scannedUpTo = 0;
    selectedSequence = UINT64_MAX;
    frameList->deselectAllRows();
    // The list is emptied here because takeNewFrames returns before updating it when no frame
    // matches.
    frameList->updateContent();
    takeNewFrames (session.frameLog);
    showDetail();
}

int LinkHealth::getNumRows()
{
    return static_cast<int> (shown.size());
}

void LinkHealth::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (! juce::isPositiveAndBelow (rowNumber, static_cast<int> (shown.size())))
        return;
    // The frame may have left the log since the last refresh; its row then stays blank until the
    // list is updated.
    const auto* frame = session.frameLog.find (shown[static_cast<std::size_t> (rowNumber)]);
    if (frame == nullptr)
        return;
    if (rowIsSelected)
        g.fillAll (juce::Colours::deepskyblue.withAlpha (0.5f));
    // A bad CRC or a failed delivery takes precedence over the colour of the direction.
    const bool fault = ! frameCrcOk (*frame) || ! frame->delivered;
    g.setColour (fault ? theme::faultText : frame->outbound ? theme::outboundText
                                                            : theme::inboundText);
    g.setFont (theme::monoFont (12.0f));
    g.drawText (frameLineText (*frame, rowHexBytes), 4, 0, width - 4, height, juce::Justification::centredLeft, false);
}

void LinkHealth::selectedRowsChanged (int lastRowSelected)
{
    // A row outside the list, such as -1 when nothing is selected, becomes UINT64_MAX, which makes
    // the list follow the newest frame again.
    selectedSequence = juce::isPositiveAndBelow (lastRowSelected, static_cast<int> (shown.size()))
                         ? shown[static_cast<std::size_t> (lastRowSelected)]
                         : UINT64_MAX;
    showDetail();
}

void LinkHealth::showDetail()
{
    const auto* frame = session.frameLog.find (selectedSequence);
    const auto text = frame != nullptr ? decodedFrameText (*frame, static_cast<std::size_t> (platformBox->getSelectedId() - 1)) : juce::String();
    // Setting the text only when it differs avoids needless resets of the editor.
    if (text != detailEditor->getText())
        detailEditor->setText (text, false);
}

void LinkHealth::setPaused (bool paused)
{
    auto& log = session.frameLog;
    // Frames recorded since the last refresh are taken first, so that the paused
    // monitor shows exactly what the log holds.
    if (paused)
        takeNewFrames (log);
    // The flag is set before the refresh: after a pause the refresh leaves the list alone, and on
    // resuming it takes new frames at once.
    log.paused = paused;
    pauseButton->setButtonText (paused ? utf8 ("Продолжить") : utf8 ("Пауза"));
    refresh();
}

bool LinkHealth::saveShownFrames()
{
    const auto& log = session.frameLog;
    std::string text;
    // Frames that have left the log are passed over. Without the row limit of the list, each line
    // carries the whole frame.
    for (uint64_t sequence : shown)
        if (const auto* frame = log.find (sequence))
            text += (frameLineText (*frame) + "\n").toStdString();

    return saveDatedFile (saveFolder, ".log", withCrLfLineEnds (text), utf8 ("Кадры сохранены в файл ")).has_value();
}

void LinkHealth::comboBoxChanged (juce::ComboBox* box)
{
    // A new filter changes which frames are listed and needs a full rescan; a new platform only
    // changes how the selected frame is decoded.
    if (box == filterBox.get())
        refilter();
    else if (box == platformBox.get())
        showDetail();
}
