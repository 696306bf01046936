#include "ServiceProcess.h"

#include "Exec.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace velmora::test {

namespace {
constexpr std::string_view listeningPrefix = "velmora-service listening on ";
}

ServiceProcess::ServiceProcess(std::string program, std::vector<std::string> arguments, Options options)
{
    int out[2];
    int err[2] = {-1, -1};
    if (pipe(out) != 0 || (options.captureErrors && pipe(err) != 0))
        throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork");
    if (pid_ == 0) {
        // A test that dies without its destructors (an abort) must not leave the service running: it
        // would hold the test's output open and CTest would wait for it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        if (options.captureErrors) {
            dup2(err[1], STDERR_FILENO);
            close(err[0]);
        }
        if (options.listeningFd >= 0) {
            if (options.listeningFd != 3) {
                dup2(options.listeningFd, 3);
                close(options.listeningFd);
            }
            char pid[32];
            std::snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
            setenv("LISTEN_PID", pid, 1);
            setenv("LISTEN_FDS", "1", 1);
        }
        for (const auto &[name, value] : options.environment)
            setenv(name.c_str(), value.c_str(), 1);
        execProgram(program, arguments);
    }
    close(out[1]);
    out_ = out[0];
    if (options.captureErrors) {
        close(err[1]);
        err_ = err[0];
    }
}

ServiceProcess::~ServiceProcess()
{
    stop();
    close(out_);
    if (err_ >= 0)
        close(err_);
}

void ServiceProcess::stop()
{
    if (pid_ > 0 && !exitCode_) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        exitCode_ = 128 + SIGKILL;
    }
}

std::string ServiceProcess::nextLine()
{
    std::string line;
    char c = 0;
    while (line.empty() || line.back() != '\n') {
        pollfd fd{out_, POLLIN, 0};
        if (poll(&fd, 1, 10'000) <= 0 || read(out_, &c, 1) != 1)
            break;
        line += c;
    }
    return line;
}

const std::string &ServiceProcess::listeningLine()
{
    if (!listeningLine_)
        listeningLine_ = nextLine();
    return *listeningLine_;
}

std::string ServiceProcess::address()
{
    const std::string &line = listeningLine();
    if (!line.starts_with(listeningPrefix) || line.back() != '\n')
        return {};
    return line.substr(listeningPrefix.size(), line.size() - listeningPrefix.size() - 1);
}

int ServiceProcess::port()
{
    const std::string base = address();
    const auto colon = base.rfind(':');
    if (!(base.starts_with("http://127.0.0.1:") || base.starts_with("https://127.0.0.1:")) || colon == std::string::npos)
        return -1;
    return std::atoi(base.c_str() + colon + 1);
}

std::string ServiceProcess::errors()
{
    std::string text;
    if (err_ < 0)
        return text;
    char buffer[512];
    pollfd fd{err_, POLLIN, 0};
    while (poll(&fd, 1, 2'000) > 0) {
        const ssize_t n = read(err_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

void ServiceProcess::signal(int number)
{
    if (pid_ > 0 && !exitCode_)
        kill(pid_, number);
}

std::optional<int> ServiceProcess::exitCode()
{
    for (int i = 0; i < 1000 && !exitCode_; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_)
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exitCode_;
}

} // namespace velmora::test
