#include "pages/Control.h"

#include "app/Dialogs.h"
#include "app/LogBar.h"
#include "app/PageRegistry.h"
#include "app/Theme.h"
#include "config/ConfigFile.h"
#include "config/TableBackups.h"
#include "core/Utf8.h"
#include "journal/JournalText.h"
#include "link/Setting.h"
#include "models/TableChanges.h"
#include "models/TerminalWrites.h"
#include "pages/NumberBoxes.h"
#include "pages/TableDialog.h"
#include "serial/PortNames.h"
#include "wire/CommandBlock.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

static ProgComponentType<Control> SettingsComponent (juce::String::fromUTF8 ("1 Контроль"));

using zet::utf8;

namespace
{
const juce::Colour lampOn (0xff00ff00);
const juce::Colour lampOff (0xff005000);
constexpr int cellImageStroke = 2;
constexpr int platformCellRadioGroup = 111;

std::unique_ptr<juce::TextEditor> makeEditor (bool caretShown)
{
    auto editor = std::make_unique<juce::TextEditor>();
    editor->setMultiLine (false);
    editor->setReturnKeyStartsNewLine (false);
    editor->setReadOnly (false);
    editor->setScrollbarsShown (false);
    editor->setCaretVisible (caretShown);
    editor->setPopupMenuEnabled (false);
    editor->setText ({});
    return editor;
}

// Builds a toggle that only displays a state: it is disabled, so clicks do not reach it, and
// preparePlatformInfo sets it. Each caller passes a group number of its own, because two
// indicators in one group would switch each other off.
std::unique_ptr<juce::ToggleButton> makeIndicator (int radioGroup)
{
    auto toggle = std::make_unique<juce::ToggleButton>();
    toggle->setRadioGroupId (radioGroup);
    toggle->setEnabled (false);
    return toggle;
}

std::unique_ptr<juce::Slider> makeSlider (double minimum, double maximum, const char* field, const char* example)
{
    auto slider = makeSentValueBox (minimum, maximum, 0.1, utf8 (field), example);
    theme::paintBarWhite (*slider);
    return slider;
}

std::unique_ptr<juce::DrawablePath> makeCellImage (const juce::Path& path, juce::Colour fill, juce::Colour stroke)
{
    auto image = std::make_unique<juce::DrawablePath>();
    image->setPath (path);
    image->setFill (fill);
    image->setStrokeFill (stroke);
    image->setStrokeType (juce::PathStrokeType (static_cast<float> (cellImageStroke)));
    return image;
}
} // namespace

// ---------------------------------------------------------------------------

Control::CustomButton::CustomButton() : juce::DrawableButton ({}, juce::DrawableButton::ImageOnButtonBackground) {}

void Control::CustomButton::paint (juce::Graphics& g)
{
    juce::DrawableButton::paint (g);
    g.setColour (juce::Colours::black);
    g.setFont (theme::font (18.0f));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centredTop, true);
}

// Called for every cell in every cycle, so an unchanged kind returns at once. Otherwise setImages
// would copy both drawables and rebuild the button's picture each time, for 32 cells. The kind
// alone is compared, so the pictures behind a kind must not change after createCellImages.
void Control::CustomButton::showImages (CellImage kind, const juce::Drawable* normal, const juce::Drawable* over)
{
    if (shownKind == kind)
        return;
    shownKind = kind;
    setImages (normal, over);
}

// ---------------------------------------------------------------------------

Control::Kept::Kept (Settings& session) : model (session.isAdmin) {}

// Only the administrator can write the table: the operator's edits (the duty bit with
// the exchange off) are the page's alone and no reason to ask.
juce::String Control::Kept::whatClosingLoses() const
{
    return model.canEdit() && model.hasUnsentEdits() ? utf8 ("Таблица площадок изменена и не записана ни в ТМ, ни в файл.")
                                                     : juce::String();
}

Control::Control (Settings& sessionToUse) : Control (sessionToUse, std::make_shared<Kept> (sessionToUse)) {}

