// The link page's pure parts: the frame log's ring, the reasons of a reconnect,
// the rates of the line and the texts of a frame.
#include "models/LinkHealthLogic.h"
#include "wire/CommandBlock.h"
#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>

using zet::utf8;

// A ring of eight is filled in stages, and after each stage the oldest sequence number held must
// be the total recorded less eight, or 0 until the ring overflows: after 21 frames, 13 to 20 are
// held and 12 is gone.
TEST (FrameLog, HoldsTheNewestFramesUpToItsCapacity)
{
    FrameLog log (8);
    uint8_t payload[2000] {};
    struct Case
    {
        std::size_t recorded;
        uint64_t oldest;
    };
    std::size_t recorded = 0;
    // The totals must grow from case to case, because the log and `recorded` carry over: the case
    // of 9 records one frame on top of the 8 already there.
    for (const Case c : { Case { 0, 0 }, Case { 5, 0 }, Case { 8, 0 }, Case { 9, 1 }, Case { 21, 13 } })
    {
        for (; recorded < c.recorded; ++recorded)
        {
            // The first byte and the direction both follow from the sequence number, so a frame
            // found later proves to be the one asked for and not another left in the same slot of
            // the ring.
            payload[0] = static_cast<uint8_t> (recorded);
            log.record (recorded % 2 == 0, static_cast<uint8_t> (recorded % 15), payload, 50);
        }
        EXPECT_EQ (log.oldestSequence(), c.oldest) << c.recorded;
        EXPECT_EQ (log.nextSequence(), c.recorded);
        // The next sequence number belongs to a frame not yet recorded, so nothing may be found
        // under it.
        EXPECT_EQ (log.find (c.recorded), nullptr);
        // With an oldest frame of 0 there is no earlier one to look for, and the unsigned
        // subtraction would wrap round.
        if (c.oldest > 0)
        {
            EXPECT_EQ (log.find (c.oldest - 1), nullptr);
        }
        for (uint64_t sequence = c.oldest; sequence < c.recorded; ++sequence)
        {
            const auto* frame = log.find (sequence);
            ASSERT_NE (frame, nullptr);
            EXPECT_EQ (frame->sequence, sequence);
            EXPECT_EQ (frame->payload[0], static_cast<uint8_t> (sequence));
            EXPECT_EQ (frame->outbound, sequence % 2 == 0);
        }
    }

    // A payload longer than a frame can be is cut; a paused log takes nothing; a cleared one holds nothing.
    log.record (false, ConfigurationImage, payload, sizeof (payload));
    EXPECT_EQ (log.find (log.nextSequence() - 1)->length, FrameLog::maxPayload);
    log.paused = true;
    // Here `next` is 22: frames 0 to 20 came from the loop and 21 is the cut one. A paused log
    // gives out no number, so the numbering has no gap after a pause.
    const auto next = log.nextSequence();
    log.record (false, ConfigurationImage, payload, 868);
    EXPECT_EQ (log.nextSequence(), next);
    log.paused = false;
    // Clearing drops the frames but does not restart the numbering: frame 21 is gone and the next
    // one recorded is found as 22. A reader that remembers a sequence number therefore never meets
    // another frame under it.
    log.clear();
    EXPECT_EQ (log.oldestSequence(), log.nextSequence());
    EXPECT_EQ (log.find (next - 1), nullptr);
    log.record (true, PollCan, payload, 50);
    EXPECT_NE (log.find (next), nullptr);
}

