/*
 * Turns captured frames and link counters into Russian text, and counters into rates per second.
 * decodedFrameText writes a heading, then picks a decoder by the frame's direction, type and
 * length; frameLineText puts the same frame on one line with its bytes. Those functions keep no
 * state. LinkRates does: it remembers the counters as they stood when the last interval closed,
 * and each update measures against them.
 */
#include "models/LinkHealthLogic.h"

#include "core/Utf8.h"
#include "models/ControlLogic.h"
#include "core/DecimalText.h"
#include "journal/JournalText.h"
#include "wire/CommandBlock.h"
#include "wire/Commands.h"
#include "wire/ConfigurationLayout.h"
#include "wire/ImageFields.h"
#include "wire/JournalLayout.h"

#include <algorithm>
#include <array>
#include <string>

using zet::utf8;

namespace
{
// "name" padded to `width` characters, then the value.
juce::String counterLine (const char* name, uint64_t value, int width)
{
    // The padding does not cut a longer name, so a width must exceed its longest name or the
    // number runs into it. The cast picks a 64-bit constructor that juce::String has.
    return utf8 (name).paddedRight (' ', width) + juce::String (static_cast<juce::int64> (value)) + "\n";
}

// A frame that did not get where it was going: a command not written, a payload its full ring dropped.
juce::String undeliveredText (const FrameLog::Record& frame, const char* separator)
{
    // The same flag means different things by direction: an outbound frame was not written to the
    // port, an inbound one was dropped because its buffer was full. A delivered frame adds
    // nothing, not even the separator.
    if (frame.delivered)
        return {};
    return juce::String (separator) + (frame.outbound ? utf8 ("не записан") : utf8 ("потерян: буфер переполнен"));
}

juce::String yesNo (bool value) { return value ? utf8 ("да") : utf8 ("нет"); }

// Reads the payload as a whole command block, so the caller must have checked its length. Journal
// commands lay the block out differently and are told apart by the packet table; one that carries
// neither an interval nor a record number gives an empty text. A type the table does not know is
// read as an ordinary command.
juce::String commandText (const FrameLog::Record& frame)
{
    juce::String text;
    const auto* info = packetInfo (frame.type);
    if (info != nullptr && info->journalCommand)
    {
        const auto fields = readJournalCommandBlock (frame.payload);
        if ((info->carries & carriesJournalInterval) != 0)
            text << utf8 ("Интервал записи, с       : ") << juce::String (fields.settings.intervalSeconds) << "\n"
                 << utf8 ("Порог изменения массы, г : ") << juce::String (fields.settings.thresholdGrams) << "\n";
        else if ((info->carries & carriesRecordNumber) != 0)
            text << utf8 ("Номер записи             : ") << juce::String (fields.value) << "\n";
        return text;
    }
    const auto fields = readCommandBlock (frame.payload);
    const auto record = platformInfoTexts (fields.record, false);
    // These values come from a command and are not measurements, hence the false for live above.
    // The reference mass is held in grams and shown in kilograms with three decimals, so 1500 is
    // shown as 1.5 kg, right-aligned in eight characters.
    text << record.canId << "\n"
         << record.number << "\n"
         << record.controlMass << "\n"
         << record.allowedDeviation << "\n"
         << utf8 ("На дежурстве             : ") << yesNo ((fields.record.state & onDuty) != 0) << "\n"
         << utf8 ("Эталонная масса, кг      :") << decimalCommaText (fields.referenceMassGrams / 1000.0, 3).paddedLeft (' ', 8) << "\n"
         << utf8 ("Часы ПК                  : ") << terminalClockText (fields.clock) << "\n";
    return text;
}

juce::String imageText (const FrameLog::Record& frame, std::size_t platformIndex)
{
    const auto image = configurationFromBytes (frame.payload);
    const auto journal = journalSettingsOf (image);
    // The remainder keeps an index past the last platform inside the array. The same remainder
    // plus one is printed below, so index 0 appears as platform 1.
    const auto& platform = image.platforms[platformIndex % platformCount];
    // The link bit of the platform's own state decides whether its texts and indicators are made
    // as live ones.
    const bool live = (platform.state & linkPresent) != 0;
    const auto record = platformInfoTexts (platform, live);
    const auto states = indicatorStates (platform, live);
    juce::String text;
    text << utf8 ("Часы ТМ                  : ") << terminalClockText (clockOf (image)) << "\n"
         << utf8 ("Версия ТМ                : ") << terminalVersionString (image) << "\n"
         << utf8 ("Записей в журнале        : ") << juce::String (journal.recordCount) << "\n"
         << utf8 ("Интервал записи, с       : ") << juce::String (journal.interval) << "\n"
         << utf8 ("Порог изменения массы, г : ") << juce::String (journal.massThreshold) << "\n"
         << utf8 ("ВП ") << juce::String (static_cast<int> (platformIndex % platformCount) + 1) << ": " << record.caption << "\n"
         << record.canId << "\n"
         << record.number << "\n"
         << record.currentMass << "\n"
         << record.controlMass << "\n"
         << record.allowedDeviation << "\n"
         << record.currentDeviation << "\n"
         << record.temperature << "\n"
         << utf8 ("Дежурство/Связь/ОМ/К0/КД : ") << yesNo (states.duty) << "/" << yesNo (states.link) << "/"
         << yesNo (states.massDeviation) << "/" << yesNo (states.zeroCalibration) << "/" << yesNo (states.spanCalibration) << "\n";
    return text;
}
} // namespace