Control::Control (Workplace& workplace) : Control (workplace.session, workplace.keep<Kept>()) {}

Control::Control (Settings& sessionToUse, std::shared_ptr<Kept> keptState)
    : PeriodicWorker ("loop", cyclePeriodMs), session (sessionToUse), kept (std::move (keptState)), model (kept->model),
      statusImages (sessionToUse.imageIntake)
{
    model.setAdministrator (session.isAdmin); // a login while the page was away
    createWidgets();
    createCellImages();
    platformButtons.resize (platformCount);
    setSize (600, 410);

    if (const auto item = ControlModel::portItemIndexFor (session.comPortNumber))
        comPortBox->setSelectedItemIndex (*item, juce::dontSendNotification);

    for (auto* indicator : { zeroCalibrationToggle.get(), spanCalibrationToggle.get(), massDeviationToggle.get(), linkToggle.get(), dutyToggle.get() })
        indicator->setEnabled (false);

    createPlatformButtons();
    preparePlatformWidgets();
    applyAccessRules();
    showTableState();
    startThread (juce::Thread::Priority::background);
}

// The -1 makes JUCE wait without a limit; with a finite time-out it would kill a thread that is
// late, possibly in the middle of a cycle.
Control::~Control()
{
    // The thread's lock attempt gives up once it is asked to exit, so no cycle
    // runs while the widgets below are released.
    stopThread (-1);
}

