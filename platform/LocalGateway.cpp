#include "LocalGateway.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/close_range.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace velmora::LocalGateway {

std::string origin(int port)
{
    return "http://" + std::string(host) + ":" + std::to_string(port);
}

bool accepting(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool accepted = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

std::optional<std::filesystem::path> findProgram(const std::filesystem::path &ownExecutable,
                                                 const std::filesystem::path &installedBinDir)
{
    const std::filesystem::path own = ownExecutable.parent_path();
    const std::filesystem::path candidates[] = {
        own / programName,                                  // installed beside the other programs
        own.parent_path() / "service" / programName,        // the build tree (desktop/, cli/)
        own.parent_path().parent_path() / "service" / programName, // the build tree (desktop/widget/)
        own.parent_path().parent_path() / "bin" / programName,     // from libexec/velmora
        installedBinDir / programName,
    };
    for (const auto &candidate : candidates)
        if (!candidate.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    return std::nullopt;
}

Starting::~Starting()
{
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

Starting &Starting::operator=(Starting &&other) noexcept
{
    if (this != &other) {
        if (lockFd_ >= 0)
            ::close(lockFd_);
        lockFd_ = std::exchange(other.lockFd_, -1);
    }
    return *this;
}

namespace {

// In the child between fork and exec only async-signal-safe calls are made: everything it needs is
// prepared before the fork.
[[noreturn]] void runDetached(const char *program, char *const *argv, int logFd, int errorPipe)
{
    ::setsid();
    if (::fork() != 0)
        ::_exit(0); // the session leader leaves; the gateway is nobody's child
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal = 1; signal < NSIG; ++signal)
        ::signal(signal, SIG_DFL);
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(logFd >= 0 ? logFd : devNull, STDERR_FILENO);
    }
    // Only the three standard streams and the error pipe (closed by exec) go along.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::fcntl(errorPipe, F_SETFD, FD_CLOEXEC);
    if (::chdir("/") != 0) {
        // Not needed for the gateway to run; the folder only keeps nothing mounted busy.
    }
    ::execve(program, argv, environ);
    const int error = errno;
    [[maybe_unused]] const auto written = ::write(errorPipe, &error, sizeof error);
    ::_exit(127);
}

} // namespace

Outcome start(const Start &start)
{
    Outcome outcome;
    std::error_code ignored;
    std::filesystem::create_directories(start.lockFile.parent_path(), ignored);
    std::filesystem::create_directories(start.logFile.parent_path(), ignored);

    const int lockFd = ::open(start.lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        // Another client of this user is starting it: its gateway will serve us too.
        ::close(lockFd);
        return outcome;
    }
    outcome.starting = Starting(lockFd);
    // Started meanwhile by the client that held the lock before us.
    if (accepting(start.port))
        return outcome;

    const std::string program = start.program.string();
    const std::string port = std::to_string(start.port);
    const std::string idle = std::to_string(idleMinutes);
    std::vector<std::string> arguments = {program, "--upstream", "open-meteo", "--port", port, "--idle-exit", idle};
    std::vector<char *> argv;
    for (auto &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // A log that keeps the last start's messages, not every start's.
    std::filesystem::resize_file(start.logFile, 0, ignored);
    const int logFd = ::open(start.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        outcome.problem = "无法启动本地天气网关（" + std::string(std::strerror(errno)) + "）";
        if (logFd >= 0)
            ::close(logFd);
        return outcome;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(errorPipe[0]);
        runDetached(program.c_str(), argv.data(), logFd, errorPipe[1]);
    }
    ::close(errorPipe[1]);
    if (logFd >= 0)
        ::close(logFd);
    if (child < 0) {
        outcome.problem = "无法启动本地天气网关（" + std::string(std::strerror(errno)) + "）";
        ::close(errorPipe[0]);
        return outcome;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes when exec succeeds; it carries errno when it failed.
    int error = 0;
    ssize_t got;
    while ((got = ::read(errorPipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(errorPipe[0]);
    if (got == static_cast<ssize_t>(sizeof error))
        outcome.problem = "无法启动本地天气网关 " + program + "（" + std::strerror(error) + "）";
    return outcome;
}

std::string lastLogLine(const std::filesystem::path &logFile)
{
    std::ifstream in(logFile);
    // Only the end matters, and a log is small; a damaged one is not read whole.
    in.seekg(0, std::ios::end);
    if (const auto size = static_cast<long long>(in.tellg()); size > 4096)
        in.seekg(size - 4096);
    else
        in.seekg(0);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    return last;
}

} // namespace velmora::LocalGateway
