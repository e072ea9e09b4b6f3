// Why the link is down, in the operator's words: every reason's text, the port's
// name before it, and which reason the session reports for its chosen port.
#include "core/Utf8.h"
#include "link/LinkTrouble.h"
#include "link/Setting.h"

#include <gtest/gtest.h>

using xserial::OpenFailure;
using zet::utf8;

TEST (LinkTrouble, EachReasonHasItsPlainText)
{
    const struct
    {
        LinkTrouble trouble;
        const char* text;
    } cases[] = {
        { { 3, OpenFailure::none, 0 }, "" },
        { { 3, OpenFailure::noSuchPort, 0 }, "порта нет или его устройство отключено" },
        { { 3, OpenFailure::busy, 0 }, "порт занят другой программой" },
        { { 3, OpenFailure::noPermission, 0 },
          "нет доступа: добавьте пользователя в группу dialout (sudo usermod -aG dialout $USER) "
          "и войдите в систему заново" },
        { { 3, OpenFailure::rateRefused, 0 }, "устройство не принимает скорость 9 000 000 бод" },
        { { 3, OpenFailure::notSerialPort, 0 }, "это не последовательный порт" },
        { { 3, OpenFailure::other, 0 }, "порт не открывается" },
        { { 3, OpenFailure::none, 3000 }, "линия молчит: нет образов 3 с" },
        { { 3, OpenFailure::none, 12999 }, "линия молчит: нет образов 12 с" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (linkTroubleText (c.trouble), utf8 (c.text));
        EXPECT_EQ (portTroubleText (c.trouble), *c.text == '\0' ? juce::String() : "COM3: " + utf8 (c.text));
    }
}

TEST (LinkTrouble, SessionReportsTheLastFailedOpenOfTheChosenPortOnly)
{
    Settings session;
    EXPECT_TRUE (linkTroubleText (session.linkTrouble (1000)).isEmpty()); // nothing chosen, nothing tried

    session.comPortNumber = 4;
    session.stats.lastPortNumberTried = 4;
    session.lastOpenFailure = OpenFailure::busy;
    const auto trouble = session.linkTrouble (1000);
    EXPECT_EQ (trouble.portNumber, 4);
    EXPECT_EQ (trouble.openFailure, OpenFailure::busy);
    EXPECT_EQ (trouble.silentMs, 0u);

    // Another port chosen and not tried yet: the old port's reason is not its reason.
    session.comPortNumber = 5;
    EXPECT_EQ (session.linkTrouble (1000).openFailure, OpenFailure::none);
    session.comPortNumber = 0;
    EXPECT_EQ (session.linkTrouble (1000).openFailure, OpenFailure::none);
}
