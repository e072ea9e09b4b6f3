/*
 * Keeps the page's table and turns clicks, page cycles and received images into state changes and
 * values for the caller to act on. A click either takes effect at once or returns a question;
 * confirm then does what was held back, except for calibrations, whose commands already wait in
 * the click's outcome. The exchange flag decides whether an image replaces the table or is
 * ignored. A second, settled copy of the table is what hasUnsentEdits compares with, so it has to
 * be refreshed whenever the table has been written, saved, loaded or received.
 */
#include "models/ControlModel.h"

#include "core/DecimalText.h"
#include "core/Utf8.h"
#include "history/CommandRecorder.h"
#include "history/HistoryTexts.h"

#include <algorithm>
#include <iterator>

using zet::utf8;

namespace
{
juce::String kilogramsText (int32_t grams)
{
    return utf8 (history::kilogramsText (grams));
}
} // namespace

ControlModel::ControlModel (bool isAdministrator)
    : administrator (isAdministrator), platforms (platformCount), exchangeEnabled (! isAdministrator)
{
    for (std::size_t i = 0; i < platforms.size(); ++i)
        resetPlatformRecord (platforms[i], i);
    // Starting with equal copies makes hasUnsentEdits false until a setting changes.
    settledPlatforms = platforms;
}

void ControlModel::select (std::size_t index)
{
    // An index past the end is ignored and the old selection stays. The other methods index the
    // table with selectedPlatform unchecked and rely on this.
    if (index < platforms.size())
        selectedPlatform = index;
}

void ControlModel::copyTableTo (configuration_t& config) const
{
    // Nothing checks the size here: config.platforms must have room for the whole table.
    std::copy (platforms.begin(), platforms.end(), config.platforms);
}

void ControlModel::copyTableFrom (const configuration_t& config)
{
    const auto& held = config.platforms;
    // Records arrive with their own cell numbers, unlike in takeImage and loadTable, which
    // renumber them. The settled copy is not touched; tableSavedOrLoaded does that.
    std::copy (std::begin (held), std::end (held), platforms.begin());
}

// ---------------------------------------------------------------------------

CellImage ControlModel::cellImage (std::size_t index, bool portOpen) const
{
    return chooseCellImage (isOnline (portOpen), platforms[index]);
}

juce::String ControlModel::cellCaption (std::size_t index) const
{
    return cellText (platforms[index], index);
}

bool ControlModel::selectedIsLive (bool portOpen) const
{
    // The link bit keeps its value from the last image after the port closes, so it means
    // something only together with being online.
    return isOnline (portOpen) && (selectedRecord().state & linkPresent) != 0;
}

PlatformInfoTexts ControlModel::selectedTexts (bool portOpen) const
{
    return platformInfoTexts (selectedRecord(), selectedIsLive (portOpen));
}

IndicatorStates ControlModel::selectedIndicators (bool portOpen) const
{
    return indicatorStates (selectedRecord(), selectedIsLive (portOpen));
}

// ---------------------------------------------------------------------------

bool ControlModel::startCycle (bool portOpen)
{
    if (! portOpen)
        linkBlink = false;
    // The count stops at 31, which also keeps the 8-bit counter from wrapping. From 0, the first
    // 31 calls return false and the 32nd and later ones return true, until imagesReceived sets it
    // back to 0.
    if (silentCycles > silentCyclesBeforeReconnect)
        return true;
    ++silentCycles;
    return false;
}

void ControlModel::imagesReceived (uint64_t count)
{
    // A call without images must leave the count alone, or the silence would never grow long
    // enough to reconnect.
    if (count == 0)
        return;
    // Two turns cancel out, so only an odd count changes the lamp: 3 images flip it, 2 leave it as
    // it was.
    if (count % 2 != 0)
        linkBlink = ! linkBlink;
    silentCycles = 0;
}

void ControlModel::takeImage (const configuration_t& image)
{
    if (! exchangeEnabled)
        return;
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        platforms[i] = image.platforms[i];
        // The position overrides whatever number the image carried: index 0 becomes cell 1.
        platforms[i].cellNumber = static_cast<uint8_t> (i + 1);
    }
    // Edits the image has just overwritten are gone, so they must not count as unsent any more.
    settledPlatforms = platforms;
}

// ---------------------------------------------------------------------------

