// The Control page with the terminal simulator on a pseudo-terminal as its
// peer: images reach the page, the lamp follows them, the connection is
// re-created after a silence, every button's frame is checked in the
// simulator's trace of what it received, and a write of the table goes only
// after its change list and the backup of the terminal's table.
#include "ControlTestSupport.h"

#include "app/LogBar.h"
#include "config/ConfigFile.h"
#include "config/TableBackups.h"
#include "support/Simulator.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace control_test;
using zet::test::pumpFor;
using zet::test::pumpUntil;
using zet::test::TerminalSimulator;
using zet::test::TraceLines;

namespace
{
// The session and the simulated terminal must be given the same port number, or no image arrives.
// The backup test also expects this number among the facts of the backup it makes.
constexpr int simulatorPort = 1;

// Lays the table out in the byte form the terminal uses, one record after another, so that a whole
// table can be compared with the bytes of a traced image or with an earlier copy of itself. The
// table must hold at least platformCount records, because the loop indexes it without a check.
std::vector<uint8_t> tableBytes (const std::vector<weightPlatformSettings_t>& table)
{
    std::vector<uint8_t> bytes (platformTableSize);
    for (std::size_t i = 0; i < platformCount; ++i)
        platformRecordToBytes (table[i], bytes.data() + i * platformRecordSize);
    return bytes;
}

// The records of a traced image as the page keeps them: numbered by position.
std::vector<uint8_t> recordsAsTabled (std::vector<uint8_t> image)
{
    // Cuts off what follows the records, such as the clock and the version text. Those bytes have
    // no place in the page's table and would make every comparison fail.
    image.resize (platformTableSize);
    // Byte 4 of a record is its platform number. It is overwritten with the position counted from
    // 1, so the record at index 2 gets 3 whatever the terminal sent there.
    for (std::size_t i = 0; i < platformCount; ++i)
        image[i * platformRecordSize + 4] = static_cast<uint8_t> (i + 1);
    return image;
}

// Picks the images the simulator sent with a correct checksum. A trace line without a "crcOk"
// field counts as bad, so an image is never taken for good by omission.
TraceLines goodImages (const TraceLines& trace)
{
    TraceLines images;
    for (const auto& line : TerminalSimulator::select (trace, "tx", ConfigurationImage))
        if (line.value ("crcOk", false))
            images.push_back (line);
    return images;
}

// Collects every frame the simulator received, of whatever type and in order of arrival. The size
// is therefore the total since the simulator started, and a frame nobody expected shows up as a
// wrong count.
TraceLines received (const TerminalSimulator& simulator)
{
    TraceLines frames;
    for (const auto& line : simulator.trace())
        if (line.value ("dir", "") == "rx")
            frames.push_back (line);
    return frames;
}

// Builds the clock text the page should show from the image's own bytes: seconds, minutes and
// hours at 834 to 836, day and month at 838 and 839, and the year at 840 with its low byte first.
// Byte 837 is not part of the text. Seconds 5, minutes 30 and hours 9 begin the text with
// "09:30:05".
juce::String clockTextOf (const std::vector<uint8_t>& image)
{
    char text[40];
    std::snprintf (text, sizeof (text), "%02d:%02d:%02d - %02d.%02d.%04d", image[836], image[835], image[834],
                   image[838], image[839], image[840] | (image[841] << 8));
    return text;
}

// The clock a command block carries is the computer's local time of the click.
void expectLocalClock (const std::vector<uint8_t>& block)
{
    // juce::Time counts months from 0 while the block counts them from 1, hence the subtraction.
    // The final argument makes the fields local time; read as UTC they would be off by the zone's
    // offset.
    const juce::Time sent (block[38] | (block[39] << 8), block[37] - 1, block[36], block[34], block[33], block[32], 0, true);
    // The block holds whole seconds, and some time passes between the click and this check, so the
    // two clocks can only be compared within a tolerance, here five seconds.
    const auto skew = std::llabs (sent.toMilliseconds() - juce::Time::getCurrentTime().toMilliseconds());
    EXPECT_LT (skew, 5000) << "clock in the block: " << sent.toString (true, true);
    // JUCE numbers the days from Sunday = 0. Sunday gives (0 + 6) % 7 + 1 = 7 and Monday gives (1
    // + 6) % 7 + 1 = 1.
    EXPECT_EQ (block[35], (sent.getDayOfWeek() + 6) % 7 + 1) << "weekday, Monday = 1";
}

// Reads a signed 32-bit value stored low byte first. The top byte is widened to unsigned before
// the shift, because a byte of 0x80 or more would not fit an int when shifted by 24. The bytes 0C
// FE FF FF give -500.
int32_t int32At (const std::vector<uint8_t>& bytes, std::size_t offset)
{
    return static_cast<int32_t> (bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16)
                                 | (static_cast<uint32_t> (bytes[offset + 3]) << 24));
}