void Control::createWidgets()
{
    using B = ControlModel::Button;
    using theme::makeGroup;
    using theme::makeLabel;
    using theme::place;
    const auto addButton = [this] (auto& slot, auto button, B modelButton) {
        place (*this, slot, std::move (button));
        slot->onClick = [this, modelButton] { clicked (modelButton); };
    };
    const auto textButton = [] (const char* text) { return theme::makeButton (utf8 (text)); };
    const auto plainLabel = [] (const char* text, juce::Justification justification = juce::Justification::centredLeft) {
        return makeLabel (utf8 (text), theme::font (15.0f), justification);
    };
    const auto dataLabel = [] (const juce::String& text) { return makeLabel (text, theme::monoFont (15.0f)); };

    place (*this, stateGroup, makeGroup (utf8 ("Состояние")));
    place (*this, platformDataGroup, makeGroup (utf8 ("Данные по площадке (версия 0.0)")));
    place (*this, platformsGroup, makeGroup (utf8 ("Весовые площадки")));
    place (*this, connectionGroup, makeGroup (utf8 ("Настройки соединения")));

    place (*this, comPortBox, std::make_unique<juce::ComboBox>());
    comPortBox->setEditableText (false);
    comPortBox->setJustificationType (juce::Justification::centredLeft);
    comPortBox->setTextWhenNothingSelected ({});
    comPortBox->setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
    for (const int number : xserial::portChoicesOnThisSystem())
        comPortBox->addItem (juce::translate ("COM" + juce::String (number)), number);
    comPortBox->onChange = [this] {
        requestWork();
        session.choosePort (ControlModel::portNumberOfItem (comPortBox->getSelectedId()));
    };

    place (*this, comPortLabel, plainLabel ("Выберите COM", juce::Justification::centredRight));
    place (*this, terminalTimeGroup, makeGroup (utf8 ("Время терминала микропроцессорного")));
    place (*this, terminalTimeEditor, makeEditor (false));
    addButton (syncTimeButton, textButton ("Синхронизировать"), B::syncTime);
    place (*this, canIdLabel, dataLabel (juce::translate (utf8 ("CAN ID                   :"))));
    place (*this, numberLabel, dataLabel (utf8 ("№                        :")));
    place (*this, currentMassLabel, dataLabel (utf8 ("Текущая масса,         кг:")));
    place (*this, controlMassLabel, dataLabel (utf8 ("Контрольная масса,     кг:")));
    place (*this, allowedDeviationLabel, dataLabel (utf8 ("Допустимое отклонение, кг:")));
    place (*this, currentDeviationLabel, dataLabel (utf8 ("Текущее отклонение,    кг:")));
    place (*this, temperatureLabel, dataLabel (utf8 ("Температура,           ºC:")));
    addButton (pollCanButton, textButton ("Опрос CAN"), B::pollCan);
    addButton (setControlMassButton, textButton ("Установить"), B::setControlMass);
    addButton (setAllowedDeviationButton, textButton ("Установить"), B::setAllowedDeviation);
    place (*this, zeroCalibrationToggle, makeIndicator (10));
    place (*this, spanCalibrationToggle, makeIndicator (11));
    place (*this, massDeviationToggle, makeIndicator (12));
    place (*this, linkToggle, makeIndicator (13));
    place (*this, dutyToggle, makeIndicator (14));
    place (*this, dutyLabel, plainLabel ("Дежурный режим"));
    place (*this, massDeviationLabel, plainLabel ("Отклонение массы"));
    place (*this, linkLabel, plainLabel ("Наличие связи"));
    place (*this, zeroCalibrationLabel, plainLabel ("Калибровка нуля"));
    place (*this, spanCalibrationLabel, plainLabel ("Калибровка диапазона"));
    addButton (dutyButton, textButton ("Поставить на дежурство"), B::duty);
    place (*this, calibrationGroup, makeGroup (utf8 ("Калибровка")));
    addButton (calibrateZeroButton, textButton ("Калибровать нуль"), B::calibrateZero);
    addButton (calibrateSpanButton, textButton ("Калибровать диапазон"), B::calibrateSpan);
    place (*this, calibrationMassEditor, makeEditor (true));
    place (*this, calibrationMassLabel, plainLabel ("Введите массу груза, кг:", juce::Justification::topRight));
    place (*this, terminalVersionGroup, makeGroup (utf8 ("Версия ПО терминала микропроцессорного")));
    place (*this, legendGroup, makeGroup (utf8 ("Условные обозначения состояния ВП")));
    place (*this, terminalVersionLabel, dataLabel ({}));
    addButton (writeToTerminalButton, textButton ("Записать в ТМ"), B::writeToTerminal);
    writeToTerminalButton->setExplicitFocusOrder (2);
    addButton (writeToFileButton, textButton ("Записать в файл"), B::writeToFile);
    writeToFileButton->setExplicitFocusOrder (2);
    addButton (readFromFileButton, textButton ("Прочитать из файла"), B::readFromFile);
    readFromFileButton->setExplicitFocusOrder (2);
    addButton (searchPlatformsButton, textButton ("Поиск ВП"), B::searchPlatforms);
    place (*this, canIdEditor, makeEditor (true));
    addButton (setCanIdButton, textButton ("Установить"), B::setCanId);
    addButton (exchangeToggle, std::make_unique<juce::ToggleButton>(), B::exchange);
    place (*this, exchangeLabel, plainLabel ("Обмен с ТМ"));
    addButton (eraseSettingsButton, textButton ("Стереть настройки"), B::eraseSettings);
    eraseSettingsButton->setExplicitFocusOrder (2);
    addButton (eraseCellButton, textButton ("Стереть ячейку"), B::eraseCell);
    // Slider values take effect only through their "Установить" buttons.
    place (*this, controlMassSlider, makeSlider (-500.0, 500.0, "Контрольная масса", "12,5"));
    place (*this, allowedDeviationSlider, makeSlider (0.1, 500.0, "Допустимое отклонение", "0,5"));
    place (*this, commandOutcomeLabel, makeLabel ({}, theme::font (11.0f), juce::Justification::topLeft));
    commandOutcomeLabel->setBorderSize ({});
    commandOutcomeLabel->setMinimumHorizontalScale (1.0f); // wrapped onto its lines, never squeezed
    place (*this, tableStateLabel, plainLabel ("", juce::Justification::topLeft));
    tableStateLabel->setFont (theme::font (12.0f));
    tableStateLabel->setMinimumHorizontalScale (0.8f);
    addButton (restoreBackupButton, textButton ("Восстановить…"), B::restoreBackup);
    restoreBackupButton->setExplicitFocusOrder (2);
    addButton (compareTablesButton, textButton ("Сравнить…"), B::compareTables);
    compareTablesButton->setExplicitFocusOrder (2);
}

