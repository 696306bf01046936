#pragma once
// The real velmora-service program, started by a test and spoken to over HTTP.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora::service {

// One velmora-service process: started with arguments, its first stdout line read, ended by a signal.
class ServiceProcess {
public:
    // listeningFd: a socket handed over the way systemd's socket activation does (descriptor 3,
    // LISTEN_FDS=1, LISTEN_PID the child's own pid); -1 for none.
    explicit ServiceProcess(std::vector<std::string> arguments, int listeningFd = -1)
    {
        int out[2];
        int err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            close(out[0]);
            close(err[0]);
            if (listeningFd >= 0) {
                if (listeningFd != 3) {
                    dup2(listeningFd, 3);
                    close(listeningFd);
                }
                char pid[32];
                std::snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
                setenv("LISTEN_PID", pid, 1);
                setenv("LISTEN_FDS", "1", 1);
            }
            std::vector<char *> argv;
            std::string program = VELMORA_SERVICE_BINARY;
            argv.push_back(program.data());
            for (std::string &argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }

    ~ServiceProcess()
    {
        if (pid_ > 0 && !exitCode_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        close(err_);
    }

    // The first line on stdout, waiting at most ten seconds (a hang guard, not a speed check).
    std::string firstLine()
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

    std::string errors()
    {
        std::string text;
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

    int port()
    {
        const std::string line = firstLine();
        listeningLine_ = line;
        const std::string prefix = "velmora-service listening on http://127.0.0.1:";
        if (line.rfind(prefix, 0) != 0)
            return -1;
        return std::stoi(line.substr(prefix.size()));
    }

    void signal(int number) { kill(pid_, number); }
    const std::string &listeningLine() const { return listeningLine_; }

    // Exit status once the process ended, waiting at most ten seconds.
    std::optional<int> exitCode()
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

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::optional<int> exitCode_;
    std::string listeningLine_;
};

} // namespace velmora::service