// Reads the lamp as it is painted, not as the model reports it, by drawing a 12 by 12 piece of the
// page and taking a pixel near its middle. The coordinates are the lamp's place on the page, so
// they must follow the lamp if the layout changes.
juce::Colour lampColour (Control& page)
{
    return page.createComponentSnapshot ({ 612, 20, 12, 12 }).getPixelAt (6, 6);
}
} // namespace

// Runs a page against a simulated terminal. The terminal belongs to the fixture while each test
// keeps its dispatcher and page as locals, so those two are destroyed first and the terminal
// outlives everything that talks to it.
class ControlLink : public ::testing::Test
{
protected:
    // Call this after freshSession and before the dispatcher starts, as the tests do. The
    // assertion inside ends only this helper, so a failed start is recorded but the calling test
    // carries on.
    void startTerminal (std::vector<std::string> options = { "--steady" })
    {
        terminal = std::make_unique<zet::test::SimulatedTerminal> (std::move (options), simulatorPort);
        simulator = &terminal->simulator;
        ASSERT_TRUE (simulator->start());
    }

    // Switches the exchange on, answering its question with yes.
    static void switchExchangeOn (Control& page)
    {
        // The answer has to be in place before the click, since the question may appear as soon as
        // the button is pressed. The pump afterwards lets the message loop show and close it.
        ModalAnswers answers ({ answerAlert (utf8 ("Включить обмен с ТМ."), 1) });
        click (*page.exchangeToggle);
        ASSERT_TRUE (pumpUntil ([&] { return answers.allAnswered(); }));
    }

    // Waits until the simulator has received `count` frames in all.
    bool waitForReceived (std::size_t count, int timeoutMs = 5000)
    {
        // The count is a running total, not the number of new frames since the call, so a caller
        // waiting for its third frame passes 3. The condition holds for more frames too; tests
        // that need an exact number check the size afterwards.
        return simulator->waitForTrace ([&] (const TraceLines&) { return received (*simulator).size() >= count; }, timeoutMs);
    }

    std::unique_ptr<zet::test::SimulatedTerminal> terminal;
    // Points into `terminal` and owns nothing. It is null until the terminal is created, and
    // replacing `terminal` would leave it dangling.
    TerminalSimulator* simulator = nullptr;
};

// A present port above COM16 is offered after COM16, and choosing it works like any other.
TEST_F (ControlLink, PresentPortAboveSixteenIsOfferedAndWorks)
{
    auto& session = freshSession (false);
    // The terminal is created by hand here because startTerminal ties it to simulatorPort, and
    // this test needs number 17.
    terminal = std::make_unique<zet::test::SimulatedTerminal> (std::vector<std::string> { "--steady" }, 17);
    simulator = &terminal->simulator;
    ASSERT_TRUE (simulator->start());
    DispatcherThread dispatcher (session);
    Control page (session);

    // Sixteen ports are listed whether present or not, and the present one above them makes
    // seventeen. Indexes count from 0 while ids equal the port number, so COM17 sits at index 16
    // with id 17.
    ASSERT_EQ (page.comPortBox->getNumItems(), 17);
    EXPECT_EQ (page.comPortBox->getItemText (15), "COM16");
    EXPECT_EQ (page.comPortBox->getItemText (16), "COM17");
    EXPECT_EQ (page.comPortBox->getItemId (16), 17);
    page.comPortBox->setSelectedId (17); // as the operator's choice: an asynchronous notification
    ASSERT_TRUE (pumpUntil ([&] { return session.comPortNumber == 17; }));
    // 0x101 is the CAN id of the simulator's first platform. Seeing it in the first record shows
    // that an image has come the whole way from the chosen port to the table.
    EXPECT_TRUE (pumpUntil ([&] { return page.model.table()[0].canId == 0x101u; })) << "no images through COM17";
}