std::optional<int> ControlModel::portItemIndexFor (uint16_t comPortNumber)
{
    // Number 0 stands for no chosen port. The others shift down by one to a list position: COM3 is
    // item 2.
    if (comPortNumber == 0)
        return std::nullopt;
    return comPortNumber - 1;
}

uint16_t ControlModel::portNumberOfItem (int itemId)
{
    // No shift here, because an item's id is the COM number itself, while portItemIndexFor gives a
    // position counted from 0.
    return static_cast<uint16_t> (itemId);
}

// ---------------------------------------------------------------------------

ControlModel::Command ControlModel::commandFor (packetType type, std::size_t index, const Fields& fields) const
{
    // Only the span calibration reads the reference mass, and it is never sent
    // without one (click); the other commands carry 0 for a field that holds no number.
    return { type, platforms[index], parseReferenceMass (fields.referenceMassText).value_or (0) };
}

// The model cannot tell whether a command really got out, so with the exchange on it words both
// results and leaves the choice to the page. With the exchange off no command was made, and one
// message is enough.
void ControlModel::tellSetting (ClickOutcome& outcome, const char* what, int32_t grams) const
{
    const auto setting = utf8 (history::platformLabel (static_cast<int> (selectedPlatform) + 1)) + ", " + utf8 (what) + " "
                       + kilogramsText (grams);
    if (! exchangeEnabled)
    {
        outcome.statusMessage = utf8 ("Записано в таблицу (обмен с ТМ выключен, в ТМ не отправлено): ") + setting;
        return;
    }
    outcome.statusMessage = utf8 ("Отправлено в ТМ: ") + setting;
    outcome.notSentMessage = utf8 ("Записано в таблицу, в ТМ не отправлено (нет связи с ТМ): ") + setting;
}

ControlModel::ClickOutcome ControlModel::click (Button button, const Fields& fields)
{
    ClickOutcome outcome;
    // A reference into the table, so an assignment through it is already in the record that
    // commandFor copies afterwards.
    auto& selectedOne = platforms[selectedPlatform];
    const auto send = [&] (packetType type) { outcome.commands.push_back (commandFor (type, selectedPlatform, fields)); };
    // For commands that make sense only while the table follows the terminal; with the exchange
    // off the click keeps just its local effect, if it has one.
    const auto sendWhenExchangeOn = [&] (packetType type) {
        if (exchangeEnabled)
            send (type);
    };

    switch (button)
    {
        case Button::syncTime:
            // Goes out whatever the exchange flag says, since setting the clock does not depend on
            // whose table is shown.
            send (SyncTime);
            outcome.statusMessage = utf8 ("Время компьютера отправлено в ТМ");
            outcome.notSentMessage = utf8 ("Время в ТМ не отправлено: нет связи с ТМ");
            break;
        case Button::pollCan:
            sendWhenExchangeOn (PollCan);
            break;
        case Button::setControlMass:
            // The record has to change before the command is made, because commandFor copies it
            // from the table; the other way round the old mass would be sent. A slider at 12.5
            // stores 12500.
            selectedOne.controlMass = sliderKilogramsToGrams (fields.controlMassKilograms);
            sendWhenExchangeOn (SetControlMass);
            tellSetting (outcome, "контрольная масса", selectedOne.controlMass);
            break;
        case Button::setAllowedDeviation:
            selectedOne.allowedDeviation = sliderKilogramsToGrams (fields.allowedDeviationKilograms);
            sendWhenExchangeOn (SetAllowedDeviation);
            tellSetting (outcome, "допустимое отклонение", selectedOne.allowedDeviation);
            break;
        // With the exchange on the table's bit is left alone and changes when an image brings the
        // new state. With it off the exclusive-or flips the duty bit and keeps the other state
        // bits.
        case Button::duty:
            // With the exchange on the terminal switches the duty; off, the table's bit is the user's.
            if (exchangeEnabled)
                send (SetDuty);
            else
                selectedOne.state = static_cast<uint8_t> (selectedOne.state ^ onDuty);
            break;
        case Button::calibrateZero:
            askToCalibrate (Question::calibrateZero, CalibrateZero, fields, outcome);
            break;
        case Button::calibrateSpan:
            // Checked here because commandFor would turn an unreadable text into 0, and the
            // platform would then be calibrated to a load of 0 g.
            if (parseReferenceMass (fields.referenceMassText))
                askToCalibrate (Question::calibrateSpan, CalibrateSpan, fields, outcome);
            else
                outcome.statusMessage = notANumberMessage (utf8 ("Масса груза"), "12,5");
            break;
        case Button::writeToTerminal:
            // The records go once the user has seen what they change (confirm).
            outcome.ask = Question::writeTable;
            // confirm receives only the question, so the fields are kept here until tableWrite
            // needs them.
            writeFields = fields;
            break;
        case Button::writeToFile:
            outcome.file = FileWork::save;
            break;
        case Button::readFromFile:
            outcome.file = FileWork::load;
            break;
        case Button::searchPlatforms:
            sendWhenExchangeOn (SearchPlatforms);
            break;
        case Button::setCanId:
            // The terminal's table holds the CAN ids while the exchange is on.
            if (! exchangeEnabled)
                setSelectedCanId (fields.canIdText);
            break;
        case Button::exchange:
            // The operator switches freely; the administrator confirms switching on,
            // which replaces his table with the terminal's.
            if (! administrator || exchangeEnabled)
                exchangeEnabled = ! exchangeEnabled;
            else
                outcome.ask = Question::switchExchangeOn;
            break;
        case Button::eraseSettings:
            // Nothing is erased yet; the table changes only in confirm.
            outcome.ask = Question::eraseSettings;
            break;
        case Button::eraseCell:
            // Takes effect without a question and touches the selected cell alone.
            eraseCell();
            break;
        case Button::restoreBackup:
            // For an operator the click returns an empty outcome, so the page has nothing to do.
            if (administrator)
                outcome.file = FileWork::restore;
            break;
        case Button::compareTables:
            outcome.file = FileWork::compare;
            break;
    }
    return outcome;
}

