// The Logbook page's journal read is work that closing the program would cut short:
// the question before closing names it while the read is under way, and only then.
#include "LogbookTestSupport.h"

#include "core/Utf8.h"
#include "pages/Logbook.h"

#include <gtest/gtest.h>

using namespace zet::test;

TEST (LogbookClosing, AReadUnderWayIsNamedBeforeClosing)
{
    auto& session = freshSession();
    ScopedWorkingFolder folder;
    PtyTerminal terminal (session);
    Logbook page (session);
    EXPECT_TRUE (page.whatClosingLoses().isEmpty());

    page.toSlider->setValue (3);
    page.fromSlider->setValue (2);
    page.readButton->onClick();
    ASSERT_TRUE (pumpUntil ([&] { return page.journalRead.reading(); }, 10000));
    EXPECT_EQ (page.whatClosingLoses(), zet::utf8 ("Идёт чтение журнала: оно будет прервано."));

    for (uint16_t record : { 2, 3 })
    {
        session.journalStream.writeBuff (journalRecordBytes (record).data(), journalRecordSize);
        ASSERT_TRUE (pumpUntil ([&] { return page.journalRead.nextRecord() > record; }, 10000)) << record;
    }
    ASSERT_TRUE (pumpUntil ([&] { return ! page.journalRead.reading(); }, 10000)) << "once the file is written and closed";
    EXPECT_TRUE (page.whatClosingLoses().isEmpty());
}
