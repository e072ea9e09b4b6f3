/*
 * Lets a sequential program wait on the device session without an event loop. runUntil alternates
 * one cycle with a bounded sleep, and waitForValidImage is runUntil with a condition on the
 * intake's image number. Frames, overdue commands and images are handled in cycle alone, so the
 * session stands still whenever the caller stops driving it.
 */
#include "cli/LinkDriver.h"

#include "link/LinkTrouble.h"
#include "platform/SteadyClock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace cli
{
LinkDriver::LinkDriver (Settings& s) : session (s) {}

bool LinkDriver::open (uint16_t number)
{
    session.choosePort (number);
    // A read opens the chosen port (the session's one way to open it) and takes what waits.
    session.readFromCOM();
    return portOpen();
}

bool LinkDriver::portOpen()
{
    return session.checkDevice();
}

std::string LinkDriver::failureText() const
{
    auto trouble = session.linkTrouble (juce::Time::getMillisecondCounter());
    trouble.silentMs = 0; // only why it did not open
    return portTroubleText (trouble).toStdString();
}

void LinkDriver::cycle()
{
    dispatcher.dispatchInputStream (session, payloadBuffer.data());
    session.decideOverdueCommands();
    session.imageIntake.takeAll();
    if (session.imageIntake.lastValidNumber() != validSeen)
    {
        // Stored before the callback runs, so a callback that calls cycle itself does not report
        // the same image twice. If one drain moves the number from 4 to 7, the callback runs once,
        // with the newest image.
        validSeen = session.imageIntake.lastValidNumber();
        if (onValidImage && session.imageIntake.lastValid())
            onValidImage (*session.imageIntake.lastValid(), zet::steadyMilliseconds());
    }
}

bool LinkDriver::runUntil (const std::function<bool()>& condition, int64_t deadlineMs)
{
    for (;;)
    {
        // The cycle and the condition come before the look at the clock, so even a deadline
        // already past gets one full try.
        cycle();
        if (condition())
            return true;
        const int64_t left = deadlineMs - zet::steadyMilliseconds();
        if (left <= 0)
            return false;
        // With 3000 ms left this sleeps 50 ms, with 20 ms left just 20. The minimum is taken in 64
        // bits, before the cast, so a distant deadline cannot overflow the int.
        const int pause = static_cast<int> (std::min<int64_t> (left, pauseMs));
        if (const auto watch = session.inputWatch())
            watch->waitForInput (pause);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (pause));
    }
}

std::optional<configuration_t> LinkDriver::waitForValidImage (int64_t deadlineMs)
{
    const uint64_t before = session.imageIntake.lastValidNumber();
    if (runUntil ([&] { return session.imageIntake.lastValidNumber() != before; }, deadlineMs))
        return session.imageIntake.lastValid();
    return std::nullopt;
}

const std::optional<configuration_t>& LinkDriver::lastValidImage() const
{
    return session.imageIntake.lastValid();
}

uint64_t LinkDriver::lastValidNumber() const
{
    return session.imageIntake.lastValidNumber();
}
} // namespace cli
