#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The local weather gateway (velmora-service --upstream open-meteo) on a fixed loopback port: the
// endpoints every program uses when nothing else is configured. Where a systemd user session has its
// socket the gateway starts on demand; elsewhere the first client that finds nothing listening starts
// it, detached, and it exits by itself after some idle minutes.
namespace velmora::LocalGateway {

inline constexpr int defaultPort = 27811;
inline constexpr std::string_view host = "127.0.0.1";
// The port, when not the default (a second gateway beside the usual one, as tests run).
inline constexpr std::string_view portSetting = "VELMORA_GATEWAY_PORT";
inline constexpr std::string_view programName = "velmora-service";
// How long a gateway the clients started waits for a request before it exits.
inline constexpr int idleMinutes = 15;

// "http://127.0.0.1:PORT", the origin of both built-in endpoints.
std::string origin(int port);

// Whether something accepts connections on the gateway's port. A connect on loopback is answered at
// once (accepted or refused), so this never waits.
bool accepting(int port);

// Where the gateway program is: beside the calling program (bin/, or the build tree's service/ for a
// program in a sibling folder, or bin/ seen from libexec/velmora), else `installedBinDir`. Nothing
// when none of them holds an executable.
std::optional<std::filesystem::path> findProgram(const std::filesystem::path &ownExecutable,
                                                 const std::filesystem::path &installedBinDir);

struct Start {
    int port = defaultPort;
    std::filesystem::path program;
    // Held while a client starts the gateway, so the clients of one user start it once between them.
    std::filesystem::path lockFile;
    // The gateway's messages (stderr), for when it cannot start.
    std::filesystem::path logFile;
};

// A start in progress. The start lock is held until it is destroyed: keep it until the port accepts
// or the wait is given up.
class Starting {
public:
    Starting() = default;
    explicit Starting(int lockFd) : lockFd_(lockFd) {}
    ~Starting();
    Starting(Starting &&other) noexcept : lockFd_(std::exchange(other.lockFd_, -1)) {}
    Starting &operator=(Starting &&other) noexcept;
    Starting(const Starting &) = delete;
    Starting &operator=(const Starting &) = delete;

private:
    int lockFd_ = -1;
};

struct Outcome {
    // Empty when the gateway was started, or another client of this user is starting it right now;
    // else why it cannot be started, for the user.
    std::string problem;
    Starting starting;
};

// Starts the gateway in a session of its own (it outlives the caller) unless another client holds
// the start lock. Its stdin and stdout are /dev/null, its stderr the log file. Returns at once after
// the program was executed; the caller waits for `accepting` with a deadline.
Outcome start(const Start &start);

// The last line of the gateway's log, for a message about a start that did not come up.
std::string lastLogLine(const std::filesystem::path &logFile);

} // namespace velmora::LocalGateway
