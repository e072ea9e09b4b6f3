/*
 * Plain functions that turn a platform record, a typed text or a time into values the Control page
 * can show or send. They keep no settings between calls, and resetPlatformRecord alone changes
 * what it is given. Both conversions from kilograms to grams end in truncateToInt32, so an
 * oversized number is held at a limit instead of wrapping. The functions for texts and indicators
 * take `live` ready-made, so one decision by the caller keeps the two in agreement.
 */
#include "models/ControlLogic.h"

#include "core/Utf8.h"
#include "core/DecimalText.h"
#include "history/HistoryTexts.h"

#include <cmath>
#include <limits>

using zet::utf8;

namespace
{
// A double as int32_t, truncated toward zero; out-of-range values are held at
// the ends of the range and a value that is no number gives 0.
int32_t truncateToInt32 (double value)
{
    // An infinity goes to the end of its own sign; NaN fails both comparisons with zero and so
    // reaches the 0.
    if (! std::isfinite (value))
        return value > 0 ? std::numeric_limits<int32_t>::max()
             : value < 0 ? std::numeric_limits<int32_t>::min()
                         : 0;
    // Casting a double outside the int32_t range is undefined behaviour, so both ends are caught
    // before the cast. Both limits are exact in a double.
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t> (value);
}

// The space flag keeps a column for the sign and the width is 8, so masses line up: 12500 gives "
// 12.500" and -500 gives "  -0.500".
juce::String kilograms (int32_t grams) { return juce::String::formatted ("% 8.3f", grams / 1000.0); }
// One decimal, with a space where a minus would stand: 235 gives " 23.5", -5 gives "-0.5".
juce::String degrees (int16_t tenths) { return juce::String::formatted ("% 3.1f", tenths / 10.0); }

const juce::String& notLive()
{
    static const juce::String text (" - ");
    return text;
}
} // namespace

LocalClock localClockOf (const juce::Time& t)
{
    const int dayOfWeek = t.getDayOfWeek(); // 0 = Sunday
    LocalClock clock {};
    clock.seconds = static_cast<uint8_t> (t.getSeconds());
    clock.minutes = static_cast<uint8_t> (t.getMinutes());
    clock.hours = static_cast<uint8_t> (t.getHours());
    // Sunday moves from 0 to 7 while Monday to Saturday keep 1 to 6, so the week runs from Monday
    // to Sunday.
    clock.weekday = static_cast<uint8_t> (dayOfWeek == 0 ? 7 : dayOfWeek);
    clock.day = static_cast<uint8_t> (t.getDayOfMonth());
    clock.month = static_cast<uint8_t> (t.getMonth() + 1); // JUCE counts months from 0
    clock.year = static_cast<uint16_t> (t.getYear());
    return clock;
}

std::optional<int32_t> parseReferenceMass (const juce::String& kilogramsText)
{
    const auto kilograms = parseTypedNumber (kilogramsText);
    // Failure needs a result of its own because 0 is also a number a user can type.
    // ControlModel::click refuses a span calibration on it, while commandFor replaces it with 0.
    if (! kilograms)
        return std::nullopt;
    // The product of a float and 1000 is exact in double precision, so the
    // truncation sees the float's true value: 1.005f is 1.00499999…
    const float kg = static_cast<float> (*kilograms);
    return truncateToInt32 (static_cast<double> (kg) * 1000.0);
}

uint32_t parseCanIdText (const juce::String& text)
{
    uint32_t value = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        // The lookup gives -1 for a character that is no hexadecimal digit, so prefixes and
        // separators drop out: "0x1A" is read as 0, 1, A and gives 26.
        const int digit = juce::CharacterFunctions::getHexDigitValue (*p);
        if (digit >= 0)
            value = (value << 4) + static_cast<uint32_t> (digit);
    }
    // A text without any hexadecimal digit ends here as 0, the id that marks an empty cell.
    return value;
}

int32_t sliderKilogramsToGrams (double kilograms)
{
    // Rounding comes first, so the truncation has no fraction left to cut and only guards the
    // range: 12.3 gives 12300.
    return truncateToInt32 (std::round (kilograms * 1000.0));
}