// Builds each picture once; the cells receive copies through showImages and the legend in paint
// draws the same objects, so a colour changed here changes in both places.
void Control::createCellImages()
{
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 15.0f, 15.0f);

    juce::Path cross;
    cross.startNewSubPath (0.0f, 0.0f);
    cross.lineTo (15.0f, 15.0f);
    cross.closeSubPath();
    cross.startNewSubPath (0.0f, 15.0f);
    cross.lineTo (15.0f, 0.0f);
    cross.closeSubPath();

    juce::Path dash;
    dash.startNewSubPath (0.0f, 7.5f);
    dash.lineTo (7.5f, 7.5f);
    dash.closeSubPath();

    namespace C = juce::Colours;
    deviationImage = makeCellImage (square, C::red, C::black);
    deviationHoverImage = makeCellImage (square, C::tomato, C::black);
    normalImage = makeCellImage (square, C::green, C::black);
    normalHoverImage = makeCellImage (square, C::lightgreen, C::black);
    noLinkImage = makeCellImage (cross, C::red, C::red);
    noLinkHoverImage = makeCellImage (cross, C::tomato, C::tomato);
    offDutyImage = makeCellImage (dash, C::red, C::grey);
    offDutyHoverImage = makeCellImage (dash, C::tomato, C::lightgrey);
    offlineImage = makeCellImage (cross, C::red, C::grey);
    offlineHoverImage = makeCellImage (cross, C::tomato, C::lightgrey);
    // Stays without a path and draws nothing. An empty cell still needs it, because setImages
    // requires a normal picture.
    noImage = std::make_unique<juce::DrawablePath>();
}

void Control::createPlatformButtons()
{
    for (std::size_t column = 0; column < 8; ++column)
    {
        for (std::size_t index = column; index < platformCount; index += 8)
        {
            auto cell = std::make_unique<CustomButton>();
            cell->setClickingTogglesState (true);
            cell->setRadioGroupId (platformCellRadioGroup);
            cell->setColour (juce::DrawableButton::backgroundColourId, juce::Colours::white);
            cell->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0xffffff00));
            cell->onClick = [this, index] {
                requestWork(); // the next cycle shows the new choice
                model.select (static_cast<uint8_t> (index));
                showValueFields(); // at once: a "Установить" that follows sends what this shows
            };
            const int row = static_cast<int> (index / 8);
            cell->setBounds (6 + 50 * static_cast<int> (column), 14 + 60 * row, 50, 60);
            addAndMakeVisible (cell.get());
            platformButtons[index] = std::move (cell);
        }
    }
}

// ---------------------------------------------------------------------------

void Control::paint (juce::Graphics& g)
{
    g.fillAll (theme::pageBackground);

    g.setColour (model.lampLit() ? lampOn : lampOff);
    g.fillRoundedRectangle (juce::Rectangle<int> (lampX, lampY, lampSize, lampSize).toFloat(), 2.0f);

    normalImage->drawAt (g, 426.0f, 174.0f, 1.0f);
    deviationImage->drawAt (g, 426.0f, 194.0f, 1.0f);
    noLinkImage->drawAt (g, 426.0f, 214.0f, 1.0f);
    offDutyHoverImage->drawAt (g, 429.0f, 234.0f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font());
    const char* const legend[] = { " - масса в норме ", " - недопустимое отклонение массы", " - нет связи с ВП", " - ВП не на дежурстве" };
    int y = 170;
    for (const char* text : legend)
    {
        g.drawText (utf8 (text), 445, y, 250, 20, juce::Justification::centredLeft, true);
        y += 20;
    }
}

