// The Control page's model without widgets or a port: the rules of the
// administrator and the operator, the selection, the table and the exchange with
// the terminal's images, the reconnection after a silence, and what every button
// asks the page to do.
#include "models/ControlModel.h"

#include "core/Utf8.h"
#include "history/HistoryTexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

using zet::utf8;
using Button = ControlModel::Button;
using Question = ControlModel::Question;
using FileWork = ControlModel::FileWork;

namespace
{
// The terminal's image: cell i holds CAN id 0x100 + i + 1, on duty with a link,
// and numbers of its own that the model must not keep.
configuration_t terminalImage()
{
    configuration_t image {};
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        image.platforms[i] = defaultPlatformRecord (i);
        image.platforms[i].canId = static_cast<uint32_t> (0x101 + i);
        image.platforms[i].cellNumber = 77;
        image.platforms[i].controlMass = static_cast<int32_t> (1000 * i);
        image.platforms[i].state = onDuty | linkPresent;
    }
    return image;
}

bool sameRecord (const weightPlatformSettings_t& a, const weightPlatformSettings_t& b)
{
    uint8_t x[platformRecordSize], y[platformRecordSize];
    platformRecordToBytes (a, x);
    platformRecordToBytes (b, y);
    return std::memcmp (x, y, platformRecordSize) == 0;
}

// A model of `administrator` with the exchange as asked (an administrator's is
// switched on by confirming the question, as the page does after "yes").
ControlModel modelWith (bool administrator, bool exchange)
{
    ControlModel model (administrator);
    if (model.exchangeOn() != exchange)
    {
        const auto outcome = model.click (Button::exchange, {});
        if (outcome.ask == Question::switchExchangeOn)
            model.confirm (outcome.ask);
    }
    return model;
}

ControlModel::Fields someFields()
{
    ControlModel::Fields fields;
    fields.controlMassKilograms = -0.5;
    fields.allowedDeviationKilograms = 1.5;
    fields.referenceMassText = "12,345";
    fields.canIdText = "0x1A2B";
    return fields;
}
} // namespace

TEST (ControlModelRules, AdministratorAndOperatorWithThePortAndTheExchange)
{
    struct Case
    {
        bool admin;
        bool exchange;
        bool portOpen;
        bool online;
        bool canSend;
    };
    const Case cases[] = {
        { true, false, false, false, false },
        { true, false, true, false, false },
        { true, true, false, false, false },
        { true, true, true, true, true },
        { false, false, false, false, false },
        { false, false, true, false, false },
        { false, true, false, false, false },
        { false, true, true, true, false }, // online, yet the operator sends no commands of his own
    };
    for (const auto& c : cases)
    {
        const auto model = modelWith (c.admin, c.exchange);
        SCOPED_TRACE (testing::Message() << "admin " << c.admin << " exchange " << c.exchange << " port " << c.portOpen);
        ASSERT_EQ (model.exchangeOn(), c.exchange);
        EXPECT_EQ (model.canEdit(), c.admin);
        EXPECT_EQ (model.isOnline (c.portOpen), c.online);
        EXPECT_EQ (model.canSend (c.portOpen), c.canSend);
    }
    // The administrator starts with the table his own, the operator with the terminal's.
    EXPECT_FALSE (ControlModel (true).exchangeOn());
    EXPECT_TRUE (ControlModel (false).exchangeOn());
}

