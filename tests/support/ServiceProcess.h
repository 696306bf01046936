#pragma once
// The real velmora-service program, started by a test on a free loopback port and ended with it.
#include <sys/types.h>

#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace velmora::test {

class ServiceProcess {
public:
    struct Options {
        // A socket handed over the way systemd's socket activation does (descriptor 3, LISTEN_FDS=1,
        // LISTEN_PID the child's own pid); -1 for none.
        int listeningFd = -1;
        // Keep the program's stderr for errors(); otherwise it goes where the test's goes.
        bool captureErrors = false;
        // Set in the program's environment (keys, for one, never go on its command line).
        std::vector<std::pair<std::string, std::string>> environment = {};
    };

    ServiceProcess(std::string program, std::vector<std::string> arguments, Options options);
    ServiceProcess(std::string program, std::vector<std::string> arguments)
        : ServiceProcess(std::move(program), std::move(arguments), Options{})
    {
    }
    ~ServiceProcess(); // SIGKILL unless it already ended
    ServiceProcess(const ServiceProcess &) = delete;
    ServiceProcess &operator=(const ServiceProcess &) = delete;

    // The next line on stdout (empty at its end), waiting at most ten seconds (a hang guard, not a
    // speed check).
    std::string nextLine();
    // The first line on stdout: read once, then remembered.
    const std::string &listeningLine();
    // "http://127.0.0.1:<port>" (https:// when it serves TLS) from "velmora-service listening on …", or
    // empty when it did not start.
    std::string address();
    int port(); // -1 when it did not start

    std::string errors(); // what it wrote to stderr so far (with captureErrors)
    pid_t pid() const { return pid_; }
    void signal(int number);
    void stop(); // SIGKILL and wait
    // Exit status once the process ended, waiting at most ten seconds.
    std::optional<int> exitCode();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::optional<int> exitCode_;
    std::optional<std::string> listeningLine_;
};

} // namespace velmora::test
