#pragma once

// Returns a used session to the state of a new one while keeping its memory, so
// that a fuzz harness can run every input on one session: a new session zeroes
// its three 64 KiB rings and allocates its frame log, which costs more than most
// inputs. What a caller wires into a session (its line, prompts, port callback
// and the frame log's capacity) is kept. A member added to the session must be
// reset here too; matchesNewSession compares a session with a new one.

#include "link/Setting.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zet::fuzz
{
namespace sessionreset
{
// Zeroes what was ever written into the ring and rewinds its indices: the ring is
// then byte for byte a new one (the indices run freely, so a ring that has gone
// round once is zeroed whole).
inline void rewind (ByteRing& ring)
{
    const uint32_t written = ring.writeIndex.load();
    const std::size_t used = written >= sizeof (ring.storage) ? sizeof (ring.storage) : written;
    std::memset (ring.storage, 0, used);
    ring.writeIndex = 0;
    ring.readIndex = 0;
}

inline bool sameRing (const ByteRing& a, const ByteRing& b)
{
    return a.writeIndex.load() == b.writeIndex.load() && a.readIndex.load() == b.readIndex.load()
        && std::memcmp (a.storage, b.storage, sizeof (a.storage)) == 0;
}

// Structs without padding are compared byte for byte.
template <typename Plain>
bool sameBytes (const Plain& a, const Plain& b)
{
    static_assert (std::has_unique_object_representations_v<Plain>, "padding bytes would make the comparison unreliable");
    return std::memcmp (&a, &b, sizeof (Plain)) == 0;
}
} // namespace sessionreset

inline void resetSession (Settings& session)
{
    using namespace sessionreset;
    session.port.reset();
    session.checkDevice(); // what it last saw: no port
    session.json = nlohmann::json();
    session.config = configuration_t {};
    session.defaultSettings();
    session.needReconnect = false;
    rewind (session.configStream);
    rewind (session.journalStream);
    rewind (session.rxStream);
    session.comPortNumber = 0;
    session.isAdmin = false;
    session.openAttempts = OpenAttempts {};
    session.stats = LinkStats {};
    // A copy of a log that never recorded keeps the slots' memory (a move would free it).
    const FrameLog unused (session.frameLog.capacity());
    session.frameLog = unused;
    session.lastOpenFailure = xserial::OpenFailure::none;
    session.portOpenSinceMs = 0;
}

// True when every member of the session but the caller's wiring equals a new session's.
inline bool matchesNewSession (const Settings& session)
{
    using namespace sessionreset;
    Settings fresh;
    fresh.frameLog = FrameLog (session.frameLog.capacity());
    const FrameLog& log = session.frameLog;
    return session.json == fresh.json && sameBytes (session.config, fresh.config)
        && session.needReconnect == fresh.needReconnect && sameRing (session.configStream, fresh.configStream)
        && sameRing (session.journalStream, fresh.journalStream) && session.comPortNumber == fresh.comPortNumber
        && session.port == nullptr && sameRing (session.rxStream, fresh.rxStream) && session.isAdmin == fresh.isAdmin
        // A failed open (made at a time from 0 on) holds back a try at time 0.
        && session.openAttempts.due (1, 0) == fresh.openAttempts.due (1, 0) && sameBytes (session.stats, fresh.stats)
        && log.nextSequence() == fresh.frameLog.nextSequence() && log.oldestSequence() == fresh.frameLog.oldestSequence()
        && log.paused == fresh.frameLog.paused && session.lastOpenFailure == fresh.lastOpenFailure
        && session.portOpenSinceMs == fresh.portOpenSinceMs && session.portSeenOpen() == fresh.portSeenOpen();
}
} // namespace zet::fuzz