TEST (ControlModelTable, StartsEmptyAndTheSelectionPicksTheRecordShown)
{
    ControlModel model (true);
    ASSERT_EQ (model.table().size(), platformCount);
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        EXPECT_EQ (+model.table()[i].canId, 0u);
        EXPECT_EQ (+model.table()[i].cellNumber, static_cast<int> (i + 1));
        EXPECT_EQ (+model.table()[i].allowedDeviation, 100);
        EXPECT_EQ (model.cellImage (i, true), CellImage::empty);
        EXPECT_EQ (model.cellCaption (i), "");
    }
    EXPECT_EQ (model.selected(), 0u);

    model.table()[9].canId = 0x909;
    model.table()[9].state = onDuty | linkPresent;
    model.table()[9].currentMass = 2500;
    model.select (9);
    EXPECT_EQ (model.selected(), 9u);
    EXPECT_EQ (+model.selectedRecord().canId, 0x909u);
    EXPECT_EQ (model.cellCaption (9), "10");
    model.select (platformCount); // no such cell: the selection stays
    EXPECT_EQ (model.selected(), 9u);

    // Live only while online and the terminal has a link with the platform.
    struct Case
    {
        bool exchange;
        bool portOpen;
        uint8_t state;
        bool live;
        CellImage image;
    };
    const Case cases[] = {
        { true, true, onDuty | linkPresent, true, CellImage::normal },
        { true, true, onDuty | linkPresent | massDeviation, true, CellImage::deviation },
        { true, true, onDuty, false, CellImage::noLink },
        { true, false, onDuty | linkPresent, false, CellImage::offline },
        { false, true, onDuty | linkPresent, false, CellImage::offline },
        { true, true, linkPresent, true, CellImage::offDuty },
    };
    for (const auto& c : cases)
    {
        auto m = modelWith (true, c.exchange);
        m.table()[9] = model.table()[9];
        m.table()[9].state = c.state;
        m.select (9);
        SCOPED_TRACE (testing::Message() << "exchange " << c.exchange << " port " << c.portOpen << " state " << int (c.state));
        EXPECT_EQ (m.selectedIsLive (c.portOpen), c.live);
        EXPECT_EQ (m.cellImage (9, c.portOpen), c.image);
        EXPECT_EQ (m.selectedTexts (c.portOpen).currentMass, platformInfoTexts (m.table()[9], c.live).currentMass);
        EXPECT_EQ (m.selectedIndicators (c.portOpen).link, c.live);
    }
}

TEST (ControlModelTable, TheSessionsConfigurationGoesBothWays)
{
    ControlModel model (true);
    model.table()[3].canId = 0x33;
    configuration_t config {};
    model.copyTableTo (config);
    EXPECT_EQ (+config.platforms[3].canId, 0x33u);
    EXPECT_EQ (+config.platforms[31].cellNumber, 32);

    config.platforms[5].canId = 0x55;
    model.copyTableFrom (config);
    EXPECT_EQ (+model.table()[5].canId, 0x55u);
    EXPECT_EQ (+model.table()[3].canId, 0x33u);
}

// An image that came changes the table only while the exchange is on; the lamp
// changes with every complete image, whatever the table does.
TEST (ControlModelImages, TheExchangeDecidesWhetherAnImageReplacesTheTable)
{
    const auto image = terminalImage();
    for (const bool admin : { true, false })
    {
        for (const bool exchange : { false, true })
        {
            auto model = modelWith (admin, exchange);
            model.table()[4].canId = 0x4444; // the user's edit
            const auto before = model.table();
            const bool lamp = model.lampLit();

            model.imagesReceived (1);
            model.takeImage (image);
            SCOPED_TRACE (testing::Message() << "admin " << admin << " exchange " << exchange);
            EXPECT_NE (model.lampLit(), lamp);
            for (std::size_t i = 0; i < platformCount; ++i)
            {
                if (exchange)
                {
                    auto expected = image.platforms[i];
                    expected.cellNumber = static_cast<uint8_t> (i + 1); // numbered by position
                    EXPECT_TRUE (sameRecord (model.table()[i], expected)) << "cell " << i + 1;
                }
                else
                {
                    EXPECT_TRUE (sameRecord (model.table()[i], before[i])) << "cell " << i + 1;
                }
            }
        }
    }
}

