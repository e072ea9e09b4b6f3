#include "pages/Logbook.h"

#include "app/Dialogs.h"
#include "app/LogBar.h"
#include "app/PageRegistry.h"
#include "core/Utf8.h"
#include "link/Setting.h"
#include "journal/JournalText.h"
#include "pages/NumberBoxes.h"
#include "platform/FilesFolder.h"
#include "wire/CommandBlock.h"
#include "wire/ImageFields.h"

static ProgComponentType<Logbook> monitor (juce::String::fromUTF8 ("2 Журнал"));

using zet::utf8;

Logbook::Logbook (Settings& sessionToUse)
    : PeriodicWorker ("logbook", passPeriodMs), session (sessionToUse), journalRead (sessionToUse),
      statusImages (sessionToUse.imageIntake)
{
    journalGroup = std::make_unique<juce::GroupComponent> ("new group", utf8 (journalGroupTitle (0)));
    journalGroup->setColour (juce::GroupComponent::textColourId, juce::Colours::white);
    addAndMakeVisible (journalGroup.get());

    settingsGroup = std::make_unique<juce::GroupComponent> ("new group", juce::String::fromUTF8 ("Настройки логирования"));
    settingsGroup->setColour (juce::GroupComponent::textColourId, juce::Colours::white);
    addAndMakeVisible (settingsGroup.get());

    readButton = std::make_unique<juce::TextButton> ("new button");
    readButton->setButtonText (juce::String::fromUTF8 ("Читать записи"));
    readButton->addListener (this);
    addAndMakeVisible (readButton.get());

    clearButton = std::make_unique<juce::TextButton> ("new button");
    clearButton->setButtonText (juce::String::fromUTF8 ("Очистить журнал"));
    clearButton->addListener (this);
    addAndMakeVisible (clearButton.get());

    intervalLabel = makeLabel ("Интервал записи, сек:", juce::Justification::centred);
    thresholdLabel = makeLabel ("Порог изменения массы, кг:", juce::Justification::centred);

    applyButton = std::make_unique<juce::TextButton> ("new button");
    applyButton->setButtonText (juce::String::fromUTF8 ("Установить"));
    applyButton->addListener (this);
    addAndMakeVisible (applyButton.get());

    progressSlider = makeSlider (0.0, 100.0, 1.0, false);

    fromLabel = makeLabel ("c", juce::Justification::topRight);
    toLabel = makeLabel ("по", juce::Justification::topRight);

    thresholdSlider = makeSlider (0.1, 5.0, 0.1, true);
    intervalSlider = makeSlider (1.0, 86400.0, 1.0, true);
    readTypedNumbers (*thresholdSlider, utf8 ("Порог изменения массы"), "0,5");
    readTypedNumbers (*intervalSlider, utf8 ("Интервал записи"), "900");
    fromSlider = makeSlider (1.0, 84.0, 1.0, true);
    toSlider = makeSlider (1.0, 84.0, 1.0, true);
    for (auto* rangeSlider : { fromSlider.get(), toSlider.get() })
    {
        // The bar's filled part is drawn in the thumb colour.
        rangeSlider->setColour (juce::Slider::thumbColourId, juce::Colours::white);
        rangeSlider->setColour (juce::Slider::trackColourId, juce::Colours::white);
    }

    setSize (655, 540);

    thresholdSlider->setValue (0.1, juce::dontSendNotification);
    intervalSlider->setValue (900.0, juce::dontSendNotification);

    startThread (juce::Thread::Priority::background);
}

Logbook::~Logbook()
{
    // The thread goes first: after this nothing but the message thread touches
    // the widgets or the read, so they can be released in any order.
    stopThread (-1);
}

std::unique_ptr<juce::Label> Logbook::makeLabel (const char* utf8Text, juce::Justification justification)
{
    auto label = std::make_unique<juce::Label> ("new label", juce::String::fromUTF8 (utf8Text));
    label->setFont (juce::Font (15.0f, juce::Font::plain));
    label->setJustificationType (justification);
    label->setEditable (false, false, false);
    label->setColour (juce::Label::textColourId, juce::Colours::white);
    label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (label.get());
    return label;
}

std::unique_ptr<juce::Slider> Logbook::makeSlider (double minimum, double maximum, double step, bool editable)
{
    auto slider = std::make_unique<juce::Slider> ("new slider");
    slider->setRange (minimum, maximum, step);
    slider->setSliderStyle (juce::Slider::LinearBar);
    slider->setTextBoxStyle (juce::Slider::TextBoxLeft, ! editable, 80, 20);
    if (editable)
    {
        // A bar slider's value box lies over the whole bar and has no background
        // of its own: the bar's background is the box's, the text box colour
        // only that of the editor while the value is typed.
        slider->setColour (juce::Slider::backgroundColourId, juce::Colours::white);
        slider->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::white);
        slider->setColour (juce::Slider::textBoxTextColourId, juce::Colours::black);
    }
    slider->addListener (this);
    addAndMakeVisible (slider.get());
    return slider;
}

void Logbook::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff4d4d4d));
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
}

// ---------------------------------------------------------------------------
// The page's thread

void Logbook::runPass()
{
    showRead (journalRead.step());
    takeConfigurationImages();
}

// A pass has work while a read is going on and when a status image waits.
// Between reads the thread rests until the dispatcher routes an image (statusImageRouted).
int Logbook::msUntilWork()
{
    return journalRead.reading() || statusImages.hasNew() ? 0 : restUntilWoken;
}

void Logbook::showRead (const JournalRead::News& news)
{
    if (news.progressMoved)
        progressSlider->setValue (journalRead.progressPercent(), juce::dontSendNotification);
    if (news.statusText.isNotEmpty())
        LogBar::getInstance()->PrintLog (news.statusText);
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
        intervalLabel->setText (utf8 (intervalLabelText (journal.interval)), juce::dontSendNotification);
        thresholdLabel->setText (utf8 (thresholdLabelText (journal.massThreshold)), juce::dontSendNotification);
        journalGroup->setText (utf8 (journalGroupTitle (recordCount)));

        readButton->setEnabled (recordCount != 0);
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

void Logbook::buttonClicked (juce::Button* button)
{
    if (button == readButton.get())
        startRead();
    else if (button == clearButton.get())
        clearJournal();
    else if (button == applyButton.get())
        sendToDevice (SetJournalSettings, 0);
}

void Logbook::startRead()
{
    const auto from = static_cast<uint32_t> (fromSlider->getValue());
    const auto to = static_cast<uint32_t> (toSlider->getValue());
    const auto news = journalRead.start (from, to, zet::userFilesFolder());
    showRead (news);
    if (news.started)
        requestWork(); // a resting thread counts the silence from now on
}

void Logbook::clearJournal()
{
    if (Alert (juce::String::fromUTF8 ("Операция очистки журнала"),
               juce::String::fromUTF8 ("Внимание! Все данные будут стерты!")))
        sendToDevice (ClearJournal, 0);
}

void Logbook::sliderValueChanged (juce::Slider* slider)
{
    if (slider == fromSlider.get() && fromSlider->getValue() > toSlider->getValue())
        fromSlider->setValue (toSlider->getValue(), juce::sendNotificationAsync);
    else if (slider == toSlider.get() && toSlider->getValue() < fromSlider->getValue())
        toSlider->setValue (fromSlider->getValue(), juce::sendNotificationAsync);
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
