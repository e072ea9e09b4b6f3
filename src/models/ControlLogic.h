#pragma once

#include "history/History.h"
#include "wire/ConfigurationLayout.h"
#include "wire/ImageFields.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>

// What the Control page computes without widgets or a port: the clock its
// command blocks carry (wire/CommandBlock.h builds them), the parsing of its text
// fields, the choice of a cell's image and the texts of the selected platform's
// data block.

// The computer's local clock as every command block carries it: the same
// fields, in the same order, as the terminal's clock in its image.
using LocalClock = TerminalClock;
LocalClock localClockOf (const juce::Time& localTime);

// The reference-mass text in kilograms (a point or a comma before the
// fraction, see parseTypedNumber), read as a single-precision number, times 1000
// in double precision, truncated toward zero: "1.005" and "1,005" give 1004. A
// value beyond the 32-bit range is held at its end instead of overflowing. A text
// that is no number gives nothing: no reference mass may be sent for it.
std::optional<int32_t> parseReferenceMass (const juce::String& kilogramsText);

// The CAN-id text as hexadecimal: every hexadecimal digit, in order, shifts the
// value four bits left and is added; every other character is skipped. 32-bit,
// so only the last eight digits count.
uint32_t parseCanIdText (const juce::String& text);

// A slider value in kilograms as grams for a record. Slider values sit on a grid
// of 0.1 kg, so the nearest gram is the exact one; plain truncation would turn a
// value held as 0.49999… into 499 g.
int32_t sliderKilogramsToGrams (double kilograms);

// The page's own reset of a cell: an empty cell with a 100 g allowed deviation;
// the platform's version is kept.
void resetPlatformRecord (weightPlatformSettings_t& record, std::size_t index);

enum class CellImage
{
    empty, // canId 0: no number, no image
    offDuty,
    noLink,
    deviation,
    normal,
    offline
};

// The image of a cell: the page is online (port open and exchange on), then the
// record's duty, link and deviation bits decide.
CellImage chooseCellImage (bool online, const weightPlatformSettings_t& record);

// A cell's caption: the cell number "01" … "32" from its position, empty for an empty cell.
juce::String cellText (const weightPlatformSettings_t& record, std::size_t index);

// The texts of the selected platform's data block. `live` means the page is
// online and the terminal has a link with the platform; otherwise the reported
// values show " - ". The colon of every data text is its 26th character.
struct PlatformInfoTexts
{
    juce::String caption;
    juce::String canId;
    juce::String number;
    juce::String currentMass;
    juce::String controlMass;
    juce::String allowedDeviation;
    juce::String currentDeviation;
    juce::String temperature;
    juce::String dutyButton;
};
PlatformInfoTexts platformInfoTexts (const weightPlatformSettings_t& record, bool live);

// The five state indicators: duty always, the other four only while live.
struct IndicatorStates
{
    bool duty;
    bool massDeviation;
    bool link;
    bool zeroCalibration;
    bool spanCalibration;
};
IndicatorStates indicatorStates (const weightPlatformSettings_t& record, bool live);

// The terminal's clock as "hh:mm:ss - dd.mm.yyyy".
juce::String terminalClockText (const TerminalClock& clock);

// The line the Control page shows of the last command the history kept, with the
// outcome the history decided (its own texts): "Калибровка нуля, ВП 03:
// подтверждено". Up to three platforms are named, more are counted ("32 ВП"); a
// command of the whole terminal names none.
juce::String commandOutcomeText (const history::FileContents::Record& record);