// The exchange toggle: the operator switches freely, the administrator is asked
// before his table is given up, and switching off is never asked.
TEST (ControlModelImages, SwitchingTheExchange)
{
    struct Step
    {
        Button button;
        bool confirmed;
        Question asked;
        bool exchangeAfter;
    };
    struct Case
    {
        bool admin;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { false, { { Button::exchange, false, Question::none, false }, { Button::exchange, false, Question::none, true } } },
        { true, { { Button::exchange, false, Question::switchExchangeOn, false }, // "Отмена"
                  { Button::exchange, true, Question::switchExchangeOn, true },   // "Применить!"
                  { Button::exchange, false, Question::none, false } } },
    };
    for (const auto& c : cases)
    {
        ControlModel model (c.admin);
        int step = 0;
        for (const auto& s : c.steps)
        {
            const auto outcome = model.click (s.button, {});
            EXPECT_EQ (outcome.ask, s.asked) << "admin " << c.admin << " step " << step;
            EXPECT_TRUE (outcome.commands.empty());
            if (s.confirmed)
                model.confirm (outcome.ask);
            EXPECT_EQ (model.exchangeOn(), s.exchangeAfter) << "admin " << c.admin << " step " << step;
            ++step;
        }
    }
}

TEST (ControlModelReconnect, AfterThirtyOneSilentCyclesEveryCycleRecreatesTheConnection)
{
    for (const bool portOpen : { true, false })
    {
        ControlModel model (false);
        for (int cycle = 1; cycle <= 31; ++cycle)
            ASSERT_FALSE (model.startCycle (portOpen)) << "cycle " << cycle;
        EXPECT_EQ (model.silentCycleCount(), 31);
        for (int cycle = 32; cycle <= 40; ++cycle)
            EXPECT_TRUE (model.startCycle (portOpen)) << "cycle " << cycle;

        // An image ends the silence, a corrupt one too: the count starts again.
        model.imagesReceived (1);
        EXPECT_EQ (model.silentCycleCount(), 0);
        for (int cycle = 1; cycle <= 31; ++cycle)
            ASSERT_FALSE (model.startCycle (portOpen)) << "after the image, cycle " << cycle;
        EXPECT_TRUE (model.startCycle (portOpen));
    }
}

TEST (ControlModelReconnect, TheLampGoesOutWithThePortAndChangesWithEveryImage)
{
    ControlModel model (false);
    EXPECT_FALSE (model.lampLit());
    model.imagesReceived (1);
    EXPECT_TRUE (model.lampLit());
    model.startCycle (true);
    EXPECT_TRUE (model.lampLit()); // an open port keeps it
    model.imagesReceived (2);
    EXPECT_TRUE (model.lampLit()); // two images in one cycle leave it as it was
    model.imagesReceived (0);
    EXPECT_TRUE (model.lampLit()); // no image, no change
    model.startCycle (false);
    EXPECT_FALSE (model.lampLit());
    model.startCycle (false);
    EXPECT_FALSE (model.lampLit());
}

TEST (ControlModelPorts, TheListShowsTheSessionsNumberAndGivesBackTheChosenOne)
{
    EXPECT_EQ (ControlModel::portItemIndexFor (0), std::nullopt);
    EXPECT_EQ (ControlModel::portItemIndexFor (1), 0);
    EXPECT_EQ (ControlModel::portItemIndexFor (5), 4);
    EXPECT_EQ (ControlModel::portNumberOfItem (3), 3);
    EXPECT_EQ (ControlModel::portNumberOfItem (17), 17);
}