// A noted reason counts only if the port opened is the one last tried; otherwise the reopening is
// put down to the choice of a port. The second half checks which members a reset clears and which
// it leaves.
TEST (LinkStats, ReconnectReasonAndReset)
{
    using Reason = LinkStats::ReopenReason;
    struct Case
    {
        uint16_t lastTried;
        bool noted;
        // Read only where `noted` is true; in the other rows it merely fills the place.
        Reason notedReason;
        uint16_t port;
        Reason expected;
    };
    const Case cases[] = {
        { 1, true, Reason::deviceGone, 1, Reason::deviceGone },
        { 1, true, Reason::writeFailure, 1, Reason::writeFailure },
        { 1, false, Reason::deviceGone, 1, Reason::comChoice }, // the same port chosen again
        { 1, true, Reason::deviceGone, 2, Reason::comChoice },  // another port chosen
        { 0, false, Reason::deviceGone, 3, Reason::comChoice },
    };
    for (const auto& c : cases)
    {
        LinkStats stats;
        stats.lastPortNumberTried = c.lastTried;
        if (c.noted)
            stats.noteReconnectReason (c.notedReason);
        EXPECT_EQ (stats.takeReconnectReason (c.port), c.expected);
        // This holds for the fourth row too: a reason noted for port 1 is used up when port 2 is
        // opened and cannot turn up at a later reconnect.
        EXPECT_FALSE (stats.reasonPending) << "a reason is taken once";
    }

    LinkStats stats;
    stats.bytesReceived = 5;
    stats.countFrame (ConfigurationImage);
    stats.countCommand (PollCan);
    stats.countReopen (Reason::noImages);
    stats.imageCrcFailures = 2;
    stats.writesFailed = 1;
    stats.lastPortNumberTried = 4;
    stats.lastImageMs = 77;
    stats.noteReconnectReason (Reason::writeFailure);
    // Two images with a bad CRC and one failed write make 3; the reopening counted above is not an
    // error.
    EXPECT_EQ (stats.errors(), 3u);
    stats.reset();
    EXPECT_EQ (stats.bytesReceived, 0u);
    EXPECT_EQ (stats.totalFrames(), 0u);
    EXPECT_EQ (stats.totalCommands(), 0u);
    EXPECT_EQ (stats.reopensFor (Reason::noImages), 0u);
    EXPECT_EQ (stats.errors(), 0u);
    EXPECT_EQ (stats.lastPortNumberTried, 4) << "what the session knows of its port stays";
    EXPECT_EQ (stats.lastImageMs, 77u);
    // The reason noted before the reset is still pending, and it is given back only because port 4
    // is also still known as the last one tried. Had the reset cleared either, the answer would
    // not be writeFailure.
    EXPECT_EQ (stats.takeReconnectReason (4), Reason::writeFailure);
}

// The counters of what came in, in plain Russian, each value after its name.
TEST (CounterTexts, WhatCameInNamedInPlainRussian)
{
    LinkStats stats;
    stats.bytesReceived = 123456789;
    stats.headersGivenUp = 7;
    stats.framesDroppedRingFull = 3;
    // Split into lines, so that `contains` compares a whole line: a wrong value or a different
    // padding fails, not just a missing name.
    const auto received = juce::StringArray::fromLines (countersTexts (stats).received);
    // The longest name here has 26 characters, so a width of 27 leaves one space before its value.
    // The padding is done on the converted string, since Cyrillic letters take two bytes each in
    // UTF-8 and bytes would not line up.
    const auto line = [] (const char* name, const char* value) { return utf8 (name).paddedRight (' ', 27) + value; };
    EXPECT_TRUE (received.contains (line ("Принято байт", "123456789"))) << received.joinIntoString ("|");
    EXPECT_TRUE (received.contains (line ("Неполных кадров", "7"))) << received.joinIntoString ("|");
    EXPECT_TRUE (received.contains (line ("Потеряно: буфер переполнен", "3"))) << received.joinIntoString ("|");
}

// The counters only grow, so a rate is the difference from the last sample over the time between.
// `update` takes a sample and returns true once at least 1000 ms have passed: 999 ms after the
// first call is too early, 1000 ms is enough.
TEST (LinkRates, PerSecondRatesAndHistory)
{
    LinkRates rates;
    LinkStats stats;
    EXPECT_FALSE (rates.update (stats, 1000)); // the first call starts the first second
    stats.bytesReceived = 450000;
    stats.framesReceived[ConfigurationImage] = 500;
    stats.imageCrcFailures = 5;
    EXPECT_FALSE (rates.update (stats, 1999));
    EXPECT_TRUE (rates.update (stats, 2000));
    EXPECT_DOUBLE_EQ (rates.latest().bytesPerSecond, 450000.0);
    EXPECT_DOUBLE_EQ (rates.latest().imagesPerSecond, 500.0);
    EXPECT_DOUBLE_EQ (rates.latest().errorsPerSecond, 5.0);

    // A late second is divided by its true length; a reset counts from zero.
    stats.bytesReceived = 450000 + 900000;
    // 900000 more bytes over 2000 ms give 450000 a second again.
    EXPECT_TRUE (rates.update (stats, 4000));
    EXPECT_DOUBLE_EQ (rates.latest().bytesPerSecond, 450000.0);
    stats.reset();
    stats.bytesReceived = 1000;
    // The counter now stands at 1000, below the 1350000 of the last sample. An unsigned difference
    // would wrap to a huge rate, so the new value itself is taken as the growth.
    EXPECT_TRUE (rates.update (stats, 5000));
    EXPECT_DOUBLE_EQ (rates.latest().bytesPerSecond, 1000.0);
    EXPECT_EQ (rates.history().size(), 3u);

    // Ten updates more than the history can hold, on top of the three samples in it, so the oldest
    // must be dropped. The counters stand still meanwhile, which makes the newest rates zero.
    for (uint32_t second = 6; second < 6 + LinkRates::historyLength + 10; ++second)
        rates.update (stats, second * 1000);
    EXPECT_EQ (rates.history().size(), LinkRates::historyLength);
    EXPECT_DOUBLE_EQ (rates.history().back().bytesPerSecond, 0.0);
}