void Control::resized()
{
    stateGroup->setBounds (3, 464, 530, 52);
    platformDataGroup->setBounds (0, 263, 536, 305);
    platformsGroup->setBounds (0, 0, 412, 260);
    connectionGroup->setBounds (410, 0, 304, 45);
    comPortBox->setBounds (530, 14, 72, 24);
    comPortLabel->setBounds (418, 14, 110, 24);
    terminalTimeGroup->setBounds (410, 44, 304, 64);
    terminalTimeEditor->setBounds (426, 68, 166, 24);
    syncTimeButton->setBounds (595, 68, 112, 24);
    canIdLabel->setBounds (8, 280, 352, 24);
    numberLabel->setBounds (8, 307, 320, 24);
    currentMassLabel->setBounds (8, 334, 320, 24);
    controlMassLabel->setBounds (8, 361, 320, 24);
    allowedDeviationLabel->setBounds (8, 388, 320, 24);
    currentDeviationLabel->setBounds (8, 415, 320, 24);
    temperatureLabel->setBounds (8, 442, 320, 24);
    pollCanButton->setBounds (548, 323, 148, 24);
    setControlMassButton->setBounds (448, 361, 80, 24);
    setAllowedDeviationButton->setBounds (448, 387, 80, 24);
    zeroCalibrationToggle->setBounds (344, 472, 24, 24);
    spanCalibrationToggle->setBounds (344, 488, 24, 24);
    massDeviationToggle->setBounds (184, 472, 24, 24);
    linkToggle->setBounds (184, 488, 24, 24);
    dutyToggle->setBounds (8, 481, 32, 24);
    dutyLabel->setBounds (29, 480, 152, 24);
    massDeviationLabel->setBounds (200, 472, 144, 24);
    linkLabel->setBounds (200, 488, 144, 24);
    zeroCalibrationLabel->setBounds (360, 472, 152, 24);
    spanCalibrationLabel->setBounds (360, 488, 152, 24);
    dutyButton->setBounds (328, 443, 199, 28);
    calibrationGroup->setBounds (3, 513, 530, 52);
    calibrateZeroButton->setBounds (19, 532, 109, 24);
    calibrateSpanButton->setBounds (403, 531, 120, 24);
    calibrationMassEditor->setBounds (323, 531, 72, 24);
    calibrationMassLabel->setBounds (163, 534, 152, 24);
    terminalVersionGroup->setBounds (410, 107, 304, 45);
    legendGroup->setBounds (410, 152, 304, 108);
    terminalVersionLabel->setBounds (416, 122, 288, 24);
    writeToTerminalButton->setBounds (549, 390, 148, 24);
    writeToFileButton->setBounds (549, 458, 148, 24);
    readFromFileButton->setBounds (548, 431, 148, 24);
    searchPlatformsButton->setBounds (328, 412, 199, 30);
    canIdEditor->setBounds (369, 280, 72, 24);
    setCanIdButton->setBounds (449, 280, 80, 25);
    exchangeToggle->setBounds (564, 272, 16, 24);
    exchangeLabel->setBounds (580, 272, 120, 24);
    eraseSettingsButton->setBounds (549, 485, 148, 24);
    eraseCellButton->setBounds (368, 305, 160, 24);
    controlMassSlider->setBounds (368, 360, 72, 24);
    allowedDeviationSlider->setBounds (368, 386, 72, 24);
    tableStateLabel->setBounds (542, 538, 172, 29);
    // The table's buttons of the right column: restoring above "Записать в ТМ",
    // comparing below "Стереть настройки".
    restoreBackupButton->setBounds (549, 357, 148, 24);
    compareTablesButton->setBounds (549, 512, 148, 24);
    commandOutcomeLabel->setBounds (540, 297, 174, 25);
}

// ---------------------------------------------------------------------------
// The page thread

void Control::runCycle()
{
    const bool lampWasLit = model.lampLit();
    if (model.startCycle (session.checkDevice()))
        session.createCOMConnection();

    takeStatusImages();
    showTableState();
    showCommandOutcome();

    preparePlatformWidgets();
    preparePlatformInfo();
    // The cells and the data block repaint themselves where their content changed;
    // of the page's own painting only the lamp follows the images.
    if (model.lampLit() != lampWasLit)
        repaint (lampX, lampY, lampSize, lampSize);
}

