#pragma once
#include "Hosting.h"

#include "platform/BuiltInPictures.h"
#include "platform/Log.h"
#include "platform/NoLocationService.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/PlistSettingsStore.h"
#include "platform/Random.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCoreApplication;

namespace velmora::cli {

// The outside world of one command, built with only what the command needs: the Qt event loop and
// network only for commands that may ask the weather service, a pinned clock and write-nothing
// settings for previews (--at), the same files as the window and the widget otherwise.
class Session {
public:
    struct Needs {
        bool network = false;               // may ask the weather service
        std::optional<Date> at;             // preview of this instant: nothing is written
        std::chrono::seconds timeout{10};   // for one request
        bool verbose = false;               // the controllers' diagnostic lines on stderr
    };

    Session(int &argc, char **argv, Needs needs);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const Platform &platform() const { return *platform_; }
    TerminalHost &host() { return host_; }
    const WatchedHttpClient &http() const { return *watched_; }
    bool preview() const { return needs_.at.has_value(); }
    std::chrono::seconds timeout() const { return needs_.timeout; }

    // Runs the main loop until `done` answers true or `limit` passes; answers `done()`.
    bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit);

    // The controllers' diagnostic lines so far. They reach stderr only with --verbose: a command's
    // errors are its own single line.
    const std::vector<std::string> &log() const { return log_; }


private:
    Needs needs_;
    std::filesystem::path previewDirectory_; // a preview's own copy of the city list, removed at the end
    std::vector<std::string> log_;
    LogCapture logCapture_;
    Locations locations_;
    PlistSettingsSystem fileSettings_;
    std::unique_ptr<OverlaySettings> overlay_;
    NotificationCenter notifications_;
    std::unique_ptr<QCoreApplication> application_;
    std::unique_ptr<RunLoop> runLoop_;
    std::unique_ptr<Clock> clock_;
    SystemRandom random_;
    NoLocationService location_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<WatchedHttpClient> watched_;
    BuiltInPictures pictures_;
    TerminalHost host_;
    std::optional<Platform> platform_;
};

} // namespace velmora::cli