TEST_F (ControlLink, ImagesReachTheTableAndTheCellsAndTheLampFollowsThem)
{
    auto& session = freshSession (false, simulatorPort);
    startTerminal();
    DispatcherThread dispatcher (session);
    Control page (session);
    page.setBounds (80, 0, 716, 569); // as the window shows it
    page.setVisible (true);

    ASSERT_TRUE (pumpUntil ([&] { return page.model.table()[0].canId == 0x101u; }));
    // The page's table is the record part of an image the terminal sent.
    const auto images = goodImages (simulator->trace());
    const auto table = tableBytes (page.model.table());
    // Any good image may match, not just the latest, because the terminal can already have sent a
    // newer one that the page has not yet taken.
    const bool fromAnImage = std::any_of (images.begin(), images.end(), [&] (const auto& line) {
        return recordsAsTabled (TerminalSimulator::bytesOf (line)) == table;
    });
    EXPECT_TRUE (fromAnImage);

    ASSERT_TRUE (page.isOnline());
    std::set<Shown> kinds;
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        EXPECT_EQ (shownImage (*page.platformButtons[i]), expectedImage (true, page.model.table()[i])) << "cell " << i + 1;
        // A cell with CAN id 0 is empty and carries no text; the others show their number in two
        // digits, so index 2 reads "03".
        EXPECT_EQ (page.platformButtons[i]->getButtonText(), page.model.table()[i].canId != 0 ? juce::String::formatted ("%02d", static_cast<int> (i + 1)) : juce::String());
        kinds.insert (shownImage (*page.platformButtons[i]));
    }
    // Makes sure the simulator's table really exercises four different pictures. Without it the
    // loop above would also pass if all cells looked alike.
    EXPECT_EQ (kinds, (std::set<Shown> { Shown::none, Shown::normal, Shown::deviation, Shown::offDuty }));

    const auto& selected = page.model.table()[0];
    ASSERT_TRUE ((selected.state & linkPresent) != 0);
    EXPECT_EQ (page.currentMassLabel->getText(), platformInfoTexts (selected, true).currentMass);
    EXPECT_FALSE (page.currentMassLabel->getText().endsWith (" - "));
    EXPECT_TRUE (page.linkToggle->getToggleState());

    // The lamp changes with the images and the painted lamp shows its state.
    std::set<bool> lampStates;
    // The condition runs again and again while messages are pumped, and each run compares the
    // painted colour with the model's state. It ends once both states have been seen, so both
    // colours are checked.
    EXPECT_TRUE (pumpUntil ([&] {
        lampStates.insert (page.model.lampLit());
        EXPECT_EQ (lampColour (page), page.model.lampLit() ? juce::Colour (0xff00ff00) : juce::Colour (0xff005000));
        return lampStates.size() == 2;
    })) << "the lamp did not change with the images";

    // The terminal goes away: the port closes and the lamp goes dark and stays so.
    simulator->stop();
    // The port closing and the lamp going dark are waited for together, since neither has to
    // happen at the same moment as the other.
    ASSERT_TRUE (pumpUntil ([&] { return ! session.checkDevice() && ! page.model.lampLit(); }));
    // Gives later cycles time to run, so a lamp that lights up again without images would be
    // noticed.
    pumpFor (400);
    EXPECT_FALSE (page.model.lampLit());
    EXPECT_EQ (lampColour (page), juce::Colour (0xff005000));
    EXPECT_FALSE (page.isOnline());
    EXPECT_EQ (shownImage (*page.platformButtons[0]), Shown::offline);
    EXPECT_TRUE (page.currentMassLabel->getText().endsWith (" - "));
}

TEST_F (ControlLink, ImagesWithABadCrcAreDroppedAndTheGoodOnesTaken)
{
    auto& session = freshSession (false, simulatorPort);
    startTerminal ({ "--bad-crc-every", "2" }); // loads move, so consecutive images differ
    DispatcherThread dispatcher (session);
    Control page (session);
    ASSERT_TRUE (pumpUntil ([&] { return page.model.table()[0].canId == 0x101u; }));

    int fromGood = 0, fromBadOnly = 0;
    // Takes 20 samples, 50 ms apart, and looks each time for the table among all images sent so
    // far. A table found in both a good and a bad image counts as good, because the two cannot be
    // told apart.
    for (int sample = 0; sample < 20; ++sample)
    {
        pumpFor (50);
        const auto table = tableBytes (page.model.table());
        bool good = false, bad = false;
        for (const auto& line : TerminalSimulator::select (simulator->trace(), "tx", ConfigurationImage))
        {
            if (recordsAsTabled (TerminalSimulator::bytesOf (line)) == table)
                (line.value ("crcOk", false) ? good : bad) = true;
        }
        fromGood += good ? 1 : 0;
        fromBadOnly += (bad && ! good) ? 1 : 0;
    }
    EXPECT_EQ (fromBadOnly, 0);
    // Requiring all 20 also rules out a table that matches no image at all, such as a mixture of
    // two, which the count of bad matches would miss.
    EXPECT_EQ (fromGood, 20);
    const auto trace = simulator->trace();
    // Proves that bad images were really sent. If there had been none, the checks above would pass
    // without testing anything.
    EXPECT_GT (TerminalSimulator::select (trace, "tx", ConfigurationImage).size(), goodImages (trace).size());
}

TEST_F (ControlLink, WithTheExchangeOffOnlyClockAndVersionFollowTheTerminal)
{
    auto& session = freshSession (true, simulatorPort);
    startTerminal();
    DispatcherThread dispatcher (session);
    Control page (session);
    // Puts values into the table that the terminal does not have, so a single image copied into it
    // would change the bytes compared below. The two cells differ in the duty bit to give two
    // different pictures.
    page.model.table()[9].canId = 0x1234;
    page.model.table()[10].canId = 0x4321;
    page.model.table()[10].state = onDuty;
    const auto before = tableBytes (page.model.table());

    ASSERT_TRUE (pumpUntil ([&] { return page.terminalTimeEditor->getText().isNotEmpty(); }));
    // The clock shows that one image has been handled; the further half second lets more arrive,
    // each of which could overwrite the table if the exchange setting were ignored.
    pumpFor (500);
    const auto images = goodImages (simulator->trace());
    ASSERT_FALSE (images.empty());
    const auto shownClock = page.terminalTimeEditor->getText();
    EXPECT_TRUE (std::any_of (images.begin(), images.end(), [&] (const auto& line) {
        return clockTextOf (TerminalSimulator::bytesOf (line)) == shownClock;
    })) << shownClock;
    const auto last = TerminalSimulator::bytesOf (images.back());
    // The version is zero-terminated text starting at byte 842, directly after the two bytes of
    // the year.
    EXPECT_EQ (page.terminalVersionLabel->getText(), juce::String (reinterpret_cast<const char*> (last.data() + 842)));

    EXPECT_EQ (tableBytes (page.model.table()), before);
    // With the exchange off, a cell with a CAN id shows as off duty if its duty bit is clear and
    // as offline if it is set, while a cell without an id stays empty.
    EXPECT_EQ (shownImage (*page.platformButtons[9]), Shown::offDuty);
    EXPECT_EQ (shownImage (*page.platformButtons[10]), Shown::offline);
    EXPECT_EQ (shownImage (*page.platformButtons[0]), Shown::none);
}

