#pragma once

namespace cli
{
// Ctrl+C (SIGINT) and SIGTERM, while an object lives, ask long work to stop
// instead of ending the process: the work looks at requested() between its
// steps and ends cleanly, keeping what it has done. The handlers that were
// there before come back when the object goes. One at a time.
class StopRequest
{
public:
    StopRequest();
    ~StopRequest();
    StopRequest (const StopRequest&) = delete;
    StopRequest& operator= (const StopRequest&) = delete;

    bool requested() const;
};
} // namespace cli