void Control::periodicWork()
{
    runCycle();
    portOpenAtLastCycle = session.portSeenOpen();
    lampLitAtLastCycle = model.lampLit();
}

// A cycle has work while a port is open (it counts the silence, may re-create the
// connection and follows the lamp), once more after it closed, while the lamp is
// lit (a closed port puts it out), when a status image waits, when the history
// kept or decided a command since the outcome line was drawn, and after a click or
// a choice (requestWork); with no port open and nothing new it would change nothing.
int Control::msUntilWork()
{
    const bool due = session.portSeenOpen() || portOpenAtLastCycle || lampLitAtLastCycle || statusImages.hasNew()
                  || session.latestCommand.sequence() != commandOutcomeShown;
    return due ? 0 : cyclePeriodMs;
}

void Control::takeStatusImages()
{
    // The intake counts a corrupt image, and the images behind it wait for the next cycle.
    const auto news = statusImages.takeNew();
    model.imagesReceived (news.images);
    if (news.newValid != nullptr)
    {
        const configuration_t& image = *news.newValid;
        model.takeImage (image);
        terminalTimeEditor->setText (terminalClockText (clockOf (image)), juce::dontSendNotification);
        terminalVersionLabel->setText (terminalVersionString (image), juce::dontSendNotification);
    }
}

const juce::Drawable* Control::normalImageFor (CellImage image) const
{
    switch (image)
    {
        case CellImage::offDuty: return offDutyImage.get();
        case CellImage::noLink: return noLinkImage.get();
        case CellImage::deviation: return deviationImage.get();
        case CellImage::normal: return normalImage.get();
        case CellImage::offline: return offlineImage.get();
        case CellImage::empty: break;
    }
    return noImage.get();
}

const juce::Drawable* Control::hoverImageFor (CellImage image) const
{
    switch (image)
    {
        case CellImage::offDuty: return offDutyHoverImage.get();
        case CellImage::noLink: return noLinkHoverImage.get();
        case CellImage::deviation: return deviationHoverImage.get();
        case CellImage::normal: return normalHoverImage.get();
        case CellImage::offline: return offlineHoverImage.get();
        case CellImage::empty: break;
    }
    return nullptr;
}

void Control::preparePlatformWidgets()
{
    const bool portOpen = session.checkDevice();
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        const CellImage image = model.cellImage (i, portOpen);
        auto& cell = *platformButtons[i];
        cell.setButtonText (model.cellCaption (i));
        cell.showImages (image, normalImageFor (image), hoverImageFor (image));
    }
    platformButtons[model.selected()]->setToggleState (true, juce::sendNotification);
}

void Control::preparePlatformInfo()
{
    const bool portOpen = session.checkDevice();
    const auto texts = model.selectedTexts (portOpen);
    platformDataGroup->setText (texts.caption);
    canIdLabel->setText (texts.canId, juce::dontSendNotification);
    numberLabel->setText (texts.number, juce::dontSendNotification);
    currentMassLabel->setText (texts.currentMass, juce::dontSendNotification);
    controlMassLabel->setText (texts.controlMass, juce::dontSendNotification);
    allowedDeviationLabel->setText (texts.allowedDeviation, juce::dontSendNotification);
    currentDeviationLabel->setText (texts.currentDeviation, juce::dontSendNotification);
    temperatureLabel->setText (texts.temperature, juce::dontSendNotification);

    const auto states = model.selectedIndicators (portOpen);
    dutyToggle->setToggleState (states.duty, juce::dontSendNotification);
    massDeviationToggle->setToggleState (states.massDeviation, juce::dontSendNotification);
    linkToggle->setToggleState (states.link, juce::dontSendNotification);
    zeroCalibrationToggle->setToggleState (states.zeroCalibration, juce::dontSendNotification);
    spanCalibrationToggle->setToggleState (states.spanCalibration, juce::dontSendNotification);

    setOnlineButtons (portOpen);
    dutyButton->setButtonText (texts.dutyButton);
    showValueFields();
}