TEST_F (ControlLink, AfterThirtyOneSilentCyclesTheConnectionIsRecreatedEveryCycle)
{
    auto& session = freshSession (false, simulatorPort);
    startTerminal();
    ASSERT_TRUE (session.createCOMConnection()); // no dispatcher: no image ever reaches the ring
    Control page (session);
    ASSERT_EQ (page.model.silentCycleCount(), 0);

    // Cycles are called directly and no messages are pumped, so no timer can add cycles of its own
    // and the count stays exact. The 31st cycle is the last that must leave the connection alone.
    for (int cycle = 1; cycle <= 31; ++cycle)
    {
        page.runCycle();
        ASSERT_TRUE (session.checkDevice()) << "cycle " << cycle;
    }
    // From the 32nd cycle on every cycle re-creates the connection. Over an open
    // port the new object cannot open the device (the old one still holds it) and
    // the old one closes; like any failed open, that makes the next attempt wait,
    // so the cycles that follow leave the port closed until one after the pause
    // opens it, and the cycle after that closes it again.
    const auto failedBefore = std::chrono::steady_clock::now();
    page.runCycle();
    EXPECT_FALSE (session.checkDevice());
    EXPECT_FALSE (page.model.lampLit());
    // Limits the loop below, so a port that never opens again fails the test instead of hanging
    // it.
    const auto deadline = failedBefore + std::chrono::seconds (5);
    int closedCycles = 0;
    while (! session.checkDevice() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        page.runCycle();
        // Counts the cycles that ran during the pause and left the port closed. The check that it
        // is above 0 shows that the reopening really was held back, not done at the first try.
        closedCycles += session.checkDevice() ? 0 : 1;
        EXPECT_FALSE (page.model.lampLit());
    }
    ASSERT_TRUE (session.checkDevice());
    EXPECT_GE (std::chrono::steady_clock::now() - failedBefore, std::chrono::milliseconds (OpenAttempts::retryDelayMs - 1)); // whole milliseconds
    EXPECT_GT (closedCycles, 0);
    // The port is open again but no image has arrived, so the silence count is still past its
    // limit and this cycle re-creates the connection once more, which closes it.
    page.runCycle();
    EXPECT_FALSE (session.checkDevice());

    // An image resets the count.
    std::vector<uint8_t> image (configurationImageSize);
    // Sealing gives the otherwise zero image a valid checksum, without which it would be dropped
    // as damaged. It is then written straight into the ring, so no open port or dispatcher is
    // needed.
    sealPayload (image.data(), image.size());
    session.configStream.writeBuff (image.data(), static_cast<uint32_t> (image.size()));
    page.runCycle();
    EXPECT_EQ (page.model.silentCycleCount(), 0);
}

