// The Control page on a real message loop, without a terminal: layout,
// administrator mode, the exchange switch and its confirmation, the cycle's
// handling of status images, offline editing, and the configuration files.
#include "ControlTestSupport.h"

#include "app/Dialogs.h"
#include "app/LogBar.h"
#include "config/ConfigFile.h"
#include "support/FileDialogs.h"
#include "support/ScratchFolder.h"
#include "support/ValueBox.h"
#include "wire/Protocol.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

using namespace control_test;
using zet::test::deliverPending;
using zet::test::pumpUntil;

namespace
{
// Builds a terminal image in which cell 2 alone (index 1) departs from the default records, so a
// test can tell by that cell whether the image's table was taken. The clock is fixed at 09:05 on
// 03.12.2021; callers vary the seconds and the version text to tell one image from the next.
configuration_t statusImage (uint8_t seconds, const char* version)
{
    // The zero initialisation also ends the version text: the copy below leaves out the
    // terminator, so the bytes after it must already be zero.
    configuration_t image {};
    for (std::size_t i = 0; i < platformCount; ++i)
        image.platforms[i] = defaultPlatformRecord (i);
    image.platforms[1].canId = 0x202;
    image.platforms[1].cellNumber = 99; // the page numbers cells by position
    // Masses are held in grams while the page shows kilograms: 20000 here appears as 20.0 in the
    // control mass field.
    image.platforms[1].controlMass = 20000;
    image.platforms[1].currentMass = 20010;
    image.platforms[1].state = onDuty | linkPresent;
    image.hours = 9;
    image.minutes = 5;
    image.seconds = seconds;
    image.day = 3;
    image.month = 12;
    image.year = 2021;
    // Copies the characters without a terminator and without a length check, so the version has to
    // be shorter than the field.
    std::memcpy (image.terminalVersion, version, std::strlen (version));
    return image;
}

// Puts raw bytes into the session's ring as if the terminal had sent them. The page takes nothing
// from it until a cycle runs, so a test can queue several images first and then step through them
// with runCycle().
void putInRing (Settings& session, const std::vector<uint8_t>& bytes)
{
    session.configStream.writeBuff (bytes.data(), static_cast<uint32_t> (bytes.size()));
}
} // namespace

// Compares each listed widget with its expected { x, y, width, height } in the page's coordinates,
// then resizes the page to show that the layout is absolute. The 32 cell buttons are not in the
// table; three samples stand for their grid.
TEST (ControlLayout, WidgetsSitAtTheirFixedCoordinates)
{
    auto& session = freshSession (true);
    Control page (session);
    struct Place
    {
        juce::Component* widget;
        juce::Rectangle<int> bounds;
    };
    const Place places[] = {
        { page.stateGroup.get(), { 3, 464, 530, 52 } },
        { page.platformDataGroup.get(), { 0, 263, 536, 305 } },
        { page.platformsGroup.get(), { 0, 0, 412, 260 } },
        { page.connectionGroup.get(), { 410, 0, 304, 45 } },
        { page.comPortBox.get(), { 530, 14, 72, 24 } },
        { page.comPortLabel.get(), { 418, 14, 110, 24 } },
        { page.terminalTimeGroup.get(), { 410, 44, 304, 64 } },
        { page.terminalTimeEditor.get(), { 426, 68, 166, 24 } },
        { page.syncTimeButton.get(), { 595, 68, 112, 24 } },
        { page.canIdLabel.get(), { 8, 280, 352, 24 } },
        { page.numberLabel.get(), { 8, 307, 320, 24 } },
        { page.currentMassLabel.get(), { 8, 334, 320, 24 } },
        { page.controlMassLabel.get(), { 8, 361, 320, 24 } },
        { page.allowedDeviationLabel.get(), { 8, 388, 320, 24 } },
        { page.currentDeviationLabel.get(), { 8, 415, 320, 24 } },
        { page.temperatureLabel.get(), { 8, 442, 320, 24 } },
        { page.pollCanButton.get(), { 548, 323, 148, 24 } },
        { page.setControlMassButton.get(), { 448, 361, 80, 24 } },
        { page.setAllowedDeviationButton.get(), { 448, 387, 80, 24 } },
        { page.zeroCalibrationToggle.get(), { 344, 472, 24, 24 } },
        { page.spanCalibrationToggle.get(), { 344, 488, 24, 24 } },
        { page.massDeviationToggle.get(), { 184, 472, 24, 24 } },
        { page.linkToggle.get(), { 184, 488, 24, 24 } },
        { page.dutyToggle.get(), { 8, 481, 32, 24 } },
        { page.dutyLabel.get(), { 29, 480, 152, 24 } },
        { page.massDeviationLabel.get(), { 200, 472, 144, 24 } },
        { page.linkLabel.get(), { 200, 488, 144, 24 } },
        { page.zeroCalibrationLabel.get(), { 360, 472, 152, 24 } },
        { page.spanCalibrationLabel.get(), { 360, 488, 152, 24 } },
        { page.dutyButton.get(), { 328, 443, 199, 28 } },
        { page.calibrationGroup.get(), { 3, 513, 530, 52 } },
        { page.calibrateZeroButton.get(), { 19, 532, 109, 24 } },
        { page.calibrateSpanButton.get(), { 403, 531, 120, 24 } },
        { page.calibrationMassEditor.get(), { 323, 531, 72, 24 } },
        { page.calibrationMassLabel.get(), { 163, 534, 152, 24 } },
        { page.terminalVersionGroup.get(), { 410, 107, 304, 45 } },
        { page.legendGroup.get(), { 410, 152, 304, 108 } },
        { page.terminalVersionLabel.get(), { 416, 122, 288, 24 } },
        { page.writeToTerminalButton.get(), { 549, 390, 148, 24 } },
        { page.writeToFileButton.get(), { 549, 458, 148, 24 } },
        { page.readFromFileButton.get(), { 548, 431, 148, 24 } },
        { page.searchPlatformsButton.get(), { 328, 412, 199, 30 } },
        { page.canIdEditor.get(), { 369, 280, 72, 24 } },
        { page.setCanIdButton.get(), { 449, 280, 80, 25 } },
        { page.exchangeToggle.get(), { 564, 272, 16, 24 } },
        { page.exchangeLabel.get(), { 580, 272, 120, 24 } },
        { page.eraseSettingsButton.get(), { 549, 485, 148, 24 } },
        { page.eraseCellButton.get(), { 368, 305, 160, 24 } },
        { page.controlMassSlider.get(), { 368, 360, 72, 24 } },
        { page.allowedDeviationSlider.get(), { 368, 386, 72, 24 } },
        { page.tableStateLabel.get(), { 542, 538, 172, 29 } },
        { page.restoreBackupButton.get(), { 549, 357, 148, 24 } },
        { page.compareTablesButton.get(), { 549, 512, 148, 24 } },
        { page.commandOutcomeLabel.get(), { 540, 297, 174, 25 } },
    };
    // Ties the table to the child count checked below: a widget added to the page but not to this
    // list makes that sum fail.
    EXPECT_EQ (std::size (places), 54u);
    for (const auto& place : places)
        EXPECT_EQ (place.widget->getBounds(), place.bounds) << place.widget->getName();

    // The page's own size changes nothing.
    page.setSize (900, 700);
    EXPECT_EQ (page.exchangeToggle->getBounds(), juce::Rectangle<int> (564, 272, 16, 24));

    // The 54 listed widgets and the 32 cell buttons are direct children of the page, with nothing
    // else beside them.
    EXPECT_EQ (page.getNumChildComponents(), 54 + 32);
    // Cells are laid out eight to a row, 50 wide and 60 high, from (6, 14). Index 9 is row 1,
    // column 1: x = 6 + 50 = 56, y = 14 + 60 = 74. Index 31 is row 3, column 7: x = 6 + 350 = 356,
    // y = 14 + 180 = 194.
    EXPECT_EQ (page.platformButtons[9]->getBounds(), juce::Rectangle<int> (56, 74, 50, 60));
    EXPECT_EQ (page.platformButtons[31]->getBounds(), juce::Rectangle<int> (356, 194, 50, 60));
    EXPECT_EQ (page.platformButtons[8]->getBounds(), juce::Rectangle<int> (6, 74, 50, 60));
}

