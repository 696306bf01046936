#pragma once
#include <functional>
#include <string_view>

namespace velmora {

// One diagnostic line on the console (stderr). There are no levels and no log file.
void logLine(std::string_view line);

// Redirects log lines while alive (tests read what was logged). Not nestable across threads.
class LogCapture {
public:
    explicit LogCapture(std::function<void(std::string_view)> sink);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

private:
    std::function<void(std::string_view)> previous_;
};

} // namespace velmora
