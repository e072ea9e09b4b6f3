// The session pumped without a message loop, against the terminal simulator.
#include "cli/LinkDriver.h"
#include "link/Setting.h"
#include "platform/SteadyClock.h"
#include "support/Simulator.h"
#include "support/Wait.h"
#include "wire/ImageFields.h"

#include <gtest/gtest.h>

#include <string>

TEST (LinkDriver, OpensTheSimulatorsPortAndHandsOnEachValidImage)
{
    zet::test::SimulatedTerminal terminal ({ "--rate", "20" });
    ASSERT_TRUE (terminal.simulator.start());
    Settings session;
    cli::LinkDriver driver (session);
    int handedOn = 0;
    // Called for each valid image while a wait pumps the session, so the version is checked on
    // every one and not only on those the waits return.
    driver.onValidImage = [&] (const configuration_t& image, int64_t) {
        ++handedOn;
        EXPECT_EQ (terminalVersionText (image).rfind ("ZET-SIM", 0), 0u);
    };
    ASSERT_TRUE (driver.open (1)) << driver.failureText();
    EXPECT_EQ (driver.failureText(), "");

    const auto first = driver.waitForValidImage (zet::steadyMilliseconds() + zet::test::patientMs);
    ASSERT_TRUE (first.has_value());
    // The second wait must bring a further image, not return the first again; the count of at
    // least two confirms it.
    const auto second = driver.waitForValidImage (zet::steadyMilliseconds() + zet::test::patientMs);
    ASSERT_TRUE (second.has_value());
    EXPECT_GE (handedOn, 2);
    EXPECT_EQ (driver.lastValidNumber(), session.imageIntake.lastValidNumber());
}

TEST (LinkDriver, AMissingPortSaysWhyAsTheConfiguratorDoes)
{
    // No simulator is started here, so nothing provides COM9.
    const zet::test::PortSandbox sandbox;
    Settings session;
    cli::LinkDriver driver (session);
    EXPECT_FALSE (driver.open (9));
    EXPECT_EQ (driver.failureText(), "COM9: порта нет или его устройство отключено");
    // No image comes from a port that is not open: the wait ends at its deadline.
    const auto start = zet::steadyMilliseconds();
    // The deadline is a point on the steady clock, not a duration. Checking the time passed proves
    // that the wait lasts its full 200 ms instead of giving up early on a closed port.
    EXPECT_FALSE (driver.waitForValidImage (start + 200).has_value());
    EXPECT_GE (zet::steadyMilliseconds() - start, 200);
}
