#pragma once
// The real programs as child processes, watched from outside the way another user of the machine
// could watch them: their command lines in /proc while they run, and everything they print.
#include "tests/support/Exec.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {

struct Finished {
    int exitCode = -1; // -1 when a signal ended it
    int signal = 0;    // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
};

// Every process on the machine whose command line holds `text`, as "PID: command line".
inline std::vector<std::string> commandLinesHolding(const std::string &text)
{
    std::vector<std::string> found;
    DIR *proc = opendir("/proc");
    if (!proc)
        return found;
    while (const dirent *entry = readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in("/proc/" + name + "/cmdline", std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        std::string line = bytes.str();
        if (line.find(text) != std::string::npos) {
            std::replace(line.begin(), line.end(), '\0', ' ');
            found.push_back(name + ": " + line);
        }
    }
    closedir(proc);
    return found;
}

// One program started with extra environment, its stdout and stderr kept.
class Child {
public:
    Child(const std::string &program, const std::vector<std::string> &arguments,
          const std::map<std::string, std::string> &environment)
    {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ < 0)
            throw std::runtime_error("fork");
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            close(out[0]);
            close(err[0]);
            // An aborted test must not leave its programs running.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // A crash the tests cause leaves no core file behind.
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            for (const auto &[name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
            execProgram(program, arguments);
        }
        close(out[1]);
        close(err[1]);
        fds_[0] = out[0];
        fds_[1] = err[0];
    }
    ~Child()
    {
        if (!done_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : fds_)
            if (fd >= 0)
                close(fd);
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    pid_t pid() const { return pid_; }
    // What it printed so far.
    const std::string &out() const { return result_.out; }
    const std::string &err() const { return result_.err; }
    // Both its output streams closed: it ended, or is about to.
    bool closed() const { return fds_[0] < 0 && fds_[1] < 0; }

    // Reads what arrived, waiting at most `wait`; false once both streams ended.
    bool pump(std::chrono::milliseconds wait)
    {
        pollfd polled[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
        if (fds_[0] < 0 && fds_[1] < 0)
            return false;
        if (poll(polled, 2, static_cast<int>(wait.count())) <= 0)
            return true;
        for (int i = 0; i < 2; ++i) {
            if (fds_[i] < 0 || !(polled[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds_[i], buffer, sizeof buffer);
            if (n <= 0) {
                close(fds_[i]);
                fds_[i] = -1;
            } else {
                (i == 0 ? result_.out : result_.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
        return fds_[0] >= 0 || fds_[1] >= 0;
    }

    // Keeps reading until `done` says so or a minute passed (a hang guard), calling `tick` between reads.
    bool runUntil(const std::function<bool()> &done, const std::function<void()> &tick = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            if (tick)
                tick();
            if (done())
                return true;
            pump(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Reads to the end and reaps the program; killed after a minute (a hang guard, not a speed check).
    Finished finish(const std::function<void()> &tick = {})
    {
        if (!runUntil([this] { return closed(); }, tick))
            kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        done_ = true;
        result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return result_;
    }

private:
    pid_t pid_ = -1;
    int fds_[2] = {-1, -1};
    bool done_ = false;
    Finished result_;
};

// Every file under `root` (recursively) with its bytes.
inline std::map<std::filesystem::path, std::string> filesUnder(const std::filesystem::path &root)
{
    std::map<std::filesystem::path, std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != std::filesystem::end(it);
         it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[it->path()] = bytes.str();
    }
    return files;
}

} // namespace velmora::test