TEST (FrameTexts, LineHexAndTimeSinceTheLastImage)
{
    FrameLog log (4);
    auto block = journalCommandBlock (ReadJournalRecord, 1, {});
    // The block holds the 50 bytes after the header: 46 zeros, two of record number and two of
    // CRC. The four header bytes in the hex text are not part of it, so the text has 54 bytes
    // while the line gives the length as 50.
    log.record (true, ReadJournalRecord, block.data(), block.size());
    const auto& frame = *log.find (0);
    EXPECT_TRUE (frameCrcOk (frame));
    // The frame from the wire's own definition: header, 46 zero bytes, the record number 1, CRC 0x6F54.
    juce::String expected ("ff aa 55 0d");
    for (int i = 0; i < 46; ++i)
        expected << " 00";
    // Both numbers go low byte first: 1 as 01 00 and 0x6F54 as 54 6f.
    expected << " 01 00 54 6f";
    EXPECT_EQ (frameHexText (frame), expected);
    // The limit counts the header's bytes too, and the ellipsis marks that more follow.
    EXPECT_EQ (frameHexText (frame, 4), utf8 ("ff aa 55 0d …"));
    const auto line = frameLineText (frame);
    EXPECT_TRUE (line.startsWith (frameTimeText (frame.timeMs) + utf8 ("  → ТМ  13 Чтение записи журнала")));
    EXPECT_TRUE (line.contains (utf8 (" 50  CRC ок")));
    EXPECT_TRUE (line.endsWith (expected));
    EXPECT_EQ (frameTimeText (frame.timeMs).length(), 12);

    struct Case
    {
        uint32_t last, now;
        const char* text;
    };
    // A last time of 0 means no image yet. Below 10 s the age has tenths, rounded: 9999 ms reads
    // 10,0. From 10000 ms on it has whole seconds, cut: 75999 ms reads 75. In the last case the
    // 32-bit millisecond clock has wrapped: 296 ms up to 2^32 and 704 after it make 1000 ms, which
    // only unsigned subtraction gives.
    for (const Case c : { Case { 0, 5000, "Целых образов не было" }, Case { 1000, 1000, "Последний целый образ: 0,0 с назад" },
                          Case { 1000, 10999, "Последний целый образ: 10,0 с назад" },
                          Case { 1000, 11000, "Последний целый образ: 10 с назад" },
                          Case { 1000, 76999, "Последний целый образ: 75 с назад" },
                          Case { 4294967000u, 704, "Последний целый образ: 1,0 с назад" } })
        EXPECT_EQ (sinceLastImageText (c.last, c.now), utf8 (c.text)) << c.last << " " << c.now;
}

// Above 2 ms the page says how to set 1 ms; at 1 or 2 ms, or unknown, nothing.
TEST (LatencyTimerAdvice, OnlyAboveTwoMilliseconds)
{
    for (const auto& quiet : { std::optional<unsigned>(), std::optional<unsigned> (0), std::optional<unsigned> (1), std::optional<unsigned> (2) })
        EXPECT_TRUE (latencyTimerAdvice (quiet).isEmpty());
    EXPECT_EQ (latencyTimerAdvice (16u),
               juce::String::fromUTF8 ("Таймер задержки адаптера 16 мс: журнал читается медленнее. Администратор ставит 1 мс: "
                                       "Диспетчер устройств → порт → Свойства → Параметры порта → Дополнительно → Таймер задержки (мс)"));
    // 3 ms is the least value that brings the advice, and the text names the value measured.
    EXPECT_TRUE (latencyTimerAdvice (3u).startsWith (juce::String::fromUTF8 ("Таймер задержки адаптера 3 мс: ")));
}