TEST_F (ControlLink, WithTheExchangeOffOnlyTheRecordsGoOutAndTheyGoAsThirtyTwoFrames)
{
    auto& session = freshSession (true, simulatorPort);
    startTerminal();
    DispatcherThread dispatcher (session);
    Control page (session);
    ASSERT_FALSE (page.model.exchangeOn());

    // Index 2 is the third platform. The edits that follow apply to this selected cell, which is
    // why the third frame is the one examined byte by byte at the end.
    click (*page.platformButtons[2]);
    page.canIdEditor->setText ("0x1A2B");
    click (*page.setCanIdButton);
    page.controlMassSlider->setValue (-0.5);
    click (*page.setControlMassButton); // stored, not sent
    page.allowedDeviationSlider->setValue (1.5);
    click (*page.setAllowedDeviationButton); // stored, not sent
    click (*page.dutyButton);                // the local bit only
    for (auto* needsExchange : { page.pollCanButton.get(), page.searchPlatformsButton.get() })
        needsExchange->onClick(); // disabled offline; even a direct call sends nothing
    // The unary plus turns the field into a plain int, so it is compared and printed as a number
    // and not as a character or through a reference to the field.
    EXPECT_EQ (+page.model.table()[2].state, onDuty);

    page.calibrationMassEditor->setText ("1.005");
    {
        ModalAnswers answers ({ pressInTableDialog (juce::KeyPress::returnKey) }); // the change list, confirmed
        click (*page.writeToTerminalButton);
        ASSERT_TRUE (answers.allAnswered());
    }
    ASSERT_TRUE (waitForReceived (32));
    // Waiting for 32 frames would be satisfied by more, so this pause gives a surplus frame time
    // to arrive before the exact count is checked.
    pumpFor (300);
    const auto frames = received (*simulator);
    ASSERT_EQ (frames.size(), 32u);
    for (std::size_t k = 0; k < frames.size(); ++k)
    {
        EXPECT_EQ (frames[k].value ("type", -1), WritePlatform);
        EXPECT_TRUE (frames[k].value ("crcOk", false));
        const auto block = TerminalSimulator::bytesOf (frames[k]);
        ASSERT_EQ (block.size(), commandBlockSize);
        // Byte 4 carries the platform number from 1 to 32, so this checks that the records go out
        // in table order with none skipped or repeated.
        EXPECT_EQ (block[4], k + 1);
        std::vector<uint8_t> record (platformRecordSize);
        platformRecordToBytes (page.model.table()[k], record.data());
        EXPECT_TRUE (std::equal (record.begin(), record.end(), block.begin())) << "record " << k;
        // The mass entered was 1.005 kg, which binary floating point holds as slightly less.
        // Multiplied by 1000 and cut to whole grams it gives 1004, not 1005.
        EXPECT_EQ (int32At (block, 26), 1004);
        expectLocalClock (block);
    }
    const auto third = TerminalSimulator::bytesOf (frames[2]);
    // The third record, low bytes first: CAN id 0x1A2B, number 3, control mass -500 g as 0C FE FF
    // FF from byte 9, allowed deviation 1500 g as DC 05 00 00 from byte 13, and the duty bit 0x10
    // at byte 21. The values set offline thus reach the terminal only through this write.
    const uint8_t expected[] = { 0x2B, 0x1A, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x0C, 0xFE, 0xFF, 0xFF,
                                 0xDC, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00 };
    EXPECT_TRUE (std::equal (std::begin (expected), std::end (expected), third.begin()));
}

TEST_F (ControlLink, EachButtonSendsItsPacketOnceTheExchangeIsConfirmed)
{
    auto& session = freshSession (true, simulatorPort);
    startTerminal();
    DispatcherThread dispatcher (session);
    Control page (session);
    switchExchangeOn (page);
    ASSERT_TRUE (pumpUntil ([&] { return page.isOnline() && page.model.table()[0].canId == 0x101u; }));
    const auto buttons = onlineOnlyButtons (page);
    // The buttons may become enabled a little after the first image, so they are waited for
    // together. The loop after it then names any button that stayed disabled.
    EXPECT_TRUE (pumpUntil ([&] { return std::all_of (buttons.begin(), buttons.end(), [] (auto* b) { return b->isEnabled(); }); }));
    for (auto* button : buttons)
        EXPECT_TRUE (button->isEnabled()) << button->getButtonText();

    page.calibrationMassEditor->setText ("12.345");
    page.controlMassSlider->setValue (-0.5);
    page.allowedDeviationSlider->setValue (1.5);

    struct Case
    {
        juce::Button* button;
        packetType type;
    };
    const Case cases[] = {
        { page.syncTimeButton.get(), SyncTime },
        { page.pollCanButton.get(), PollCan },
        { page.setControlMassButton.get(), SetControlMass },
        { page.setAllowedDeviationButton.get(), SetAllowedDeviation },
        { page.dutyButton.get(), SetDuty },
        { page.calibrateZeroButton.get(), CalibrateZero },
        { page.calibrateSpanButton.get(), CalibrateSpan },
        { page.searchPlatformsButton.get(), SearchPlatforms },
    };
    // The running total of frames. Each click must add exactly one, so the frame of the current
    // case is at index sent - 1.
    std::size_t sent = 0;
    for (const auto& c : cases)
    {
        // The calibrations go once their question is answered with yes.
        std::vector<ModalAnswers::Step> yes;
        // Only the two calibrations ask a question. For the other buttons the list stays empty,
        // and there is nothing to wait for after the click.
        if (c.type == CalibrateZero)
            yes.push_back (answerAlert (utf8 ("Калибровка нуля"), 1));
        if (c.type == CalibrateSpan)
            yes.push_back (answerAlert (utf8 ("Калибровка диапазона"), 1));
        ModalAnswers answers (std::move (yes));
        click (*c.button);
        ASSERT_TRUE (pumpUntil ([&] { return answers.allAnswered(); })) << c.button->getButtonText();
        ++sent;
        ASSERT_TRUE (waitForReceived (sent)) << c.button->getButtonText();
        const auto frame = received (*simulator).at (sent - 1);
        EXPECT_EQ (frame.value ("type", -1), c.type) << c.button->getButtonText();
        EXPECT_TRUE (frame.value ("crcOk", false));
        const auto block = TerminalSimulator::bytesOf (frame);
        ASSERT_EQ (block.size(), commandBlockSize);
        // The id's two low bytes, low byte first: 0x01 and 0x01 make 0x101. Each command carries
        // the record of the selected platform, here the first.
        EXPECT_EQ (block[0] | (block[1] << 8), 0x101) << "the selected platform's record";
        EXPECT_EQ (block[4], 1);
        // The calibration mass travels in every command, not only in the span calibration: 12.345
        // kg is 12345 g.
        EXPECT_EQ (int32At (block, 26), 12345);
        expectLocalClock (block);
        if (c.type == SetControlMass)
        {
            EXPECT_EQ (int32At (block, 9), -500);
        }
        if (c.type == SetAllowedDeviation)
        {
            EXPECT_EQ (int32At (block, 13), 1500);
        }
    }
    // Leaves time for a frame sent twice or late, which the exact total below would then reveal.
    pumpFor (300);
    EXPECT_EQ (received (*simulator).size(), sent);
}