ControlModel::ClickOutcome ControlModel::confirm (Question question)
{
    ClickOutcome outcome;
    switch (question)
    {
        case Question::writeTable:
            outcome = tableWrite();
            break;
        case Question::switchExchangeOn:
            // The table itself stays as it is here; the next image passed to takeImage replaces
            // it.
            exchangeEnabled = true;
            break;
        case Question::eraseSettings:
            eraseSettings();
            break;
        case Question::calibrateZero:
        case Question::calibrateSpan: // the page sends the outcome's commandsOnYes
        case Question::none:
            break;
    }
    return outcome;
}

ControlModel::ClickOutcome ControlModel::tableWrite() const
{
    ClickOutcome outcome;
    // The records are read from the table at the moment of the yes, while the fields date from the
    // click. Commands go in cell order, one for each platform.
    for (std::size_t index = 0; index < platformCount; ++index)
        outcome.commands.push_back (commandFor (WritePlatform, index, writeFields));
    outcome.oneHistoryEntry = true;
    return outcome;
}

// The pointer must lead to at least platformCount records, which is not checked. The settled copy
// stays, so settings in which the backup differs from it count as unsent edits.
bool ControlModel::loadTable (const weightPlatformSettings_t* records)
{
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        platforms[i] = records[i];
        platforms[i].cellNumber = static_cast<uint8_t> (i + 1);
    }
    // Read before the flag is cleared, so the caller can learn that the exchange was switched off.
    const bool wasOn = exchangeEnabled;
    exchangeEnabled = false;
    return wasOn;
}

void ControlModel::setSelectedCanId (const juce::String& text)
{
    const uint32_t canId = parseCanIdText (text);
    platforms[selectedPlatform].canId = canId;
    // Id 0 marks an empty cell, so the masses and the duty of the former platform must not stay
    // behind. A text without hexadecimal digits therefore erases the cell as well.
    if (canId == 0)
        eraseCell();
}

void ControlModel::eraseCell()
{
    resetPlatformRecord (platforms[selectedPlatform], selectedPlatform);
}

void ControlModel::eraseSettings()
{
    // The settled copy is left alone, so wiped settings show up as unsent edits until the table is
    // written or saved.
    for (std::size_t i = 0; i < platforms.size(); ++i)
        resetPlatformRecord (platforms[i], i);
}

// ---------------------------------------------------------------------------

void ControlModel::tableWritten()
{
    // Takes the table as it stands now, so call it once the write has succeeded; an earlier call
    // would hide edits that never got out.
    settledPlatforms = platforms;
}

void ControlModel::tableSavedOrLoaded (const juce::String& fileName)
{
    settledPlatforms = platforms;
    lastFileName = fileName;
}

