#pragma once

#include "link/FrameDispatcher.h"
#include "link/Setting.h"
#include "wire/ConfigurationLayout.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cli
{
// The device session pumped without a window and without a message loop: the
// port chosen by its COM number (the port map the configurator uses), then
// cycles as the configurator's reader runs them (one drain of the line into the
// rings, the history's overdue entries decided, the status images taken and
// checked), sleeping on the port's input watch between cycles. Everything runs
// on the calling thread, the session's one user.
class LinkDriver
{
public:
    explicit LinkDriver (Settings& session);
    LinkDriver (const LinkDriver&) = delete;
    LinkDriver& operator= (const LinkDriver&) = delete;

    // Opens COM `number`: true when it is open; else failureText() says why.
    bool open (uint16_t number);
    bool portOpen();
    // Why the port is not open, as the configurator's status bar says it
    // ("COM3: порт занят другой программой"); empty while it is open.
    std::string failureText() const;

    // One cycle, without waiting: what the line holds now is dispatched, the
    // overdue history entries are decided, the images taken; onValidImage is
    // called for the newest valid image among them.
    void cycle();
    // Cycles until `condition` holds (asked after every cycle) or the steady
    // clock (zet::steadyMilliseconds) passes deadlineMs; between cycles it sleeps
    // until bytes arrive (at most pauseMs). True when the condition held.
    bool runUntil (const std::function<bool()>& condition, int64_t deadlineMs);

    // The next valid image taken after this call, by the deadline; nothing when none came.
    std::optional<configuration_t> waitForValidImage (int64_t deadlineMs);
    // The newest valid image taken so far and its number (0: none yet).
    const std::optional<configuration_t>& lastValidImage() const;
    uint64_t lastValidNumber() const;

    // Called with each new valid image and the steady time it was taken, on the calling thread.
    std::function<void (const configuration_t& image, int64_t steadyMs)> onValidImage;

    // The longest sleep between cycles when no byte comes, so that deadlines and
    // the history's time-outs are looked at often enough.
    static constexpr int pauseMs = 50;

    Settings& session;

private:
    FrameDispatcher dispatcher;
    std::vector<uint8_t> payloadBuffer = std::vector<uint8_t> (65536);
    uint64_t validSeen = 0;
};
} // namespace cli