// Every button with the exchange off and on: the commands it asks to send (of the
// selected platform, cell 3), what it changes in the selected record, the question
// and the file work.
TEST (ControlModelClicks, WhatEachButtonDoes)
{
    struct Case
    {
        Button button;
        bool exchange;
        std::vector<packetType> sent;
        Question ask;
        FileWork file;
        int32_t controlMass; // of the selected record afterwards
        int32_t allowedDeviation;
        uint32_t canId;
        uint8_t state;
        bool onYes = false; // the commands wait for the answer to the question
    };
    // The selected record before each click: CAN id 0x303, 2 kg control mass,
    // 0.2 kg allowed deviation, off duty.
    constexpr int32_t mass = 2000, deviation = 200;
    constexpr uint32_t id = 0x303;
    const Case cases[] = {
        { Button::syncTime, false, { SyncTime }, Question::none, FileWork::none, mass, deviation, id, 0 },
        { Button::syncTime, true, { SyncTime }, Question::none, FileWork::none, mass, deviation, id, 0 },
        { Button::pollCan, false, {}, Question::none, FileWork::none, mass, deviation, id, 0 },
        { Button::pollCan, true, { PollCan }, Question::none, FileWork::none, mass, deviation, id, 0 },
        { Button::setControlMass, false, {}, Question::none, FileWork::none, -500, deviation, id, 0 },
        { Button::setControlMass, true, { SetControlMass }, Question::none, FileWork::none, -500, deviation, id, 0 },
        { Button::setAllowedDeviation, false, {}, Question::none, FileWork::none, mass, 1500, id, 0 },
        { Button::setAllowedDeviation, true, { SetAllowedDeviation }, Question::none, FileWork::none, mass, 1500, id, 0 },
        { Button::duty, false, {}, Question::none, FileWork::none, mass, deviation, id, onDuty },
        { Button::duty, true, { SetDuty }, Question::none, FileWork::none, mass, deviation, id, 0 },
        { Button::calibrateZero, false, { CalibrateZero }, Question::calibrateZero, FileWork::none, mass, deviation, id, 0, true },
        { Button::calibrateSpan, true, { CalibrateSpan }, Question::calibrateSpan, FileWork::none, mass, deviation, id, 0, true },
        { Button::searchPlatforms, false, {}, Question::none, FileWork::none, mass, deviation, id, 0 },
        { Button::searchPlatforms, true, { SearchPlatforms }, Question::none, FileWork::none, mass, deviation, id, 0 },
        { Button::setCanId, false, {}, Question::none, FileWork::none, mass, deviation, 0x1A2B, 0 },
        { Button::setCanId, true, {}, Question::none, FileWork::none, mass, deviation, id, 0 },
        { Button::writeToFile, false, {}, Question::none, FileWork::save, mass, deviation, id, 0 },
        { Button::readFromFile, true, {}, Question::none, FileWork::load, mass, deviation, id, 0 },
        { Button::eraseSettings, false, {}, Question::eraseSettings, FileWork::none, mass, deviation, id, 0 },
        { Button::eraseCell, false, {}, Question::none, FileWork::none, 0, 100, 0, 0 },
        { Button::writeToTerminal, true, {}, Question::writeTable, FileWork::none, mass, deviation, id, 0 },
        { Button::restoreBackup, false, {}, Question::none, FileWork::restore, mass, deviation, id, 0 },
        { Button::compareTables, true, {}, Question::none, FileWork::compare, mass, deviation, id, 0 },
    };
    const auto fields = someFields();
    for (const auto& c : cases)
    {
        auto model = modelWith (true, c.exchange);
        auto& record = model.table()[2];
        record.canId = id;
        record.controlMass = mass;
        record.allowedDeviation = deviation;
        record.version = 0x0102;
        model.select (2);

        const auto outcome = model.click (c.button, fields);
        SCOPED_TRACE (testing::Message() << "button " << static_cast<int> (c.button) << " exchange " << c.exchange);
        const auto& commands = c.onYes ? outcome.commandsOnYes : outcome.commands;
        EXPECT_TRUE ((c.onYes ? outcome.commands : outcome.commandsOnYes).empty());
        ASSERT_EQ (commands.size(), c.sent.size());
        for (std::size_t k = 0; k < c.sent.size(); ++k)
        {
            EXPECT_EQ (commands[k].type, c.sent[k]);
            EXPECT_TRUE (sameRecord (commands[k].record, model.table()[2])) << "the selected record, as the click left it";
            EXPECT_EQ (commands[k].referenceMassGrams, 12345);
        }
        EXPECT_FALSE (outcome.oneHistoryEntry);
        EXPECT_EQ (outcome.ask, c.ask);
        EXPECT_EQ (outcome.file, c.file);
        // The settings and the clock say what they did (ControlModelClicks.SettingsAndTheClockSayWhatTheyDid).
        const bool tells = c.button == Button::syncTime || c.button == Button::setControlMass || c.button == Button::setAllowedDeviation;
        EXPECT_EQ (outcome.statusMessage.isEmpty(), ! tells);
        EXPECT_EQ (+record.controlMass, c.controlMass);
        EXPECT_EQ (+record.allowedDeviation, c.allowedDeviation);
        EXPECT_EQ (+record.canId, c.canId);
        EXPECT_EQ (+record.state, +c.state);
        EXPECT_EQ (+record.version, 0x0102) << "the platform's version is kept";
        EXPECT_EQ (model.exchangeOn(), c.exchange);
        for (std::size_t i : { 0, 1, 3, 31 })
            EXPECT_EQ (+model.table()[i].canId, 0u) << "another cell changed: " << i + 1;
    }
}