TEST (ControlLayout, TextsFontsAndSettingsOfTheWidgets)
{
    // No cycle runs in this test, so the captions are the ones set at construction. A cycle
    // replaces them with the selected platform's data, for instance "версия 01.02" in place of
    // "версия 0.0".
    auto& session = freshSession (false);
    Control page (session);
    EXPECT_EQ (page.platformDataGroup->getText(), utf8 ("Данные по площадке (версия 0.0)"));
    EXPECT_EQ (page.numberLabel->getText(), utf8 ("№                        :"));
    EXPECT_EQ (page.temperatureLabel->getText(), utf8 ("Температура,           ºC:"));
    EXPECT_EQ (page.dutyButton->getButtonText(), utf8 ("Поставить на дежурство"));
    EXPECT_EQ (page.numberLabel->getFont().getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_FLOAT_EQ (page.numberLabel->getFont().getHeight(), 15.0f);
    EXPECT_EQ (page.dutyLabel->getFont().getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (page.comPortLabel->getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (page.calibrationMassLabel->getJustificationType(), juce::Justification::topRight);
    EXPECT_EQ (page.stateGroup->findColour (juce::GroupComponent::textColourId), juce::Colours::white);
    EXPECT_EQ (page.comPortBox->getNumItems(), 16);
    EXPECT_EQ (page.comPortBox->getItemText (15), "COM16");
    // The item id equals the port number, which lets the selected id serve as the session's port.
    // JUCE reserves id 0 for no selection, so the ids start at 1 while the indices start at 0.
    EXPECT_EQ (page.comPortBox->getItemId (15), 16);
    // The sliders work in kilograms, the records in grams.
    EXPECT_DOUBLE_EQ (page.controlMassSlider->getMinimum(), -500.0);
    EXPECT_DOUBLE_EQ (page.allowedDeviationSlider->getMinimum(), 0.1);
    EXPECT_DOUBLE_EQ (page.allowedDeviationSlider->getInterval(), 0.1);
    EXPECT_EQ (page.writeToFileButton->getExplicitFocusOrder(), 2);
    for (auto* cell : { page.platformButtons[0].get(), page.platformButtons[31].get() })
    {
        // The shared non-zero group id is what makes JUCE switch the other cells off when one is
        // switched on.
        EXPECT_EQ (cell->getRadioGroupId(), 111);
        EXPECT_TRUE (cell->getClickingTogglesState());
        EXPECT_EQ (cell->findColour (juce::DrawableButton::backgroundOnColourId), juce::Colour (0xffffff00));
    }
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        // The unary plus hands gtest a promoted copy instead of a reference to the record's field,
        // and makes a narrow integer print as a number.
        EXPECT_EQ (+page.model.table()[i].cellNumber, static_cast<int> (i + 1));
        // 100 g is 0.1 kg, the least value the allowed deviation slider can hold, so an empty cell
        // already fits the field.
        EXPECT_EQ (+page.model.table()[i].allowedDeviation, 100);
    }
}

TEST (ControlPage, ComPortChoiceShownAtStartAndStoredInTheSession)
{
    // The inner scope destroys the first page before the second is built on the same session, so
    // two pages do not share it at once.
    auto& session = freshSession (false);
    {
        Control page (session);
        EXPECT_EQ (page.comPortBox->getText(), "");
    }
    session.comPortNumber = 5;
    Control page (session);
    EXPECT_EQ (page.comPortBox->getText(), "COM5");
    // Runs whatever the constructor may have posted; without it, a late change notification would
    // go unnoticed by the check below.
    ASSERT_TRUE (deliverPending());
    EXPECT_FALSE (session.needReconnect); // no change notification at construction

    page.comPortBox->setSelectedId (3); // as the operator's choice: an asynchronous notification
    // The handler runs from the message loop, so the session still holds the old port until
    // messages are pumped.
    ASSERT_TRUE (pumpUntil ([&] { return session.comPortNumber == 3; }));
    EXPECT_TRUE (session.needReconnect);
    // The session is reached by reference and is not owned by this test, so the port is put back
    // to none.
    session.comPortNumber = 0;
}

TEST (ControlPage, CellsFormOneRadioGroupAndClickingSelectsThePlatform)
{
    auto& session = freshSession (true);
    Control page (session);
    EXPECT_TRUE (page.platformButtons[0]->getToggleState());
    for (std::size_t i = 1; i < platformCount; ++i)
        EXPECT_FALSE (page.platformButtons[i]->getToggleState()) << i;

    // A click has to reach both the model, which takes the index as its selection, and the radio
    // group, which releases cell 1.
    click (*page.platformButtons[9]);
    EXPECT_EQ (page.model.selected(), 9u);
    EXPECT_FALSE (page.platformButtons[0]->getToggleState());
    EXPECT_TRUE (page.platformButtons[9]->getToggleState());

    // The indicators only display.
    click (*page.linkToggle);
    EXPECT_FALSE (page.linkToggle->getToggleState());
    EXPECT_FALSE (page.linkToggle->isEnabled());
}

// Runs the same checks for the operator and the administrator. The flag is set in the session
// before the page is built, and the buttons are looked at twice: right after construction, where
// the flag alone decides, and after a cycle without a port, where the online state counts as well.
TEST (ControlAdmin, ThirteenButtonsFollowTheFlagAndFiveOfThemTheOnlineState)
{
    for (const bool admin : { false, true })
    {
        auto& session = freshSession (admin);
        Control page (session);
        for (auto* button : adminButtons (page))
            EXPECT_EQ (button->isEnabled(), admin) << button->getButtonText() << " at construction";
        // The administrator starts with the exchange off, so that incoming images do not overwrite
        // a table being edited; the operator starts with it on and follows the terminal.
        EXPECT_EQ (page.model.exchangeOn(), ! admin);
        EXPECT_EQ (page.exchangeToggle->getToggleState(), ! admin);

        page.runCycle(); // offline: no port
        const auto onlineOnly = onlineOnlyButtons (page);
        for (auto* button : adminButtons (page))
        {
            const bool isOnlineOnly = std::find (onlineOnly.begin(), onlineOnly.end(), button) != onlineOnly.end();
            // Offline, a button needs both conditions: the administrator keeps those that work
            // without the terminal and loses the online-only ones, while the operator has none of
            // the group.
            EXPECT_EQ (button->isEnabled(), admin && ! isOnlineOnly) << button->getButtonText() << " offline";
        }
        // Restoring a backup depends on the administrator flag but not on an open port.
        EXPECT_EQ (page.restoreBackupButton->isEnabled(), admin);
        // These stay usable for both roles and without a connection.
        for (auto* always : std::initializer_list<juce::Component*> { page.compareTablesButton.get(), page.dutyButton.get(), page.exchangeToggle.get(),
                                                                      page.comPortBox.get(), page.canIdEditor.get(),
                                                                      page.controlMassSlider.get(), page.platformButtons[5].get() })
            EXPECT_TRUE (always->isEnabled());
        for (auto* indicator : { page.dutyToggle.get(), page.linkToggle.get(), page.massDeviationToggle.get(),
                                 page.zeroCalibrationToggle.get(), page.spanCalibrationToggle.get() })
            EXPECT_FALSE (indicator->isEnabled());
    }
}

TEST (ControlExchange, OperatorSwitchesWithoutAnyDialog)
{
    auto& session = freshSession (false);
    Control page (session);
    // Would close a dialog if one appeared, so a wrongly shown confirmation fails the title check
    // at the end instead of leaving the test waiting on it.
    ModalAnswers answers ({ dismissAny() });
    click (*page.exchangeToggle);
    EXPECT_FALSE (page.model.exchangeOn());
    EXPECT_FALSE (page.exchangeToggle->getToggleState());
    click (*page.exchangeToggle);
    EXPECT_TRUE (page.model.exchangeOn());
    EXPECT_TRUE (page.exchangeToggle->getToggleState());
    EXPECT_TRUE (answers.titles().isEmpty());
}

TEST (ControlExchange, AdministratorConfirmsSwitchingOn)
{
    auto& session = freshSession (true);
    Control page (session);
    const auto title = utf8 ("Включить обмен с ТМ.");
    {
        // Result 0 is the refusal. The block limits the life of this set of answers, so the next
        // click meets its own set.
        ModalAnswers answers ({ answerAlert (title, 0) });
        click (*page.exchangeToggle);
        ASSERT_TRUE (pumpUntil ([&] { return answers.allAnswered(); }));
        // The dialog has been answered at this point, but what the page does with the answer may
        // still be queued; the state is checked after that has run.
        ASSERT_TRUE (deliverPending());
        EXPECT_FALSE (page.model.exchangeOn());
        // The click may have flipped the toggle by itself, so a refusal has to leave it matching
        // the model again.
        EXPECT_FALSE (page.exchangeToggle->getToggleState());
    }
    {
        // Result 1 is the consent: now both the model and the toggle go on.
        ModalAnswers answers ({ answerAlert (title, 1) });
        click (*page.exchangeToggle);
        ASSERT_TRUE (pumpUntil ([&] { return answers.allAnswered(); }));
        ASSERT_TRUE (deliverPending());
        EXPECT_TRUE (page.model.exchangeOn());
        EXPECT_TRUE (page.exchangeToggle->getToggleState());
    }
    {
        ModalAnswers answers ({ dismissAny() });
        click (*page.exchangeToggle); // switching off needs no confirmation
        EXPECT_FALSE (page.model.exchangeOn());
        EXPECT_FALSE (page.exchangeToggle->getToggleState());
        EXPECT_TRUE (answers.titles().isEmpty());
    }
}

// Alert() returns its answer directly, so the window can be inspected only while the call is
// running. The checks therefore sit in an answering step that runs during the call, and the step
// ends by pressing the key that closes the window.
TEST (ControlAlert, HasTheWarningIconAndItsTwoButtons)
{
    // An ASSERT inside the lambda leaves just the lambda. This flag, set as its last statement,
    // shows that the step ran to its end.
    bool checked = false;
    ModalAnswers answers ({ [&] (juce::Component& modal) {
        auto* alert = dynamic_cast<juce::AlertWindow*> (&modal);
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "T");
        EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::WarningIcon);
        juce::StringArray buttonTexts;
        // The buttons are gathered in child order, so the comparison fixes their order as well as
        // their texts: apply first, cancel second.
        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                buttonTexts.add (button->getButtonText());
        EXPECT_EQ (buttonTexts, juce::StringArray (utf8 ("Применить!"), utf8 ("Отмена")));
        modal.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); // Return applies
        checked = true;
    } });
    EXPECT_TRUE (Alert ("T", "M"));
    EXPECT_TRUE (checked);

    // Escape counts as cancel, so the same call now returns false.
    ModalAnswers escape ({ [] (juce::Component& modal) { modal.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); } });
    EXPECT_FALSE (Alert ("T", "M"));
}