void Control::showValueFields()
{
    const auto values = model.valueFieldsToShow();
    if (values.controlMassKilograms)
        controlMassSlider->setValue (*values.controlMassKilograms, juce::dontSendNotification);
    if (values.allowedDeviationKilograms)
        allowedDeviationSlider->setValue (*values.allowedDeviationKilograms, juce::dontSendNotification);
}

void Control::showCommandOutcome()
{
    if (session.latestCommand.sequence() == commandOutcomeShown)
        return;
    const auto latest = session.latestCommand.latest();
    commandOutcomeShown = latest.sequence;
    // In the outcome's own colour, as the history page and the report show it.
    const auto outcome = latest.entry.completion ? latest.entry.completion->outcome : history::Outcome::pending;
    commandOutcomeLabel->setColour (juce::Label::textColourId, theme::outcomeColour (outcome));
    commandOutcomeLabel->setText (commandOutcomeText (latest.entry), juce::dontSendNotification);
}

bool Control::isOnline()
{
    return model.isOnline (session.checkDevice());
}

void Control::setOnlineButtons (bool portOpen)
{
    for (auto* button : { searchPlatformsButton.get(), calibrateZeroButton.get(), calibrateSpanButton.get(), syncTimeButton.get(), pollCanButton.get() })
        button->setEnabled (model.canSend (portOpen));
}

// ---------------------------------------------------------------------------
// Commands

ControlModel::Fields Control::fields() const
{
    ControlModel::Fields f;
    f.controlMassKilograms = controlMassSlider->getValue();
    f.allowedDeviationKilograms = allowedDeviationSlider->getValue();
    f.referenceMassText = calibrationMassEditor->getText();
    f.canIdText = canIdEditor->getText();
    return f;
}

void Control::clicked (ControlModel::Button button)
{
    requestWork(); // the next cycle shows what the click changed
    carryOut (button, model.click (button, fields()));
}

void Control::carryOut (ControlModel::Button button, const ControlModel::ClickOutcome& outcome)
{
    const bool allSent = sendCommands (session, outcome) == static_cast<int> (outcome.commands.size());

    if (outcome.file == ControlModel::FileWork::save)
    {
        model.copyTableTo (session.config);
        if (session.saveSettings())
            model.tableSavedOrLoaded (session.settingsFile.getFileName());
    }
    else if (outcome.file == ControlModel::FileWork::load)
    {
        // A cancelled dialog or a refused file leaves the operator's table as it was.
        if (session.loadSettings())
        {
            model.copyTableFrom (session.config);
            model.tableSavedOrLoaded (session.settingsFile.getFileName());
        }
    }
    else if (outcome.file == ControlModel::FileWork::restore)
        restoreFromBackup();
    else if (outcome.file == ControlModel::FileWork::compare)
        showTableComparison();

    if (outcome.ask == ControlModel::Question::switchExchangeOn)
    {
        if (Alert (utf8 ("Включить обмен с ТМ."), utf8 ("Все введенные данные будут обновлены данными с ТМ!")))
            model.confirm (outcome.ask);
    }
    else if (outcome.ask == ControlModel::Question::eraseSettings)
    {
        if (Alert (utf8 ("Удаление настроек."), utf8 ("Все введенные данные будут стерты!")))
            model.confirm (outcome.ask);
    }
    else if (outcome.ask == ControlModel::Question::writeTable)
        writeTableAfterReview();

    if (outcome.ask == ControlModel::Question::calibrateZero || outcome.ask == ControlModel::Question::calibrateSpan)
        askToCalibrate (outcome);

    if (! allSent && outcome.notSentMessage.isNotEmpty())
        showOnStatusBar (outcome.notSentMessage);
    else if (outcome.statusMessage.isNotEmpty())
        showOnStatusBar (outcome.statusMessage);

    if (button == ControlModel::Button::exchange)
        exchangeToggle->setToggleState (model.exchangeOn(), juce::dontSendNotification);
    showTableState();
    showValueFields();
}