TEST (ControlModelClicks, SettingsAndTheClockSayWhatTheyDid)
{
    const struct
    {
        Button button;
        bool exchange;
        const char* said;
        const char* saidWhenNotSent; // "": the same
    } cases[] {
        { Button::setControlMass, true, "Отправлено в ТМ: ВП 03, контрольная масса -0,500 кг",
          "Записано в таблицу, в ТМ не отправлено (нет связи с ТМ): ВП 03, контрольная масса -0,500 кг" },
        { Button::setControlMass, false, "Записано в таблицу (обмен с ТМ выключен, в ТМ не отправлено): ВП 03, контрольная масса -0,500 кг", "" },
        { Button::setAllowedDeviation, true, "Отправлено в ТМ: ВП 03, допустимое отклонение 1,500 кг",
          "Записано в таблицу, в ТМ не отправлено (нет связи с ТМ): ВП 03, допустимое отклонение 1,500 кг" },
        { Button::setAllowedDeviation, false, "Записано в таблицу (обмен с ТМ выключен, в ТМ не отправлено): ВП 03, допустимое отклонение 1,500 кг", "" },
        { Button::syncTime, true, "Время компьютера отправлено в ТМ", "Время в ТМ не отправлено: нет связи с ТМ" },
    };
    for (const auto& c : cases)
    {
        auto model = modelWith (true, c.exchange);
        model.select (2);
        const auto outcome = model.click (c.button, someFields());
        EXPECT_EQ (outcome.statusMessage, juce::String::fromUTF8 (c.said));
        EXPECT_EQ (outcome.notSentMessage, juce::String::fromUTF8 (c.saidWhenNotSent));
    }
}

TEST (ControlModelClicks, SpanCalibrationNeedsAMassAndACanIdWithoutDigitsErasesTheCell)
{
    ControlModel model (true);
    model.select (1);
    auto fields = someFields();
    for (const char* notANumber : { "", "12.5кг", "1,2,3", "  " })
    {
        fields.referenceMassText = utf8 (notANumber);
        const auto outcome = model.click (Button::calibrateSpan, fields);
        EXPECT_TRUE (outcome.commands.empty()) << '"' << notANumber << '"';
        EXPECT_EQ (outcome.statusMessage, utf8 ("Масса груза: введите число, например 12,5")) << '"' << notANumber << '"';
    }
    // Without a number the other commands carry 0 for the mass.
    fields.referenceMassText = "abc";
    const auto zero = model.click (Button::calibrateZero, fields);
    ASSERT_EQ (zero.commandsOnYes.size(), 1u);
    EXPECT_EQ (zero.commandsOnYes[0].referenceMassGrams, 0);
    fields.referenceMassText = " 12,5 ";
    const auto span = model.click (Button::calibrateSpan, fields);
    ASSERT_EQ (span.commandsOnYes.size(), 1u);
    EXPECT_EQ (span.commandsOnYes[0].referenceMassGrams, 12500);

    auto& record = model.table()[1];
    record.controlMass = 700;
    record.version = 0x0305;
    fields.canIdText = "zz";
    model.click (Button::setCanId, fields);
    EXPECT_EQ (+record.canId, 0u);
    EXPECT_EQ (+record.controlMass, 0);
    EXPECT_EQ (+record.allowedDeviation, 100);
    EXPECT_EQ (+record.version, 0x0305);
    EXPECT_EQ (+record.cellNumber, 2);
}

