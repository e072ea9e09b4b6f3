#include "pages/Logbook.h"

#include "app/Dialogs.h"
#include "app/LogBar.h"
#include "app/PageRegistry.h"
#include "app/Theme.h"
#include "core/Utf8.h"
#include "link/Setting.h"
#include "journal/JournalText.h"
#include "pages/NumberBoxes.h"
#include "platform/FilesFolder.h"
#include "platform/SteadyClock.h"
#include "wire/CommandBlock.h"
#include "wire/ImageFields.h"

static ProgComponentType<Logbook> monitor (juce::String::fromUTF8 ("2 Журнал"));

using zet::utf8;

namespace
{
// The page's widgets keep the names they have always had.
template <class Widget>
std::unique_ptr<Widget> named (const char* name, std::unique_ptr<Widget> widget)
{
    widget->setName (name);
    return widget;
}

std::unique_ptr<juce::Label> makeLabel (const char* text, juce::Justification justification)
{
    return named ("new label", theme::makeLabel (utf8 (text), theme::font (15.0f), justification));
}

std::unique_ptr<juce::TextButton> makeButton (const char* text)
{
    return named ("new button", theme::makeButton (utf8 (text)));
}

std::unique_ptr<juce::Slider> makeProgressBar()
{
    return named ("new slider", theme::makeBarSlider (0.0, 100.0, 1.0, false));
}

// A value the page sends or reads by: typed, or dragged by its thumb (makeSentValueBox).
std::unique_ptr<juce::Slider> makeValueSlider (double minimum, double maximum, double step, const char* field, const char* example)
{
    auto slider = named ("new slider", makeSentValueBox (minimum, maximum, step, utf8 (field), example));
    // A bar slider's value box lies over the whole bar and has no background
    // of its own: the bar's background is the box's, the text box colour
    // only that of the editor while the value is typed.
    slider->setColour (juce::Slider::backgroundColourId, juce::Colours::white);
    slider->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::white);
    slider->setColour (juce::Slider::textBoxTextColourId, juce::Colours::black);
    return slider;
}
} // namespace

Logbook::Logbook (Settings& sessionToUse)
    : PeriodicWorker ("logbook", passPeriodMs), session (sessionToUse), journalRead (sessionToUse),
      statusImages (sessionToUse.imageIntake)
{
    using theme::place;
    place (*this, journalGroup, named ("new group", theme::makeGroup (utf8 (journalGroupTitle (0)))));
    place (*this, settingsGroup, named ("new group", theme::makeGroup (utf8 ("Настройки логирования"))));

    place (*this, readButton, makeButton ("Читать записи"));
    readButton->onClick = [this] { startRead(); };
    place (*this, clearButton, makeButton ("Очистить журнал"));
    clearButton->onClick = [this] { clearJournal(); };

    place (*this, intervalLabel, makeLabel ("Интервал записи, сек:", juce::Justification::centred));
    place (*this, thresholdLabel, makeLabel ("Порог изменения массы, кг:", juce::Justification::centred));

    place (*this, applyButton, makeButton ("Установить"));
    applyButton->onClick = [this] { sendToDevice (SetJournalSettings, 0); };

    place (*this, progressSlider, makeProgressBar());

    place (*this, fromLabel, makeLabel ("c", juce::Justification::topRight));
    place (*this, toLabel, makeLabel ("по", juce::Justification::topRight));

    place (*this, thresholdSlider, makeValueSlider (0.1, 5.0, 0.1, "Порог изменения массы", "0,5"));
    place (*this, intervalSlider, makeValueSlider (1.0, 86400.0, 1.0, "Интервал записи", "900"));
    place (*this, fromSlider, makeValueSlider (1.0, 84.0, 1.0, "Первая запись", "1"));
    place (*this, toSlider, makeValueSlider (1.0, 84.0, 1.0, "Последняя запись", "1"));
    for (auto* rangeSlider : { fromSlider.get(), toSlider.get() })
        theme::paintBarWhite (*rangeSlider);
    // The range never runs backwards: a bound moved past the other one follows it.
    fromSlider->onValueChange = [this] {
        if (fromSlider->getValue() > toSlider->getValue())
            fromSlider->setValue (toSlider->getValue(), juce::sendNotificationAsync);
    };
    toSlider->onValueChange = [this] {
        if (toSlider->getValue() < fromSlider->getValue())
            toSlider->setValue (fromSlider->getValue(), juce::sendNotificationAsync);
    };

    // The additions come after the page's own widgets, below the journal group.
    place (*this, newRecordsButton, makeButton ("Только новые"));
    newRecordsButton->onClick = [this] { readNewRecords(); };
    place (*this, stopButton, makeButton ("Остановить"));
    stopButton->onClick = [this] { showRead (journalRead.stop()); };
    place (*this, progressLabel, makeLabel ("", juce::Justification::centredLeft));
    newRecordsButton->setEnabled (false);
    stopButton->setEnabled (false);

    setSize (655, 540);

    thresholdSlider->setValue (0.1, juce::dontSendNotification);
    intervalSlider->setValue (900.0, juce::dontSendNotification);

    startThread (juce::Thread::Priority::background);
}