juce::String frameTypeName (uint8_t type)
{
    if (const auto* info = packetInfo (type))
        return utf8 (info->frameTitle);
    return utf8 ("тип ") + juce::String (type);
}

juce::String frameTimeText (int64_t timeMs)
{
    const juce::Time time (timeMs);
    // The strftime-style format has no milliseconds, so they are added separately, padded to three
    // digits: 7 ms gives ",007".
    return time.formatted ("%H:%M:%S") + juce::String::formatted (",%03d", time.getMilliseconds());
}

bool frameCrcOk (const FrameLog::Record& frame)
{
    return payloadCrcMatches (frame.payload, frame.length);
}

juce::String frameHexText (const FrameLog::Record& frame, std::size_t maxBytes)
{
    static const char digits[] = "0123456789abcdef";
    // The limit counts header bytes too, so a small maxBytes may show little or nothing of the
    // payload.
    const std::size_t total = frameHeaderSize + frame.length;
    const std::size_t shown = std::min (total, maxBytes);
    std::string text;
    text.reserve (shown * 3 + 4);
    for (std::size_t i = 0; i < shown; ++i)
    {
        // The record holds the type and payload but not the marker, so the header is rebuilt:
        // three marker bytes, then the type. Index 4 must be the first payload byte, which makes
        // this depend on frameHeaderSize being 4.
        const uint8_t b = i < 3 ? frameMarker[i] : i == 3 ? frame.type
                                                          : frame.payload[i - frameHeaderSize];
        if (i > 0)
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    juce::String result (text);
    if (shown < total)
        result << utf8 (" …");
    return result;
}

juce::String frameLineText (const FrameLog::Record& frame, std::size_t maxHexBytes)
{
    juce::String line;
    // The fields are padded so that lines stand in columns, and both CRC texts are ten characters
    // long for the same reason. An undelivered frame's note is not padded, so on that line the
    // bytes start further right.
    line << frameTimeText (frame.timeMs) << "  " << (frame.outbound ? utf8 ("→ ТМ") : utf8 ("← ТМ")) << "  "
         << juce::String (frame.type).paddedLeft (' ', 2) << " " << frameTypeName (frame.type).paddedRight (' ', 21) << " "
         << juce::String (frame.length).paddedLeft (' ', 3) << "  "
         << (frameCrcOk (frame) ? utf8 ("CRC ок    ") : utf8 ("CRC ошибка"))
         << undeliveredText (frame, "  ") << "  "
         << frameHexText (frame, maxHexBytes);
    return line;
}

juce::String decodedFrameText (const FrameLog::Record& frame, std::size_t platformIndex)
{
    juce::String text;
    text << frameTypeName (frame.type) << utf8 (" (тип ") << juce::String (frame.type) << "), "
         << (frame.outbound ? utf8 ("к ТМ") : utf8 ("от ТМ")) << ", " << juce::String (frame.length) << utf8 (" байт, ")
         << (frameCrcOk (frame) ? utf8 ("CRC верна") : utf8 ("CRC неверна"))
         << undeliveredText (frame, ", ") << "\n";

    // The exact length is required before decoding because the decoders read a whole block, image
    // or record from the payload. The CRC is not a condition: a damaged frame is still decoded,
    // with the heading saying that its CRC is wrong. A frame that fits no branch gets the heading
    // alone.
    if (frame.outbound && frame.length == commandBlockSize)
        text << commandText (frame);
    else if (! frame.outbound && frame.type == ConfigurationImage && frame.length == configurationImageSize)
        text << imageText (frame, platformIndex);
    else if (! frame.outbound && frame.type == JournalRecord && frame.length == journalRecordSize)
        text << juce::String::fromUTF8 (journalRecordText (frame.payload).c_str());
    return text;
}

CountersTexts countersTexts (const LinkStats& s)
{
    constexpr int width = 23;
    // The longest name in this column has 26 characters, so 27 leaves one space before the number.
    constexpr int receivedWidth = 27;
    CountersTexts texts;
    texts.received << counterLine ("Принято байт", s.bytesReceived, receivedWidth)
                   << counterLine ("Образов", s.framesReceived[ConfigurationImage], receivedWidth)
                   << counterLine ("Записей журнала", s.framesReceived[JournalRecord], receivedWidth)
                   << counterLine ("Образов с ошибкой CRC", s.imageCrcFailures, receivedWidth)
                   << counterLine ("Записей с ошибкой CRC", s.journalCrcFailures, receivedWidth)
                   << counterLine ("Пропущено байт", s.bytesSkipped, receivedWidth)
                   << counterLine ("Неполных кадров", s.headersGivenUp, receivedWidth)
                   << counterLine ("Потеряно: буфер переполнен", s.framesDroppedRingFull, receivedWidth);

    using Reason = LinkStats::ReopenReason;
    // The reopen lines take four more characters because "Переоткрытий: нет образов" has 25, over
    // the plain width of 23. The indented names after it are further reasons under the same
    // heading.
    texts.sentAndPort << counterLine ("Отправлено команд", s.totalCommands(), width)
                      << counterLine ("Ошибок записи", s.writesFailed, width)
                      << counterLine ("Открытий порта", s.portOpens, width)
                      << counterLine ("Неудачных открытий", s.portOpenFailures, width)
                      << counterLine ("Переоткрытий: нет образов", s.reopensFor (Reason::noImages), width + 4)
                      << counterLine ("  ошибка записи", s.reopensFor (Reason::writeFailure), width + 4)
                      << counterLine ("  устройство пропало", s.reopensFor (Reason::deviceGone), width + 4)
                      << counterLine ("  выбор COM", s.reopensFor (Reason::comChoice), width + 4);

    for (int type = 0; type < LinkStats::typeCount; ++type)
        if (s.commandsSent[static_cast<std::size_t> (type)] != 0)
            texts.commandsByType << frameTypeName (static_cast<uint8_t> (type)).paddedRight (' ', width)
                                 << juce::String (static_cast<juce::int64> (s.commandsSent[static_cast<std::size_t> (type)])) << "\n";
    if (texts.commandsByType.isEmpty())
        texts.commandsByType = utf8 ("Команд не было\n");
    return texts;
}

juce::String sinceLastImageText (uint32_t lastImageMs, uint32_t nowMs)
{
    // Zero stands for no image yet, so it is not treated as a time.
    if (lastImageMs == 0)
        return utf8 ("Целых образов не было");
    // Unsigned subtraction stays right when the millisecond counter wraps: from 4294967290 to 10
    // is 16 ms. Below, 9400 ms is shown in tenths as 9,4 and 12345 ms as 12.
    const uint32_t elapsed = nowMs - lastImageMs;
    const juce::String amount = elapsed < 10000 ? decimalCommaText (elapsed / 1000.0, 1) : juce::String (elapsed / 1000);
    return utf8 ("Последний целый образ: ") + amount + utf8 (" с назад");
}

LinkRates::Totals LinkRates::totalsOf (const LinkStats& stats)
{
    return { stats.bytesReceived, stats.framesReceived[ConfigurationImage], stats.errors() };
}

// The first call only records a starting point, since a rate needs two readings. A call that comes
// too early leaves that point alone, so its counts are included when the interval closes.
bool LinkRates::update (const LinkStats& stats, uint32_t nowMs)
{
    const Totals now = totalsOf (stats);
    if (! started)
    {
        started = true;
        secondStartMs = nowMs;
        atSecondStart = now;
        return false;
    }
    const uint32_t elapsed = nowMs - secondStartMs;
    if (elapsed < 1000)
        return false;

    // Divides by the time that really passed, not by one second: 1000 bytes over 1250 ms make 800
    // a second. A long pause between calls therefore gives one averaged sample, not several. If a
    // counter fell from 5000 to 300 it was reset, and 300 is taken as the growth.
    const double seconds = elapsed / 1000.0;
    auto perSecond = [seconds] (uint64_t current, uint64_t before) {
        return static_cast<double> (current >= before ? current - before : current) / seconds;
    };
    last = { perSecond (now.bytes, atSecondStart.bytes), perSecond (now.images, atSecondStart.images),
             perSecond (now.errors, atSecondStart.errors) };
    samples.push_back (last);
    if (samples.size() > historyLength)
        samples.pop_front();
    // The next interval starts at this call, not at a multiple of 1000 ms, so time and counters
    // always belong to the same moment.
    secondStartMs = nowMs;
    atSecondStart = now;
    return true;
}

juce::String latencyTimerAdvice (std::optional<unsigned> latencyMs)
{
    // An unknown latency is tested first, as the value may be read only when there is one.
    if (! latencyMs || *latencyMs <= 2)
        return {};
    return utf8 ("Таймер задержки адаптера ") + juce::String (*latencyMs)
         + utf8 (" мс: журнал читается медленнее. Администратор ставит 1 мс: Диспетчер устройств → порт → Свойства → "
                 "Параметры порта → Дополнительно → Таймер задержки (мс)");
}