// The cycle's handling of the ring, driven one cycle at a time on the message
// thread (the page thread cannot take the lock meanwhile).
TEST (ControlCycle, BadImageIsDroppedAndTheNextGoodOneTakenInTheNextCycle)
{
    // The operator's exchange is on, so a good image may fill the table.
    auto& session = freshSession (false);
    Control page (session);
    const auto bad = statusImage (1, "BAD");
    const auto good = statusImage (2, "v1.2");
    // The false argument yields an image that the cycle refuses; the good one is queued right
    // behind it.
    putInRing (session, imageBytes (bad, false));
    putInRing (session, imageBytes (good));

    page.runCycle();
    EXPECT_TRUE (page.model.lampLit()); // inverted for the bad image too
    // Exactly one image is left: the bad one was removed whole, which keeps the ring aligned on
    // the start of the good one. The refusal also ended this cycle's reading, whereas good images
    // are read on one after another, as the next test shows.
    EXPECT_EQ (session.configStream.bytesHeld(), configurationImageSize);
    // Nothing of the refused image may show, neither its table nor its clock.
    EXPECT_EQ (+page.model.table()[1].canId, 0u);
    EXPECT_EQ (page.terminalTimeEditor->getText(), "");

    page.runCycle();
    EXPECT_TRUE (page.model.lampLit()); // the closed port darkened it, the image lit it again
    EXPECT_EQ (session.configStream.bytesHeld(), 0u);
    EXPECT_EQ (+page.model.table()[1].canId, 0x202u);
    // The image carried 99 here; the table keeps the number that follows from the position, index
    // 1 + 1.
    EXPECT_EQ (+page.model.table()[1].cellNumber, 2);
    EXPECT_EQ (page.terminalTimeEditor->getText(), "09:05:02 - 03.12.2021");
    EXPECT_EQ (page.terminalVersionLabel->getText(), "v1.2");
    EXPECT_EQ (page.platformButtons[1]->getButtonText(), "02");
    // Cell 1 has CAN id 0 and counts as empty, so its button shows neither a number nor a picture.
    EXPECT_EQ (page.platformButtons[0]->getButtonText(), "");
    EXPECT_EQ (shownImage (*page.platformButtons[0]), Shown::none);
    EXPECT_EQ (shownImage (*page.platformButtons[1]), Shown::offline); // no port: offline
}

