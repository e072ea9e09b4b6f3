/*
 * Checks a bounded message log that is filled through add with a text and a time in milliseconds,
 * then read back through entries, oldest first. A full log drops its oldest entries, and a text
 * repeated in a row is folded into one entry with a count. Turning an entry into a line and
 * finding a path in a text are static calls, tested without a log.
 */
#include "core/MessageLog.h"
#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using zet::MessageLog;
using zet::utf8;

TEST (MessageLog, KeepsTheLastFiveHundredMessagesOldestFirst)
{
    MessageLog log;
    // 37 more than fit, so messages 0 to 36 are pushed out and the oldest one held is number 37,
    // posted at 37000.
    const int posted = static_cast<int> (MessageLog::capacity) + 37;
    for (int i = 0; i < posted; ++i)
        log.add ("message " + juce::String (i), 1000 * i);
    const auto held = log.entries();
    ASSERT_EQ (held.size(), MessageLog::capacity);
    EXPECT_EQ (held.front().text, "message 37");
    EXPECT_EQ (held.front().firstMs, 37000);
    EXPECT_EQ (held.back().text, "message " + juce::String (posted - 1));
    // Counts the dropped messages too, so it does not stop at the capacity.
    EXPECT_EQ (log.changes(), static_cast<std::uint64_t> (posted));
}

TEST (MessageLog, ARepeatedMessageIsOneEntryAndAnEmptyTextNone)
{
    MessageLog log;
    log.add ("first", 1);
    for (int i = 0; i < 1000; ++i)
        log.add (utf8 ("Нет связи с ТМ!"), 1000 + i * 500);
    log.add ({}, 900000);
    log.add ("first", 900001);
    const auto held = log.entries();
    ASSERT_EQ (held.size(), 3u);
    EXPECT_EQ (held[1].repeats, 1000);
    EXPECT_EQ (held[1].firstMs, 1000);
    EXPECT_EQ (held[1].lastMs, 1000 + 999 * 500);
    // The same text as the first entry, yet a new one: only a repeat of the newest entry is
    // folded.
    EXPECT_EQ (held[2].text, "first");
    EXPECT_EQ (held[2].repeats, 1);
}

TEST (MessageLog, LinesCarryTheLocalTimeAsPeopleWriteIt)
{
    const auto ms = juce::Time (2027, 0, 4, 10, 45, 7).toMilliseconds(); // local time; month counted from 0
    EXPECT_EQ (MessageLog::timeText (ms), "04.01.2027 10:45:07");
    MessageLog::Entry entry { ms, ms + 3000, 4, utf8 ("Нет связи с ТМ!") };
    // The time of the last repeat goes without a date while it falls on the day of the first.
    EXPECT_EQ (MessageLog::lineText (entry), utf8 ("04.01.2027 10:45:07  Нет связи с ТМ!  (повторов: 4, последний в 10:45:10)"));
    entry.lastMs = juce::Time (2027, 0, 5, 0, 0, 2).toMilliseconds();
    EXPECT_EQ (MessageLog::lineText (entry), utf8 ("04.01.2027 10:45:07  Нет связи с ТМ!  (повторов: 4, последний в 05.01.2027 00:00:02)"));
    // A single message shows no repeat note, even though lastMs still differs from firstMs here.
    entry.repeats = 1;
    EXPECT_EQ (MessageLog::lineText (entry), utf8 ("04.01.2027 10:45:07  Нет связи с ТМ!"));
}

TEST (MessageLog, FindsThePathAMessageNames)
{
    const struct
    {
        const char* text;
        const char* path;
    } cases[] {
        { "Настройки записаны в файл /home/инженер/Участок 3/2027-01-04_10-45-07.wp", "/home/инженер/Участок 3/2027-01-04_10-45-07.wp" },
        { "Журнал сохранён: \"/tmp/a b/2027-01-04.log\" (500 записей)", "/tmp/a b/2027-01-04.log" },
        { "Файл «C:\\Users\\Инженер\\Документы\\x.wp» не сохранён: диск заполнен", "C:\\Users\\Инженер\\Документы\\x.wp" },
        { "Сохранено в /var/tmp/x.csv.", "/var/tmp/x.csv" },
        { "Нет связи с ТМ! Порт COM1 не открывается: нет прав", "" },
        { "Отклонение 1/2 от нормы", "" },
        { "", "" },
    };
    // An unquoted path may hold spaces and loses a closing full stop, a quoted one ends at its
    // quote, and the slash in "1/2" starts none.
    for (const auto& c : cases)
        EXPECT_EQ (MessageLog::pathIn (utf8 (c.text)), utf8 (c.path)) << c.text;
}

// The status bar posts on the message thread, but nothing keeps another thread from
// posting: the log stays whole and bounded.
TEST (MessageLog, PostsFromSeveralThreadsAllArriveWithinTheBound)
{
    MessageLog log;
    std::vector<std::thread> posters;
    // t is captured by value because the loop changes it while the threads run.
    for (int t = 0; t < 4; ++t)
        posters.emplace_back ([&log, t] {
            for (int i = 0; i < 300; ++i)
                log.add ("thread " + juce::String (t) + " message " + juce::String (i), i);
        });
    for (auto& poster : posters)
        poster.join();
    // All 4 * 300 texts differ, so none is folded whatever the order of arrival.
    EXPECT_EQ (log.changes(), 1200u);
    const auto held = log.entries();
    EXPECT_EQ (held.size(), MessageLog::capacity);
    for (const auto& entry : held)
        EXPECT_TRUE (entry.text.startsWith ("thread ")) << entry.text;
}