// The span calibration with a mass that is no number sends nothing and says why on
// the status bar; a mass written with a comma goes out as the number it is.
TEST_F (ControlLink, SpanCalibrationWithoutANumberSendsNothingAndACommaIsADecimalSeparator)
{
    auto& session = freshSession (true, simulatorPort);
    startTerminal();
    DispatcherThread dispatcher (session);
    Control page (session);
    switchExchangeOn (page);
    ASSERT_TRUE (pumpUntil ([&] { return page.isOnline() && page.calibrateSpanButton->isEnabled(); }));

    for (const char* notANumber : { "", "12.5кг", "1,2,3", "abc", "  " })
    {
        // Cleared before each attempt, so the message found afterwards must come from this click
        // and not from the one before it.
        LogBar::getInstance()->message.clear();
        page.calibrationMassEditor->setText (utf8 (notANumber));
        click (*page.calibrateSpanButton);
        EXPECT_EQ (LogBar::getInstance()->message, utf8 ("Масса груза: введите число, например 12,5")) << '"' << notANumber << '"';
    }
    // One pause after all five attempts is enough, since a frame from any of them would still be
    // in the trace.
    pumpFor (500);
    EXPECT_TRUE (received (*simulator).empty()) << "a span calibration went out without a mass";

    // The spaces around the number are ignored and the comma is read as the decimal point, so 12,5
    // kg goes out as 12500 g.
    page.calibrationMassEditor->setText (" 12,5 ");
    ModalAnswers yes ({ answerAlert (utf8 ("Калибровка диапазона"), 1) });
    click (*page.calibrateSpanButton);
    ASSERT_TRUE (pumpUntil ([&] { return yes.allAnswered(); }));
    ASSERT_TRUE (waitForReceived (1));
    pumpFor (300);
    const auto frames = received (*simulator);
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_EQ (frames[0].value ("type", -1), CalibrateSpan);
    EXPECT_EQ (int32At (TerminalSimulator::bytesOf (frames[0]), 26), 12500);
}

TEST_F (ControlLink, OperatorSwitchesDutyAndChoosesAPortWithoutSendingAnythingElse)
{
    auto& session = freshSession (false, simulatorPort);
    startTerminal();
    DispatcherThread dispatcher (session);
    Control page (session);
    ASSERT_TRUE (pumpUntil ([&] { return page.isOnline() && page.model.table()[0].canId == 0x101u; }));

    click (*page.dutyButton);
    ASSERT_TRUE (waitForReceived (1));
    EXPECT_EQ (received (*simulator).at (0).value ("type", -1), SetDuty);

    // Exchange off: the duty button changes the local bit only.
    click (*page.exchangeToggle);
    ASSERT_FALSE (page.model.exchangeOn());
    // A copy taken before the click. The exclusive or below expects only the duty bit to flip and
    // every other bit to stay as it was.
    const uint8_t state = page.model.table()[0].state;
    click (*page.dutyButton);
    EXPECT_EQ (+page.model.table()[0].state, state ^ onDuty);

    page.comPortBox->setSelectedId (3);
    ASSERT_TRUE (pumpUntil ([&] { return session.comPortNumber == 3; }));
    pumpFor (300);
    // The single frame is the first duty command, so neither the local duty change nor the choice
    // of a port sent anything.
    EXPECT_EQ (received (*simulator).size(), 1u);
    EXPECT_FALSE (session.checkDevice()); // COM3 does not exist
}