juce::String Logbook::whatClosingLoses() const
{
    // A read whose end is decided loses nothing: its file is finished whatever comes.
    return journalRead.reading() && ! journalRead.ending() ? utf8 ("Идёт чтение журнала: оно будет прервано.") : juce::String();
}

Logbook::~Logbook()
{
    // The thread goes first: after this nothing but the message thread touches
    // the widgets or the read, so they can be released in any order.
    stopThread (-1);
}

void Logbook::paint (juce::Graphics& g)
{
    g.fillAll (theme::pageBackground);
}

void Logbook::resized()
{
    journalGroup->setBounds (0, 168, 712, 112);
    settingsGroup->setBounds (0, 0, 713, 152);
    readButton->setBounds (18, 201, 128, 24);
    clearButton->setBounds (512, 192, 192, 72);
    intervalLabel->setBounds (8, 88, 616, 24);
    thresholdLabel->setBounds (8, 16, 616, 24);
    applyButton->setBounds (625, 40, 80, 96);
    progressSlider->setBounds (19, 232, 399, 24);
    fromLabel->setBounds (152, 204, 16, 24);
    toLabel->setBounds (294, 204, 24, 24);
    thresholdSlider->setBounds (8, 40, 616, 24);
    intervalSlider->setBounds (8, 112, 616, 24);
    fromSlider->setBounds (176, 200, 90, 24);
    toSlider->setBounds (328, 200, 90, 24);
    newRecordsButton->setBounds (18, 290, 128, 24);
    stopButton->setBounds (152, 290, 128, 24);
    progressLabel->setBounds (288, 290, 416, 24);
}

// ---------------------------------------------------------------------------
// The page's thread

void Logbook::runPass()
{
    showRead (journalRead.step());
    takeConfigurationImages();
}

// A pass has work while a read is going on (also while its writer finishes the
// file: a pass tells the end) and when a status image waits. Between reads the
// thread rests until the dispatcher routes an image (statusImageRouted).
int Logbook::msUntilWork()
{
    return journalRead.reading() || statusImages.hasNew() ? 0 : restUntilWoken;
}

void Logbook::journalRecordRouted()
{
    showRead (journalRead.step());
}

void Logbook::showRead (const JournalRead::News& news)
{
    if (news.progressMoved)
        progressSlider->setValue (journalRead.progressPercent(), juce::dontSendNotification);
    progressLabel->setText (journalRead.progressText (zet::steadyMilliseconds()), juce::dontSendNotification);
    stopButton->setEnabled (journalRead.reading() && ! journalRead.ending());
    auto statusText = news.statusText;
    if (statusText.isNotEmpty() && ! journalRead.reading())
        rememberWhereTheReadEnded (statusText);
    if (statusText.isNotEmpty())
        showOnStatusBar (statusText);
    if (news.journalBegunAgain)
        offerWholeJournal();
}

