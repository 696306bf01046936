#include "PlainRunLoop.h"

#include <algorithm>
#include <thread>

namespace velmora {

void PlainRunLoop::post(Task task)
{
    posted_.push_back(std::move(task));
}

Token PlainRunLoop::schedule(Duration delay, bool repeats, Task task)
{
    auto timer = std::make_shared<Timer>(Timer{std::chrono::steady_clock::now() + delay, delay, repeats, std::move(task)});
    timers_.push_back(timer);
    std::weak_ptr<Timer> weak = timer;
    return Token([weak] {
        if (auto t = weak.lock())
            t->cancelled = true;
    });
}

bool PlainRunLoop::run(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        while (!posted_.empty()) {
            auto batch = std::move(posted_);
            posted_.clear();
            for (auto &task : batch)
                task();
        }
        if (done())
            return true;
        std::erase_if(timers_, [](const auto &t) { return t->cancelled; });
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return false;
        auto next = std::min_element(timers_.begin(), timers_.end(), [](auto &a, auto &b) { return a->due < b->due; });
        if (next == timers_.end()) {
            if (posted_.empty())
                return done();
            continue;
        }
        auto timer = *next;
        if (timer->due > now) {
            std::this_thread::sleep_until(std::min(timer->due, end));
            continue;
        }
        if (timer->repeats && timer->interval.count() > 0)
            timer->due += timer->interval;
        else
            timer->cancelled = true;
        timer->task();
    }
}

} // namespace velmora