// "Стереть настройки" then "Записать в ТМ": the change list says that every
// platform goes; Escape sends nothing; Return keeps the terminal's table as a
// backup first and then sends the 32 frames, and the status bar names the file.
TEST_F (ControlLink, EraseThenWriteShowsTheWipeEscapeSendsNothingAndReturnWritesAfterTheBackup)
{
    auto& session = freshSession (true, simulatorPort);
    const auto backupFolder = configfile::defaultBackupFolder();
    // The default folder may hold backups from earlier runs. Removing it lets the test expect
    // exactly one backup at the end.
    std::filesystem::remove_all (backupFolder);
    startTerminal();
    DispatcherThread dispatcher (session);
    Control page (session);
    // The change list and the backup are both made from the last valid image, so one must have
    // arrived before the write is tried.
    ASSERT_TRUE (pumpUntil ([&] { return session.imageIntake.lastValid().has_value(); }));
    // This is a copy, because images keep arriving and would replace the stored one before the
    // backup is compared with it.
    const auto terminalTable = *session.imageIntake.lastValid();
    {
        ModalAnswers answers ({ answerAlert (utf8 ("Удаление настроек."), 1) });
        click (*page.eraseSettingsButton);
        ASSERT_TRUE (answers.allAnswered());
    }

    TableView shown;
    {
        ModalAnswers answers ({ pressInTableDialog (juce::KeyPress::escapeKey, &shown) });
        click (*page.writeToTerminalButton);
        ASSERT_TRUE (answers.allAnswered());
    }
    EXPECT_EQ (LogBar::getInstance()->message, utf8 ("Запись в ТМ отменена: ничего не отправлено"));
    EXPECT_EQ (shown.title, utf8 ("Запись таблицы в ТМ"));
    EXPECT_EQ (shown.confirmText, utf8 ("Записать 32 площадки"));
    ASSERT_EQ (shown.warningLines, 1);
    EXPECT_EQ (shown.lines[0], utf8 ("Все площадки будут стёрты: после записи в ТМ не останется ни одной площадки."));
    EXPECT_EQ (shown.lines[1], utf8 ("Без изменений площадок: 24 из 32."));
    // The simulator's eight cells, four fields each, but the duty of the four off duty.
    ASSERT_EQ (shown.rows.size(), 8u * 4u - 4u);
    EXPECT_EQ (shown.rows[0].joinIntoString (" | "), utf8 ("01 | CAN ID | 0x00000101 | 0x00000000 (пусто)"));
    EXPECT_EQ (shown.rows[1].joinIntoString (" | "), utf8 ("01 | контрольная масса | 10,000 кг | 0,000 кг"));
    pumpFor (500); // a frame sent would have reached the simulator by now
    EXPECT_TRUE (received (*simulator).empty());
    // The backup is made only after the confirmation, so a cancelled write leaves none behind.
    EXPECT_TRUE (configfile::listBackups (backupFolder).empty());

    {
        ModalAnswers answers ({ pressInTableDialog (juce::KeyPress::returnKey) });
        click (*page.writeToTerminalButton);
        ASSERT_TRUE (answers.allAnswered());
    }
    const auto backups = configfile::listBackups (backupFolder);
    ASSERT_EQ (backups.size(), 1u);
    EXPECT_EQ (LogBar::getInstance()->message,
               utf8 ("В ТМ записаны 32 площадки, изменено площадок: 8; резервная копия таблицы ТМ: ") + utf8 (backups[0].path));
    ASSERT_TRUE (backups[0].facts.has_value());
    EXPECT_EQ (backups[0].facts->comPort, simulatorPort);
    EXPECT_EQ (backups[0].facts->terminalVersion, "ZET-SIM 1.0");
    EXPECT_EQ (backups[0].platformsInUse, 8);
    configfile::LoadedConfiguration kept;
    juce::String error;
    ASSERT_TRUE (configfile::loadConfigurationFile (juce::File (utf8 (backups[0].path)), kept, error)) << error;
    // Compares the settings only. Measured values such as the current mass may differ from one
    // image to the next and say nothing about whether the backup is right.
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        EXPECT_EQ (+kept.records[i].canId, +terminalTable.platforms[i].canId) << i;
        EXPECT_EQ (+kept.records[i].controlMass, +terminalTable.platforms[i].controlMass) << i;
        EXPECT_EQ (+kept.records[i].allowedDeviation, +terminalTable.platforms[i].allowedDeviation) << i;
    }

    ASSERT_TRUE (waitForReceived (32));
    const auto frames = received (*simulator);
    ASSERT_EQ (frames.size(), 32u);
    for (std::size_t k = 0; k < frames.size(); ++k)
    {
        EXPECT_EQ (frames[k].value ("type", -1), WritePlatform);
        const auto block = TerminalSimulator::bytesOf (frames[k]);
        EXPECT_EQ (block[4], k + 1);
        // Joining the four bytes with "or" gives 0 only if each of them is 0, so this checks the
        // whole CAN id at once.
        EXPECT_EQ (block[0] | block[1] | block[2] | block[3], 0) << "an erased record: CAN id 0";
    }
}