void Control::askToCalibrate (const ControlModel::ClickOutcome& outcome)
{
    const auto& question = outcome.question;
    if (! confirmCommand (question.title, question.text, question.warning, question.confirmButton))
        return;
    model.confirm (outcome.ask);
    for (const auto& command : outcome.commandsOnYes)
        sendCommand (session, command);
}

void Control::modeChanged()
{
    model.setAdministrator (session.isAdmin);
    applyAccessRules();
    requestWork(); // the next cycle enables the commands that need the terminal
}

void Control::showTableState()
{
    juce::StringArray lines;
    if (model.fileName().isNotEmpty())
        lines.add (utf8 ("Файл: ") + model.fileName());
    if (model.hasUnsentEdits())
        lines.add (utf8 ("Изменения не записаны"));
    tableStateLabel->setText (lines.joinIntoString ("\n"), juce::dontSendNotification);
}

// The administrator's buttons work for him alone ("Сравнить…" only reads: the
// operator has it too); the exchange starts as the model says.
void Control::applyAccessRules()
{
    for (auto* button : { setCanIdButton.get(), setControlMassButton.get(), setAllowedDeviationButton.get(),
                          searchPlatformsButton.get(), calibrateZeroButton.get(), calibrateSpanButton.get(),
                          syncTimeButton.get(), pollCanButton.get(), writeToTerminalButton.get(),
                          readFromFileButton.get(), writeToFileButton.get(), eraseSettingsButton.get(),
                          eraseCellButton.get(), restoreBackupButton.get() })
        button->setEnabled (model.canEdit());
    exchangeToggle->setToggleState (model.exchangeOn(), juce::dontSendNotification);
}

// ---------------------------------------------------------------------------
// The table's write, its backups and its comparison

void Control::writeTableAfterReview()
{
    const auto changes = changesOfTableWrite (session, model.table().data());
    if (! TableDialog::run (changesView (changes)))
    {
        showOnStatusBar (utf8 ("Запись в ТМ отменена: ничего не отправлено"));
        return;
    }
    // Images came while the dialog was open: the backup keeps the newest table.
    const auto backup = backUpBeforeTableWrite (session);
    if (! backup.mayWrite)
    {
        showOnStatusBar (backup.text);
        return;
    }
    const auto outcome = model.confirm (ControlModel::Question::writeTable);
    const int written = sendCommands (session, outcome);
    if (written == static_cast<int> (outcome.commands.size()))
        model.tableWritten();
    showOnStatusBar (tableWrittenText (changes, written, backup.text));
    showTableState();
}

void Control::restoreFromBackup()
{
    const auto folder = configfile::defaultBackupFolder();
    const auto backups = configfile::listBackups (folder);
    const auto chosen = TableDialog::run (backupsView (backups, utf8 (folder)));
    if (! chosen || *chosen < 0 || static_cast<std::size_t> (*chosen) >= backups.size())
        return;
    const auto& backup = backups[static_cast<std::size_t> (*chosen)];
    configfile::LoadedConfiguration loaded;
    juce::String error;
    if (! configfile::loadConfigurationFile (juce::File (utf8 (backup.path)), loaded, error))
    {
        showOnStatusBar (error);
        return;
    }
    const bool exchangeWasOn = model.loadTable (loaded.records.data());
    exchangeToggle->setToggleState (model.exchangeOn(), juce::dontSendNotification);
    showOnStatusBar (restoredText (backup, exchangeWasOn));
}

void Control::showTableComparison()
{
    const auto file = askForFileToOpen (utf8 ("Выберите файл для сравнения..."), "*.wp");
    if (file == juce::File())
        return;
    configfile::LoadedConfiguration loaded;
    juce::String error;
    if (! configfile::loadConfigurationFile (file, loaded, error))
    {
        showOnStatusBar (error);
        return;
    }
    const auto& terminal = session.imageIntake.lastValid();
    TableDialog::run (comparisonView (model.table().data(), terminal ? terminal->platforms : nullptr, loaded.records.data(),
                                      file.getFullPathName()));
}