TEST (ControlModelClicks, WriteToTerminalIsThirtyTwoRecordsInOneEntryAndEraseSettingsWaitsForYes)
{
    for (const bool exchange : { false, true })
    {
        auto model = modelWith (true, exchange);
        for (std::size_t i = 0; i < platformCount; ++i)
            model.table()[i].canId = static_cast<uint32_t> (0x900 + i);
        // The click asks first (the change list); the records go on yes, with the fields of the click.
        const auto click = model.click (Button::writeToTerminal, someFields());
        EXPECT_EQ (click.ask, Question::writeTable);
        EXPECT_TRUE (click.commands.empty());
        const auto outcome = model.confirm (click.ask);
        EXPECT_TRUE (outcome.oneHistoryEntry);
        ASSERT_EQ (outcome.commands.size(), platformCount);
        for (std::size_t i = 0; i < platformCount; ++i)
        {
            EXPECT_EQ (outcome.commands[i].type, WritePlatform);
            EXPECT_TRUE (sameRecord (outcome.commands[i].record, model.table()[i])) << "record " << i + 1;
            EXPECT_EQ (outcome.commands[i].referenceMassGrams, 12345);
        }

        // Erasing everything happens only on yes.
        const auto erase = model.click (Button::eraseSettings, {});
        ASSERT_EQ (erase.ask, Question::eraseSettings);
        EXPECT_EQ (+model.table()[31].canId, 0x91Fu);
        model.confirm (erase.ask);
        for (std::size_t i = 0; i < platformCount; ++i)
        {
            EXPECT_EQ (+model.table()[i].canId, 0u);
            EXPECT_EQ (+model.table()[i].allowedDeviation, 100);
            EXPECT_EQ (+model.table()[i].cellNumber, static_cast<int> (i + 1));
        }
        EXPECT_EQ (model.exchangeOn(), exchange);
    }
}

// What closing the window would lose: an edit of a platform's settings that was not
// written, saved, loaded or received since. Each step is one of the ways the table
// settles, after an edit that unsettles it.
TEST (ControlModelUnsentEdits, AnEditStaysUnsentUntilWrittenSavedLoadedOrReceived)
{
    ControlModel model (true); // the administrator's exchange is off: the table is his
    EXPECT_FALSE (model.hasUnsentEdits());
    EXPECT_TRUE (model.fileName().isEmpty());

    const auto setMass = [&] (double kilograms) {
        auto fields = someFields();
        fields.controlMassKilograms = kilograms;
        model.click (Button::setControlMass, fields);
    };
    setMass (12.5);
    EXPECT_TRUE (model.hasUnsentEdits());
    model.tableWritten();
    EXPECT_FALSE (model.hasUnsentEdits());

    model.click (Button::duty, {}); // with the exchange off the duty bit is the table's
    EXPECT_TRUE (model.hasUnsentEdits());
    model.tableSavedOrLoaded ("home.wp");
    EXPECT_FALSE (model.hasUnsentEdits());
    EXPECT_EQ (model.fileName(), "home.wp");

    // Live values the terminal reports are no edit; an image does not replace the table while the exchange is off.
    model.table()[0].currentMass += 5;
    model.table()[0].temperature += 3;
    model.takeImage (terminalImage());
    EXPECT_FALSE (model.hasUnsentEdits());

    model.click (Button::eraseSettings, {});
    model.confirm (Question::eraseSettings);
    EXPECT_TRUE (model.hasUnsentEdits());
    model.click (Button::exchange, {});
    model.confirm (Question::switchExchangeOn);
    EXPECT_TRUE (model.hasUnsentEdits()) << "nothing received yet";
    model.takeImage (terminalImage());
    EXPECT_FALSE (model.hasUnsentEdits()) << "the table is the terminal's";
    EXPECT_EQ (model.fileName(), "home.wp");
}

// A login while the program runs: the operator's model becomes the administrator's,
// with its table and exchange as they were.
TEST (ControlModelRules, ALoginKeepsTheTableAndTheExchange)
{
    ControlModel model (false);
    model.takeImage (terminalImage());
    model.select (5);
    EXPECT_FALSE (model.canEdit());
    model.setAdministrator (true);
    EXPECT_TRUE (model.canEdit());
    EXPECT_TRUE (model.canSend (true));
    EXPECT_TRUE (model.exchangeOn());
    EXPECT_EQ (model.selected(), 5u);
    EXPECT_EQ (+model.table()[5].canId, 0x106u);
}