TEST (ControlCycle, TwoImagesInOneCycleLeaveTheLampAndShowTheSecondClock)
{
    auto& session = freshSession (false);
    Control page (session);
    // Both images are whole and good, so a single cycle takes them in order and the later one
    // decides what is shown.
    putInRing (session, imageBytes (statusImage (1, "A")));
    putInRing (session, imageBytes (statusImage (2, "B")));
    page.runCycle();
    // Each image inverts the lamp, and two inversions cancel out: dark, lit, dark.
    EXPECT_FALSE (page.model.lampLit());
    EXPECT_EQ (page.terminalTimeEditor->getText(), "09:05:02 - 03.12.2021");
    EXPECT_EQ (page.terminalVersionLabel->getText(), "B");

    // An incomplete image is not taken, and the cycle counts as silent.
    std::vector<uint8_t> partial = imageBytes (statusImage (3, "C"));
    // One byte short of an image is enough to make the cycle wait.
    partial.pop_back();
    putInRing (session, partial);
    // The cycle that took the two images was not a silent one, so counting starts from zero here.
    ASSERT_EQ (page.model.silentCycleCount(), 0);
    page.runCycle();
    // The incomplete bytes stay in the ring, where the rest of the image can still join them.
    EXPECT_EQ (session.configStream.bytesHeld(), configurationImageSize - 1);
    EXPECT_EQ (page.model.silentCycleCount(), 1);
    EXPECT_EQ (page.terminalVersionLabel->getText(), "B");
}

