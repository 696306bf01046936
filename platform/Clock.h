#pragma once
#include "Date.h"

namespace velmora {

// "Now", behind one function so tests can set it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
};

// "Now" pinned to one instant: a page as at another moment (velmora-cli --at, VELMORA_NOW), tests.
class FixedClock final : public Clock {
public:
    explicit FixedClock(Date now) : now_(now) {}
    Date now() const override { return now_; }

private:
    Date now_;
};

class SystemClock final : public Clock {
public:
    Date now() const override
    {
        return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    }
};

} // namespace velmora