TEST (ControlModelClicks, ABackupIsTheAdministratorsToLoadAndTheComparisonEveryonesToSee)
{
    auto operatorModel = modelWith (false, true);
    EXPECT_EQ (operatorModel.click (Button::restoreBackup, {}).file, FileWork::none);
    EXPECT_EQ (operatorModel.click (Button::compareTables, {}).file, FileWork::compare);

    // A loaded backup is the table, numbered by position; the exchange goes off so
    // that the next image does not replace it, and the model says it did.
    for (const bool exchange : { true, false })
    {
        auto model = modelWith (true, exchange);
        const auto backup = terminalImage();
        EXPECT_EQ (model.loadTable (backup.platforms), exchange);
        EXPECT_FALSE (model.exchangeOn());
        EXPECT_EQ (+model.table()[4].canId, 0x105u);
        EXPECT_EQ (+model.table()[4].cellNumber, 5);
        model.takeImage (configuration_t {});
        EXPECT_EQ (+model.table()[4].canId, 0x105u);
    }
}

// A calibration is asked first: the platform, what it shows, the reference mass of
// a span, what the terminal will do, and a zero of a platform that shows more than
// its allowed deviation warns that it seems loaded.
TEST (ControlModelCalibrations, TheQuestionNamesThePlatformItsMassAndWarnsOfALoad)
{
    struct Case
    {
        Button button;
        int32_t currentMass;
        bool linked;
        bool warns;
    };
    const Case cases[] = {
        { Button::calibrateZero, 30750, true, true }, // 30,75 kg on a platform allowed 0,5 kg
        { Button::calibrateZero, 501, true, true },
        { Button::calibrateZero, 500, true, false }, // at the allowed deviation: empty enough
        { Button::calibrateZero, -30750, true, false },
        { Button::calibrateZero, 30750, false, false }, // no link: the mass is unknown
        { Button::calibrateSpan, 30750, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "button " << static_cast<int> (c.button) << " mass " << c.currentMass << " linked " << c.linked);
        auto model = modelWith (true, true);
        auto image = terminalImage();
        auto& record = image.platforms[2];
        record.currentMass = c.currentMass;
        record.allowedDeviation = 500;
        record.state = c.linked ? onDuty | linkPresent : onDuty;
        model.takeImage (image);
        model.select (2);
        auto fields = someFields();
        const auto outcome = model.click (c.button, fields);
        const bool zero = c.button == Button::calibrateZero;
        EXPECT_EQ (outcome.ask, zero ? Question::calibrateZero : Question::calibrateSpan);
        const auto& q = outcome.question;
        EXPECT_EQ (q.title, zero ? utf8 ("Калибровка нуля") : utf8 ("Калибровка диапазона"));
        EXPECT_EQ (q.confirmButton, zero ? utf8 ("Калибровать нуль") : utf8 ("Калибровать диапазон"));
        EXPECT_TRUE (q.text.startsWith (utf8 ("Площадка ВП 03, CAN ID 0x00000103.\n"))) << q.text;
        const auto massLine = utf8 ("Текущая масса: ")
                            + (c.linked ? juce::String::formatted ("%.3f", c.currentMass / 1000.0).replaceCharacter ('.', ',') + utf8 (" кг")
                                        : utf8 ("неизвестна, нет связи с площадкой"));
        EXPECT_TRUE (q.text.contains (massLine + ".\n")) << q.text;
        EXPECT_TRUE (q.text.contains (utf8 ("Терминал сразу примет"))) << q.text;
        // The reference mass as it goes out, in grams.
        EXPECT_EQ (q.text.contains (utf8 ("Масса груза: 12,345 кг.")), ! zero) << q.text;
        EXPECT_EQ (q.warning.isNotEmpty(), c.warns) << q.warning;
        if (c.warns)
            EXPECT_TRUE (q.warning.startsWith (utf8 ("Площадка, похоже, нагружена: текущая масса "))) << q.warning;

        // Nothing changes in the model on yes: the page sends the commands.
        const auto before = model.table();
        model.confirm (outcome.ask);
        EXPECT_TRUE (sameRecord (model.table()[2], before[2]));
    }
    // The warning in full, for the guide's case.
    auto model = modelWith (true, true);
    auto image = terminalImage();
    image.platforms[0].currentMass = 30750;
    image.platforms[0].allowedDeviation = 500;
    model.takeImage (image);
    EXPECT_EQ (model.click (Button::calibrateZero, someFields()).question.warning,
               utf8 ("Площадка, похоже, нагружена: текущая масса 30,750 кг больше допустимого отклонения 0,500 кг. "
                     "Снимите груз перед калибровкой нуля."));
}