TEST (ControlCycle, WithExchangeOffOnlyClockAndVersionChange)
{
    auto& session = freshSession (true); // administrator: exchange off
    Control page (session);
    // Two cells that the image does not fill, one on duty and one off duty, plus cell 2, which it
    // would fill. Together they show whether the table was replaced and how edited cells are drawn
    // while the exchange is off.
    page.model.table()[4].canId = 0x55;
    page.model.table()[4].state = onDuty;
    page.model.table()[6].canId = 0x77;
    // auto drops the reference, so this is a copy of the table and later changes cannot reach it.
    const auto before = page.model.table();

    putInRing (session, imageBytes (statusImage (7, "v9")));
    page.runCycle();
    EXPECT_EQ (page.terminalTimeEditor->getText(), "09:05:07 - 03.12.2021");
    EXPECT_EQ (page.terminalVersionLabel->getText(), "v9");
    // Comparing the raw bytes covers the whole table, including fields that this test does not
    // name.
    EXPECT_EQ (std::memcmp (page.model.table().data(), before.data(), platformTableSize), 0);
    // With no port, an on-duty cell is drawn as offline while an off-duty one keeps its own
    // picture; cell 2 stays empty because the image's table was not taken.
    EXPECT_EQ (shownImage (*page.platformButtons[4]), Shown::offline);
    EXPECT_EQ (shownImage (*page.platformButtons[6]), Shown::offDuty);
    EXPECT_EQ (shownImage (*page.platformButtons[1]), Shown::none);
}

TEST (ControlCycle, DataBlockOfTheSelectedPlatform)
{
    auto& session = freshSession (true);
    Control page (session);
    // Cell 1 is the selection of a new page, so its record feeds the data block without a click.
    auto& r = page.model.table()[0];
    // 6699 is 0x1A2B, which the label pads to eight digits: 0x00001A2B.
    r.canId = 6699;
    r.currentMass = 12345;
    r.controlMass = 1000;
    r.temperature = -55;
    r.state = onDuty | linkPresent | massDeviation;
    // The high byte is the major part and the low byte the minor one: 0x0102 reads as 01.02.
    r.version = 0x0102;
    page.runCycle(); // offline: the reported values are not live
    EXPECT_EQ (page.platformDataGroup->getText(), utf8 ("Данные по площадке (версия 01.02)"));
    EXPECT_EQ (page.canIdLabel->getText(), utf8 ("CAN ID                   :0x00001A2B"));
    EXPECT_EQ (page.numberLabel->getText(), utf8 ("№                        : 01"));
    // The record holds 12345, but a measured value is shown as a dash while offline; the
    // temperature follows the same rule. The control mass is a setting and stays visible, 1000 g
    // as 1.000 kg.
    EXPECT_EQ (page.currentMassLabel->getText(), utf8 ("Текущая масса,кг         : - "));
    EXPECT_EQ (page.controlMassLabel->getText(), utf8 ("Контрольная масса,кг     :   1.000"));
    EXPECT_EQ (page.temperatureLabel->getText(), utf8 ("Температура,ºC           : - "));
    // The button names the action it would take, so a platform on duty offers to be taken off.
    EXPECT_EQ (page.dutyButton->getButtonText(), utf8 ("Снять с дежурства"));
    EXPECT_TRUE (page.dutyToggle->getToggleState());
    // The link and deviation bits are set in the record, yet their indicators stay dark offline.
    // Duty is a setting, so its indicator follows the record.
    EXPECT_FALSE (page.linkToggle->getToggleState());
    EXPECT_FALSE (page.massDeviationToggle->getToggleState());
}