void Logbook::takeConfigurationImages()
{
    // The newest valid image shows; the intake counts a corrupt one.
    const auto news = statusImages.takeNew();
    if (news.newValid != nullptr)
    {
        const configuration_t& image = *news.newValid;
        const auto journal = journalSettingsOf (image);
        recordCount = journal.recordCount;
        showRead (journalRead.checkRecordCount (recordCount));
        intervalLabel->setText (utf8 (intervalLabelText (journal.interval)), juce::dontSendNotification);
        thresholdLabel->setText (utf8 (thresholdLabelText (journal.massThreshold)), juce::dontSendNotification);
        journalGroup->setText (utf8 (journalGroupTitle (recordCount)));

        readButton->setEnabled (recordCount != 0);
        newRecordsButton->setEnabled (recordCount != 0);
        if (recordCount == 1)
        {
            // A slider cannot have a range of one value: both stay at record 1 instead.
            for (auto* rangeSlider : { fromSlider.get(), toSlider.get() })
            {
                rangeSlider->setValue (1.0, juce::dontSendNotification);
                rangeSlider->setEnabled (false);
            }
        }
        else if (recordCount > 1)
        {
            for (auto* rangeSlider : { fromSlider.get(), toSlider.get() })
            {
                rangeSlider->setRange (1.0, recordCount, 1.0);
                rangeSlider->setEnabled (true);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The message thread's side

void Logbook::startRead()
{
    const auto from = static_cast<uint32_t> (fromSlider->getValue());
    const auto to = static_cast<uint32_t> (toSlider->getValue());
    readTerminal = terminalNow();
    beginRead (journalRead.start (from, to, zet::userFilesFolder()));
}

void Logbook::beginRead (const JournalRead::News& news)
{
    showRead (news);
    if (news.started)
        requestWork(); // a resting thread counts the silence from now on
}

void Logbook::readNewRecords()
{
    const auto terminal = terminalNow();
    const auto plan = planNewRecords (marks.find (terminal), recordCount);
    const auto text = newRecordsText (plan);
    if (text.isNotEmpty())
        showOnStatusBar (text);
    switch (plan.step)
    {
        case NewRecordsPlan::Step::readAll:
            readWholeJournal();
            break;
        case NewRecordsPlan::Step::readAfter:
            readTerminal = terminal;
            beginRead (journalRead.startAfter (plan.known, plan.to, zet::userFilesFolder()));
            break;
        case NewRecordsPlan::Step::begunAgain:
            offerWholeJournal();
            break;
        case NewRecordsPlan::Step::nothingNew:
            break;
    }
}

void Logbook::readWholeJournal()
{
    if (recordCount == 0)
        return;
    readTerminal = terminalNow();
    beginRead (journalRead.start (1, recordCount, zet::userFilesFolder()));
}

void Logbook::offerWholeJournal()
{
    if (recordCount != 0 && Alert (utf8 ("Журнал начат заново"), readWholeJournalQuestion()))
        readWholeJournal();
}

// A read that stored records leaves its terminal's mark for "Только новые"; a
// mark that cannot be kept is said after the read's own text.
void Logbook::rememberWhereTheReadEnded (juce::String& statusText)
{
    statusText << ::rememberWhereTheReadEnded (marks, readTerminal, journalRead);
}

TerminalIdentity Logbook::terminalNow()
{
    const auto image = session.lastValidImage();
    return { image ? terminalVersionText (*image) : std::string(), session.chosenPortAdapter() };
}

void Logbook::clearJournal()
{
    if (Alert (utf8 ("Операция очистки журнала"), utf8 ("Внимание! Все данные будут стерты!")))
        sendToDevice (ClearJournal, 0);
}

bool Logbook::sendToDevice (packetType type, uint16_t value)
{
    JournalSettingsBody settings;
    if (type == SetJournalSettings)
        settings = { intervalSecondsFromSlider (intervalSlider->getValue()),
                     thresholdGramsFromSlider (thresholdSlider->getValue()) };
    const auto block = journalCommandBlock (type, value, settings);
    return session.sendControl (type, block.data(), static_cast<uint16_t> (block.size()));
}