void resetPlatformRecord (weightPlatformSettings_t& record, std::size_t index)
{
    // Read before the assignment below, which overwrites the whole record, version included.
    const uint16_t version = record.version;
    record = defaultPlatformRecord (index);
    record.allowedDeviation = 100;
    record.version = version;
}

CellImage chooseCellImage (bool online, const weightPlatformSettings_t& record)
{
    // The order of the tests is their priority. An empty or off-duty cell looks the same with the
    // port closed, since both facts belong to the table; the link and deviation bits count only
    // online, because offline they may be left over from an earlier image.
    if (record.canId == 0)
        return CellImage::empty;
    if ((record.state & onDuty) == 0)
        return CellImage::offDuty;
    if (! online)
        return CellImage::offline;
    if ((record.state & linkPresent) == 0)
        return CellImage::noLink;
    return (record.state & massDeviation) != 0 ? CellImage::deviation : CellImage::normal;
}

juce::String cellText (const weightPlatformSettings_t& record, std::size_t index)
{
    if (record.canId == 0)
        return {};
    return juce::String::formatted ("%02d", static_cast<int> (index + 1));
}

PlatformInfoTexts platformInfoTexts (const weightPlatformSettings_t& r, bool live)
{
    // The high byte is the major version and the low byte the minor, each printed in decimal:
    // 0x010A shows as "01.10".
    const int major = r.version >> 8;
    const int minor = r.version & 0xFF;

    PlatformInfoTexts texts;
    texts.caption = utf8 ("Данные по площадке (версия ") + juce::String::formatted ("%02d.%02d", major, minor) + ")";
    texts.canId = utf8 ("CAN ID                   :") + juce::String (canIdHex (r.canId));
    texts.number = utf8 ("№                        :") + juce::String::formatted (" %02d", static_cast<int> (r.cellNumber));
    // Mass, deviation and temperature are readings and need a live platform; the control mass and
    // the allowed deviation are settings held in the table, so they are shown regardless.
    texts.currentMass = utf8 ("Текущая масса,кг         :") + (live ? kilograms (r.currentMass) : notLive());
    texts.controlMass = utf8 ("Контрольная масса,кг     :") + kilograms (r.controlMass);
    texts.allowedDeviation = utf8 ("Допустимое отклонение,кг :") + kilograms (r.allowedDeviation);
    texts.currentDeviation = utf8 ("Текущее отклонение,кг    :") + (live ? kilograms (r.currentDeviation) : notLive());
    texts.temperature = utf8 ("Температура,ºC           :") + (live ? degrees (r.temperature) : notLive());
    // The button names the action a click would take, so it reads opposite to the present state.
    texts.dutyButton = (r.state & onDuty) != 0 ? utf8 ("Снять с дежурства") : utf8 ("Поставить на дежурство");
    return texts;
}

IndicatorStates indicatorStates (const weightPlatformSettings_t& r, bool live)
{
    IndicatorStates states {};
    states.duty = (r.state & onDuty) != 0;
    states.massDeviation = live && (r.state & massDeviation) != 0;
    states.link = live && (r.state & linkPresent) != 0;
    states.zeroCalibration = live && (r.state & zeroCalibration) != 0;
    states.spanCalibration = live && (r.state & spanCalibration) != 0;
    return states;
}

juce::String terminalClockText (const TerminalClock& c)
{
    return juce::String::formatted ("%02d:%02d:%02d - %02d.%02d.%04d", c.hours, c.minutes, c.seconds, c.day, c.month, static_cast<int> (c.year));
}

juce::String commandOutcomeText (const history::FileContents::Record& record)
{
    const auto& platforms = record.entry.platforms;
    std::string text = history::commandTitle (record.entry.command);
    // Four platforms give ", 4 ВП" and three are still listed; an empty list adds nothing after
    // the title.
    if (platforms.size() > 3)
        text += ", " + std::to_string (platforms.size()) + " ВП";
    else if (! platforms.empty())
        text += ", ВП " + history::platformsText (platforms);
    return utf8 (text + ": " + history::outcomeTextOf (record));
}