// With the exchange off, the buttons write straight into the selected record of the page's table,
// with no terminal involved. The steps build on one another: cell 3 is given an id, masses and
// duty, and is then erased through the id field.
TEST (ControlEditing, OfflineEditsOfTheSelectedRecord)
{
    auto& session = freshSession (true);
    Control page (session);
    click (*page.platformButtons[2]);
    ASSERT_EQ (page.model.selected(), 2u);

    // The text is read as hexadecimal, with or without the 0x prefix.
    page.canIdEditor->setText ("0x1A2B");
    click (*page.setCanIdButton);
    EXPECT_EQ (+page.model.table()[2].canId, 0x1A2Bu);

    // Kilograms become grams on the way to the record: -0.5 is stored as -500, and 1.5 below as
    // 1500.
    page.controlMassSlider->setValue (-0.5);
    click (*page.setControlMassButton);
    EXPECT_EQ (+page.model.table()[2].controlMass, -500);

    page.allowedDeviationSlider->setValue (1.5);
    click (*page.setAllowedDeviationButton);
    EXPECT_EQ (+page.model.table()[2].allowedDeviation, 1500);

    click (*page.dutyButton);
    EXPECT_EQ (+page.model.table()[2].state, onDuty);
    // The cycle brings the captions up to date: the duty button offers the opposite action, and
    // the cell shows its number now that it has a CAN id.
    page.runCycle();
    EXPECT_EQ (page.dutyButton->getButtonText(), utf8 ("Снять с дежурства"));
    EXPECT_EQ (page.platformButtons[2]->getButtonText(), "03");
    click (*page.dutyButton);
    EXPECT_EQ (+page.model.table()[2].state, 0);

    // A text without hexadecimal digits erases the cell.
    page.model.table()[2].version = 0x0305;
    page.canIdEditor->setText ("zz");
    click (*page.setCanIdButton);
    EXPECT_EQ (+page.model.table()[2].canId, 0u);
    EXPECT_EQ (+page.model.table()[2].controlMass, 0);
    EXPECT_EQ (+page.model.table()[2].allowedDeviation, 100);
    // The erasure puts the settings back to those of an empty cell but leaves the version in
    // place.
    EXPECT_EQ (+page.model.table()[2].version, 0x0305);

    // With the exchange on the CAN id cannot be set.
    page.model.confirm (ControlModel::Question::switchExchangeOn);
    // "42" is a valid hexadecimal id, so the exchange is the reason it is not stored.
    page.canIdEditor->setText ("42");
    click (*page.setCanIdButton);
    EXPECT_EQ (+page.model.table()[2].canId, 0u);
}

// The value boxes of the two sliders read a point or a comma; a number the
// slider's step or range would change is refused as a text that is no number is:
// the value stays and the status bar says why.
TEST (ControlEditing, ValueBoxesReadTypedNumbersAndRefuseTheRest)
{
    // The administrator is needed for the last step, which stores the field's value through an
    // administrator's button.
    auto& session = freshSession (true);
    Control page (session);
    auto& mass = *page.controlMassSlider;
    auto& deviation = *page.allowedDeviationSlider;
    const auto massRefused = utf8 ("Контрольная масса: введите число, например 12,5");
    const auto deviationRefused = utf8 ("Допустимое отклонение: введите число, например 0,5");
    // The refusal quotes the text as it was typed and then names the range and the step.
    const auto massOffGrid = [] (const char* typed) {
        return utf8 ("Контрольная масса: ") + typed + utf8 (" не принято, допустимо от -500,0 до 500,0 с шагом 0,1");
    };
    // The rows run in order and hold the slider, the typed text, the value expected afterwards and
    // the expected status text, empty where the number is accepted. A refused row therefore
    // expects the last accepted value: -0.5 for the mass after the second row, 1.5 for the
    // deviation.
    zet::test::expectTypedValues ({
        { mass, "12,5", 12.5, {} },
        { mass, " -0,5 ", -0.5, {} },
        { mass, "12.34", -0.5, massOffGrid ("12.34") }, // the step of 0.1 would make it 12,3
        { mass, "600", -0.5, massOffGrid ("600") },     // the range would make it 500
        { mass, "12.5кг", -0.5, massRefused },
        { mass, "", -0.5, massRefused },
        { mass, "1,2,3", -0.5, massRefused },
        { deviation, "1,5", 1.5, {} },
        { deviation, "abc", 1.5, deviationRefused },
        { deviation, "0,0", 1.5, utf8 ("Допустимое отклонение: 0,0 не принято, допустимо от 0,1 до 500,0 с шагом 0,1") },
    });
    // The refused texts left -0.5 in the slider, and that is what the button stores, as -500 g in
    // cell 1.
    click (*page.setControlMassButton);
    EXPECT_EQ (+page.model.table()[0].controlMass, -500);
}