// A backup that cannot be written stops the write, and the status bar says why.
TEST_F (ControlLink, AFailedBackupStopsTheWriteAndSaysWhy)
{
    auto& session = freshSession (true, simulatorPort);
    const auto backupFolder = configfile::defaultBackupFolder();
    std::filesystem::remove_all (backupFolder);
    // The parent folder has to exist before a file can be created in it. That file then occupies
    // the path where the backup folder should be made, which forces the failure.
    std::filesystem::create_directories (std::filesystem::path (backupFolder).parent_path());
    std::ofstream (backupFolder) << "a file where the folder of backups belongs";
    ASSERT_TRUE (std::filesystem::is_regular_file (backupFolder));
    startTerminal();
    DispatcherThread dispatcher (session);
    Control page (session);
    ASSERT_TRUE (pumpUntil ([&] { return session.imageIntake.lastValid().has_value(); }));

    {
        // The write is confirmed here, so the failed backup is the only thing left that can keep
        // the frames from going out.
        ModalAnswers answers ({ pressInTableDialog (juce::KeyPress::returnKey) });
        click (*page.writeToTerminalButton);
        ASSERT_TRUE (answers.allAnswered());
    }
    const auto message = LogBar::getInstance()->message;
    EXPECT_TRUE (message.startsWith (utf8 ("Запись в ТМ не выполнена: не удалось сохранить резервную копию таблицы ТМ в ") + utf8 (backupFolder)))
        << message;
    pumpFor (500);
    EXPECT_TRUE (received (*simulator).empty());
    // Removes the blocking file, since other tests use the same default path and need to create a
    // folder there.
    std::filesystem::remove (backupFolder);
}

// "Восстановить…" lists the backups newest first and loads the chosen one into the
// table (the exchange goes off, or the next image would replace it); its write
// then shows what it changes on the terminal.
TEST_F (ControlLink, ABackupComesBackIntoTheTableAndItsWriteShowsTheChanges)
{
    auto& session = freshSession (true, simulatorPort);
    const auto backupFolder = configfile::defaultBackupFolder();
    std::filesystem::remove_all (backupFolder);
    std::vector<weightPlatformSettings_t> older, newer;
    for (std::size_t i = 0; i < platformCount; ++i)
    {
        older.push_back (defaultPlatformRecord (i));
        newer.push_back (defaultPlatformRecord (i));
    }
    // Differs from the simulator's first platform in its control mass, 15000 g against 10000 g, so
    // the restored table can be told from the terminal's.
    newer[0].canId = 0x101;
    newer[0].controlMass = 15000;
    newer[0].allowedDeviation = 500;
    newer[0].state = onDuty;
    // The older backup is written first, so the list can show the newest on top only by sorting on
    // the time and not by keeping the order of writing.
    ASSERT_TRUE (configfile::writeBackup (backupFolder, "2027-01-02_09-00-00", older.data(), { 4, "", "ZET 1.0" }).written);
    ASSERT_TRUE (configfile::writeBackup (backupFolder, "2027-01-03_09-00-00", newer.data(), { 1, "", "ZET-SIM 1.0" }).written);

    startTerminal();
    DispatcherThread dispatcher (session);
    Control page (session);
    // The exchange must be on beforehand, otherwise the check that restoring switches it off would
    // prove nothing.
    switchExchangeOn (page);
    ASSERT_TRUE (pumpUntil ([&] { return page.model.table()[0].canId == 0x101u; }));

    TableView shown;
    {
        // Return accepts the row selected when the dialog opens, and the checks below show that
        // this is the newest backup.
        ModalAnswers answers ({ pressInTableDialog (juce::KeyPress::returnKey, &shown) });
        click (*page.restoreBackupButton);
        ASSERT_TRUE (answers.allAnswered());
    }
    ASSERT_EQ (shown.rows.size(), 2u);
    EXPECT_EQ (shown.rows[0].joinIntoString (" | "), utf8 ("03.01.2027 09:00:00 | COM1 | — | ZET-SIM 1.0 | 1"));
    // The last column is the number of platforms in use: 0 here, because the older table holds
    // only default records, and 1 in the row above.
    EXPECT_EQ (shown.rows[1].joinIntoString (" | "), utf8 ("02.01.2027 09:00:00 | COM4 | — | ZET 1.0 | 0"));
    EXPECT_FALSE (page.model.exchangeOn());
    EXPECT_FALSE (page.exchangeToggle->getToggleState());
    EXPECT_TRUE (LogBar::getInstance()->message.startsWith (utf8 ("В таблицу загружена резервная копия от 03.01.2027 09:00:00")));
    pumpFor (300); // images keep coming; the table stays the backup's
    EXPECT_EQ (+page.model.table()[0].controlMass, 15000);
    EXPECT_EQ (+page.model.table()[1].canId, 0u);

    {
        ModalAnswers answers ({ pressInTableDialog (juce::KeyPress::escapeKey, &shown) });
        click (*page.writeToTerminalButton);
        ASSERT_TRUE (answers.allAnswered());
    }
    const auto& terminal = *session.imageIntake.lastValid();
    // The expected rows come from the same comparison the page relies on, so this shows that the
    // right two tables were compared. The literal row checked next pins down the content and the
    // direction, from the terminal's value to the new one.
    EXPECT_EQ (shown.rows, changesView (compareTables (terminal.platforms, page.model.table().data())).rows);
    EXPECT_EQ (shown.rows[0].joinIntoString (" | "), utf8 ("01 | контрольная масса | 10,000 кг | 15,000 кг"));
    EXPECT_TRUE (received (*simulator).empty());
}