// Each value field takes the selected record's value when it changes, and only then.
TEST (ControlModelFields, TheValueFieldsFollowTheSelectedRecordWhenItChanges)
{
    auto model = modelWith (true, true);
    struct Shown
    {
        std::optional<double> mass, deviation;
    };
    const auto shown = [&] {
        const auto fields = model.valueFieldsToShow();
        return Shown { fields.controlMassKilograms, fields.allowedDeviationKilograms };
    };
    const auto expectShown = [&] (std::optional<double> mass, std::optional<double> deviation, const char* when) {
        const auto now = shown();
        EXPECT_EQ (now.mass, mass) << when;
        EXPECT_EQ (now.deviation, deviation) << when;
    };
    expectShown (0.0, 0.1, "at the start");
    expectShown ({}, {}, "nothing changed: what the user types stays");

    auto image = terminalImage();              // cell i: control mass i kg
    image.platforms[0].allowedDeviation = 100; // as the model's own empty cell
    image.platforms[4].allowedDeviation = 750;
    model.takeImage (image);
    expectShown ({}, {}, "cell 1's values are as they were");
    model.select (4);
    expectShown (4.0, 0.75, "another cell chosen");
    model.takeImage (image);
    expectShown ({}, {}, "the same image again");

    image.platforms[4].controlMass = 12300; // the terminal took another value
    model.takeImage (image);
    expectShown (12.3, {}, "the control mass changed; the allowed deviation being typed stays");

    ControlModel::Fields typed;
    typed.controlMassKilograms = 12.3;
    typed.allowedDeviationKilograms = 2.0;
    model.click (Button::setAllowedDeviation, typed);
    expectShown ({}, 2.0, "the value set");

    // A table from a file under the same selection.
    configuration_t file {};
    for (std::size_t i = 0; i < platformCount; ++i)
        file.platforms[i] = defaultPlatformRecord (i);
    file.platforms[4].controlMass = -2500;
    file.platforms[4].allowedDeviation = 100;
    model.copyTableFrom (file);
    expectShown (-2.5, 0.1, "a file loaded");
}

TEST (ControlModelOutcome, TheLineNamesTheCommandItsPlatformsAndTheHistorysOutcome)
{
    history::FileContents::Record record;
    record.entry.command = "CalibrateZero";
    record.entry.platforms = { 3 };
    EXPECT_EQ (commandOutcomeText (record), utf8 ("Калибровка нуля, ВП 03: ") + utf8 (history::outcomeText (history::Outcome::pending)));
    record.completion = history::Completion {};
    record.completion->outcome = history::Outcome::notConfirmed;
    EXPECT_EQ (commandOutcomeText (record), utf8 ("Калибровка нуля, ВП 03: не подтверждено"));

    record.entry.command = "WritePlatform";
    record.entry.platforms.clear();
    for (int platform = 1; platform <= 32; ++platform)
        record.entry.platforms.push_back (platform);
    record.completion->outcome = history::Outcome::confirmed;
    EXPECT_EQ (commandOutcomeText (record), utf8 (history::commandTitle ("WritePlatform") + ", 32 ВП: подтверждено"));

    record.entry.command = "SyncTime";
    record.entry.platforms.clear();
    EXPECT_EQ (commandOutcomeText (record), utf8 (history::commandTitle ("SyncTime") + ": подтверждено"));
}