// The value fields show the selected platform's values when it is chosen and when
// an image changes them, and keep what the user types until then.
TEST (ControlEditing, TheValueFieldsShowTheSelectedPlatformsValues)
{
    auto& session = freshSession (false); // the operator: the table follows the images
    Control page (session);
    auto image = statusImage (1, "A"); // cell 2: control mass 20 kg
    // 700 g, expected as 0.7 kg in the field.
    image.platforms[1].allowedDeviation = 700;
    putInRing (session, imageBytes (image));
    page.runCycle();
    auto& mass = *page.controlMassSlider;
    auto& deviation = *page.allowedDeviationSlider;

    click (*page.platformButtons[1]);
    EXPECT_DOUBLE_EQ (mass.getValue(), 20.0) << "shown at the click, before any cycle";
    EXPECT_DOUBLE_EQ (deviation.getValue(), 0.7);

    // The number is typed but not stored: the record still holds 20000 g, so the field and the
    // table now differ.
    ASSERT_TRUE (zet::test::typeIntoValueBox (mass, "12,5"));
    // Cell 2 has the same control mass as before, but its allowed deviation is back at the default
    // instead of 700. A change in one value must not reset what was typed into the field of the
    // other.
    putInRing (session, imageBytes (statusImage (2, "A")));
    page.runCycle();
    EXPECT_DOUBLE_EQ (mass.getValue(), 12.5) << "an image with the same values keeps what was typed";

    // The record itself changes from 20000 to 25000 g, and that replaces the typed 12.5.
    image.platforms[1].controlMass = 25000;
    putInRing (session, imageBytes (image));
    page.runCycle();
    EXPECT_DOUBLE_EQ (mass.getValue(), 25.0) << "the terminal's new control mass";

    // Selecting another cell reloads both fields at once from its record.
    click (*page.platformButtons[0]);
    EXPECT_DOUBLE_EQ (mass.getValue(), 0.0);
    EXPECT_DOUBLE_EQ (deviation.getValue(), 0.1); // the least the field holds; the empty record's is 0
}

TEST (ControlEditing, EraseCellAndEraseSettingsWithConfirmation)
{
    auto& session = freshSession (true);
    Control page (session);
    // Marks the whole table, so that an erased cell can be told from an untouched one.
    for (auto& record : page.model.table())
    {
        record.canId = 0x99;
        record.controlMass = 5;
    }
    click (*page.platformButtons[4]);
    // A single cell is erased without a confirmation, and its neighbour keeps its data; erasing
    // the whole table asks first.
    click (*page.eraseCellButton);
    EXPECT_EQ (+page.model.table()[4].canId, 0u);
    EXPECT_EQ (+page.model.table()[3].canId, 0x99u);

    const auto title = utf8 ("Удаление настроек.");
    {
        ModalAnswers answers ({ answerAlert (title, 0) });
        click (*page.eraseSettingsButton);
        ASSERT_TRUE (pumpUntil ([&] { return answers.allAnswered(); }));
        ASSERT_TRUE (deliverPending());
        // After a refusal the last cell still has its mark.
        EXPECT_EQ (+page.model.table()[31].canId, 0x99u);
    }
    {
        ModalAnswers answers ({ answerAlert (title, 1) });
        click (*page.eraseSettingsButton);
        ASSERT_TRUE (pumpUntil ([&] { return answers.allAnswered(); }));
        ASSERT_TRUE (deliverPending());
        // Erasing restores the defaults of an empty table rather than plain zeros: the deviation
        // returns to 100 g and the cells keep their numbers 1 to 32.
        for (std::size_t i = 0; i < platformCount; ++i)
        {
            EXPECT_EQ (+page.model.table()[i].canId, 0u);
            EXPECT_EQ (+page.model.table()[i].allowedDeviation, 100);
            EXPECT_EQ (+page.model.table()[i].cellNumber, static_cast<int> (i + 1));
        }
    }
}

// The configuration files through the page's buttons and JUCE's own file dialog.
class ControlFiles : public ::testing::Test
{
protected:
    // The answering steps can reach only dialogs that JUCE draws itself, not the desktop's. A
    // fatal failure in SetUp makes gtest skip the test body, so no test is left waiting on a
    // native dialog.
    void SetUp() override
    {
        ASSERT_TRUE (zet::test::useFrameworkFileDialog()) << "the desktop's file dialog was chosen before the test";
    }

    // Clicks and answers the dialogs that follow, in order.
    static void clickAnswering (juce::Button& button, std::vector<ModalAnswers::Step> steps)
    {
        // The answers have to exist before the click, ready for the first dialog.
        ModalAnswers answers (std::move (steps));
        // triggerClick posts the click as a message, so the dialogs open during the pumping below
        // and not inside this call.
        button.triggerClick();
        // On failure, ASSERT returns from this helper alone and the calling test carries on with
        // its next line.
        ASSERT_TRUE (pumpUntil ([&] { return answers.allAnswered(); }, 10000)) << "dialogs seen: " << answers.titles().joinIntoString (", ");
        // Closing the last dialog can still leave its result queued; the file is read or written
        // by the time this returns.
        ASSERT_TRUE (deliverPending());
    }

    // gtest builds a new fixture for each test, so the session and the folder start afresh.
    // Members are initialised in the order of declaration, and folder needs scratch to come before
    // it.
    Settings& session = freshSession (true);
    const zet::test::ScratchFolder scratch { "zet-control-files" };
    const juce::File folder { scratch.path.string() };
};