bool ControlModel::hasUnsentEdits() const
{
    // What a .wp file and the write to the terminal carry; the rest the terminal reports.
    const auto sameSettings = [] (const weightPlatformSettings_t& a, const weightPlatformSettings_t& b) {
        // The duty bit is masked out of the state because the link, deviation and calibration bits
        // change with the terminal's reports and would look like edits by the user.
        return a.canId == b.canId && a.controlMass == b.controlMass && a.allowedDeviation == b.allowedDeviation
            && (a.state & onDuty) == (b.state & onDuty);
    };
    // Passing both ends makes tables of different length count as different instead of reading
    // past the shorter one.
    return ! std::equal (platforms.begin(), platforms.end(), settledPlatforms.begin(), settledPlatforms.end(), sameSettings);
}

// The calibrations: the terminal acts on them at once and they cannot be taken back.

void ControlModel::askToCalibrate (Question question, packetType type, const Fields& fields, ClickOutcome& outcome) const
{
    outcome.ask = question;
    // The record is copied now, so an image arriving while the question is open does not alter
    // what a yes sends. The texts are then worded from this same command, so the user confirms the
    // very values it carries.
    outcome.commandsOnYes.push_back (commandFor (type, selectedPlatform, fields));
    outcome.question = calibrationTexts (question, outcome.commandsOnYes.front());
}

ControlModel::QuestionTexts ControlModel::calibrationTexts (Question question, const Command& command) const
{
    const auto& record = command.record;
    const bool linked = (record.state & linkPresent) != 0;
    const bool zero = question == Question::calibrateZero;

    QuestionTexts texts;
    texts.title = zero ? utf8 ("Калибровка нуля") : utf8 ("Калибровка диапазона");
    texts.confirmButton = zero ? utf8 ("Калибровать нуль") : utf8 ("Калибровать диапазон");
    // The mass is quoted only if the record has its link bit; otherwise the text says it is
    // unknown rather than show an old reading.
    texts.text = utf8 ("Площадка " + history::platformLabel (static_cast<int> (selectedPlatform + 1))) + utf8 (", CAN ID ") + juce::String (canIdHex (record.canId))
               + ".\n" + utf8 ("Текущая масса: ")
               + (linked ? kilogramsText (record.currentMass) : utf8 ("неизвестна, нет связи с площадкой")) + ".\n";
    if (zero)
        texts.text += utf8 ("Терминал сразу примет то, что площадка показывает сейчас, за нуль. "
                            "Площадка должна быть пустой.");
    else
        texts.text += utf8 ("Масса груза: ") + kilogramsText (command.referenceMassGrams) + ".\n"
                    + utf8 ("Терминал сразу примет то, что площадка показывает сейчас, за массу груза ")
                    + kilogramsText (command.referenceMassGrams) + utf8 (" и по ней пересчитает все показания площадки.");
    texts.text += "\n" + utf8 ("Отменить калибровку нельзя.");

    // Only zeroing gets this warning, as a span calibration needs a load on the platform. With 100
    // g allowed, a reading of 1500 g warns and one of exactly 100 g does not.
    if (zero && linked && record.currentMass > record.allowedDeviation)
        texts.warning = utf8 ("Площадка, похоже, нагружена: текущая масса ") + kilogramsText (record.currentMass)
                      + utf8 (" больше допустимого отклонения ") + kilogramsText (record.allowedDeviation)
                      + utf8 (". Снимите груз перед калибровкой нуля.");
    return texts;
}

// ---------------------------------------------------------------------------

ControlModel::ValueFields ControlModel::valueFieldsToShow()
{
    const auto& record = selectedRecord();
    const FieldsShown now { selectedPlatform, record.controlMass, record.allowedDeviation };
    // False on the first call, when nothing has been shown yet. The tests below look into
    // fieldsShown only after sameCell has proved that it holds a value.
    const bool sameCell = fieldsShown && fieldsShown->platform == now.platform;
    ValueFields fields;
    // Each field is judged by itself: if the control mass goes from 5000 to 7500 on the same cell,
    // this one returns 7.5 and the deviation stays empty, leaving text being typed there
    // untouched.
    if (! sameCell || fieldsShown->controlMass != now.controlMass)
        fields.controlMassKilograms = now.controlMass / 1000.0;
    if (! sameCell || fieldsShown->allowedDeviation != now.allowedDeviation)
        fields.allowedDeviationKilograms = now.allowedDeviation / 1000.0;
    // Remembered on every call, so a repeated call returns nothing; the caller has to put the
    // returned values into the fields, as they are not offered again.
    fieldsShown = now;
    return fields;
}