TEST_F (ControlFiles, SavedTableComesBackAndCancelOrRefusalKeepsTheOperatorsEdits)
{
    Control page (session);
    // The record covers what a round trip could lose: a hexadecimal id, a negative mass, and a
    // state with a link bit beside the duty bit.
    page.model.table()[2].canId = 0x1A2B;
    page.model.table()[2].controlMass = -1500;
    page.model.table()[2].state = onDuty | linkPresent;
    const auto file = folder.getChildFile ("table.wp");

    clickAnswering (*page.writeToFileButton, { chooseFile (file) });
    ASSERT_TRUE (file.existsAsFile());
    const auto saved = nlohmann::json::parse (file.loadFileAsString().toStdString());
    // The file names cells by number, not by index, so index 2 is found under "3".
    EXPECT_EQ (saved.at ("Platforms").at ("3").at ("id").get<uint32_t>(), 0x1A2Bu);
    EXPECT_EQ (saved.at ("Platforms").at ("3").at ("weight").get<int32_t>(), -1500);
    EXPECT_TRUE (saved.at ("Platforms").at ("3").at ("isWorked").get<bool>());

    // Unsaved edits survive a cancelled dialog and a file that is refused.
    page.model.table()[7].canId = 0x777;
    // This edit was made after the saving and is not in the file, so its survival shows that the
    // table was not replaced.
    clickAnswering (*page.readFromFileButton, { dismissAny() });
    EXPECT_EQ (+page.model.table()[7].canId, 0x777u);

    const auto broken = folder.getChildFile ("broken.wp");
    ASSERT_TRUE (broken.replaceWithText ("{ not json"));
    // Two dialogs follow: the file choice, and then the one that reports the refusal.
    clickAnswering (*page.readFromFileButton, { chooseFile (broken), dismissAny() });
    EXPECT_EQ (+page.model.table()[7].canId, 0x777u);

    // The value fields show the loaded record of the selected platform.
    page.model.table()[2].controlMass = 4000;
    // Brings 4.0 into the field first, so that the -1.5 seen later must come from the file.
    click (*page.platformButtons[2]);
    ASSERT_DOUBLE_EQ (page.controlMassSlider->getValue(), 4.0);
    clickAnswering (*page.readFromFileButton, { chooseFile (file) });
    EXPECT_DOUBLE_EQ (page.controlMassSlider->getValue(), -1.5);
    // Loading replaces the whole table, so the edit of cell 8 that was not saved is gone.
    EXPECT_EQ (+page.model.table()[7].canId, 0u);
    EXPECT_EQ (+page.model.table()[2].canId, 0x1A2Bu);
    EXPECT_EQ (+page.model.table()[2].controlMass, -1500);
    // The link bit was set when the table was saved but does not come back: the file keeps the
    // duty setting, not the momentary state of the link.
    EXPECT_EQ (+page.model.table()[2].state, onDuty);
    EXPECT_EQ (+page.model.table()[2].cellNumber, 3);
}

// "Сравнить…" only reads, so the operator has it: the table, the terminal's (not
// heard from yet here) and the chosen file, where they differ.
TEST_F (ControlFiles, TheOperatorComparesTheTableWithAFile)
{
    auto& operatorSession = freshSession (false); // in place of the fixture's administrator
    Control page (operatorSession);
    EXPECT_TRUE (page.compareTablesButton->isEnabled());
    EXPECT_FALSE (page.restoreBackupButton->isEnabled());

    // platformsToJson gets just a pointer to the first record, so the vector has to hold a full
    // table of platformCount records in a row.
    std::vector<weightPlatformSettings_t> records;
    for (std::size_t i = 0; i < platformCount; ++i)
        records.push_back (defaultPlatformRecord (i));
    // Cells 1 and 6 get an id and one more setting each; the other cells have no id on either side
    // and yield no rows.
    records[0].canId = 0x101;
    records[0].controlMass = 10000;
    records[5].canId = 0x106;
    records[5].state = onDuty;
    const auto file = folder.getChildFile ("site.wp");
    // The file is written directly, not through the page, because the operator has no button
    // enabled for saving.
    ASSERT_TRUE (file.replaceWithText (configfile::documentText (configfile::platformsToJson (records.data()))));

    TableView shown;
    // The second step copies the dialog's contents into shown and closes it with Escape; shown is
    // declared outside so that it can be read once the dialog is gone.
    clickAnswering (*page.compareTablesButton, { chooseFile (file), pressInTableDialog (juce::KeyPress::escapeKey, &shown) });
    EXPECT_EQ (shown.title, utf8 ("Сравнение таблиц"));
    // Without a text for confirming, the dialog offers nothing to apply.
    EXPECT_TRUE (shown.confirmText.isEmpty());
    EXPECT_EQ (shown.warningLines, 1);
    EXPECT_EQ (shown.lines[1], utf8 ("Файл: ") + file.getFullPathName());
    // The page's empty cells hold 0,1 kg allowed; the file's the 0 it was given.
    juce::StringArray rows;
    for (const auto& row : shown.rows)
        rows.add (row.joinIntoString (" | "));
    EXPECT_EQ (rows.size(), 6) << rows.joinIntoString ("\n"); // cells 1 and 6: CAN ID, allowed deviation, one more each
    // The columns are the cell, the parameter, the page's value, the terminal's and the file's.
    // The terminal's is "неизвестно" because no image has arrived.
    EXPECT_EQ (rows[0], utf8 ("01 | CAN ID | 0x00000000 (пусто) | неизвестно | 0x00000101"));
    EXPECT_TRUE (rows.contains (utf8 ("06 | дежурный режим | нет | неизвестно | да"))) << rows.joinIntoString ("\n");
    EXPECT_EQ (+page.model.table()[0].canId, 0u) << "the comparison changes nothing";
}
