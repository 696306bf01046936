// The real program against clients that misbehave or are someone else: control paths answer only the
// service's own user, and no client's delays, bodies, headers or connections hold up the others.
#include "ServiceProcess.h"
#include "service/HttpServer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace velmora::service {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

const std::string weatherTarget = "/x3/weather?cityid=CN101010100&key=3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95";
constexpr uid_t nobody = 65534;

// A loopback address of `family` (127.0.0.1 or ::1) and `port`.
sockaddr_storage loopback(int family, int port)
{
    sockaddr_storage address{};
    if (family == AF_INET6) {
        auto *ipv6 = reinterpret_cast<sockaddr_in6 *>(&address);
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(static_cast<uint16_t>(port));
        ipv6->sin6_addr = in6addr_loopback;
    } else {
        auto *ipv4 = reinterpret_cast<sockaddr_in *>(&address);
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(static_cast<uint16_t>(port));
        ipv4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    return address;
}

int connectTo(int port, int family = AF_INET)
{
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_storage address = loopback(family, port);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

int addressPort(const sockaddr_storage &address)
{
    return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port
                                               : reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
}

// What arrives until the peer closes or `limit` passes (a hang guard).
std::string readAll(int fd, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    std::string text;
    const auto deadline = Clock::now() + limit;
    char buffer[4096];
    while (Clock::now() < deadline) {
        pollfd polled{fd, POLLIN, 0};
        if (poll(&polled, 1, 100) <= 0)
            continue;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// One request on a connection of its own, the whole answer (status line, headers and body).
std::string roundTrip(int port, const std::string &request, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const int fd = connectTo(port);
    if (fd < 0)
        return {};
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer = readAll(fd, limit);
    close(fd);
    return answer;
}

std::string get(int port, const std::string &target, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return roundTrip(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", limit);
}

int statusOf(const std::string &answer)
{
    return answer.starts_with("HTTP/1.1 ") && answer.size() >= 12 ? std::stoi(answer.substr(9, 3)) : -1;
}

json bodyOf(const std::string &answer)
{
    const auto start = answer.find("\r\n\r\n");
    return json::parse(start == std::string::npos ? std::string() : answer.substr(start + 4), nullptr, false);
}

long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return -1;
}

// Runs `work` in a child process as the user nobody and returns what it wrote to its pipe.
std::string asNobody(const std::function<std::string()> &work)
{
    int out[2];
    if (pipe(out) != 0)
        return "pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        std::string result = setgid(nobody) == 0 && setuid(nobody) == 0 ? work() : "setuid failed";
        ssize_t ignored = write(out[1], result.data(), result.size());
        (void)ignored;
        _exit(0);
    }
    close(out[1]);
    std::string result = readAll(out[0], std::chrono::seconds(60));
    close(out[0]);
    waitpid(child, nullptr, 0);
    return result;
}

TEST(ServiceLimits, ThePeersOwnerIsKnownOnLoopback)
{
    struct Lookup {
        const char *name;
        std::optional<uid_t> (*owner)(int);
    };
    const Lookup lookups[] = {{"sock_diag", &peerOwner}, {"/proc/net/tcp", &peerOwnerFromProc}};
    for (const auto &[family, otherUser] : {std::pair{AF_INET, false}, std::pair{AF_INET, true},
                                            std::pair{AF_INET6, false}, std::pair{AF_INET6, true}}) {
        SCOPED_TRACE(std::string(family == AF_INET ? "127.0.0.1" : "::1") + (otherUser ? ", nobody" : ", this user"));
        if (otherUser && getuid() != 0)
            continue; // needs root to act as another user
        const int listening = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage address = loopback(family, 0);
        socklen_t size = sizeof address;
        ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listening, 4), 0);
        ASSERT_EQ(getsockname(listening, reinterpret_cast<sockaddr *>(&address), &size), 0);
        const int port = addressPort(address);
        // The client end: this process's, or a child's running as nobody, held until `done` closes.
        int done[2];
        ASSERT_EQ(pipe(done), 0);
        int client = -1;
        pid_t child = -1;
        if (otherUser) {
            child = fork();
            if (child == 0) {
                close(done[1]);
                if (setgid(nobody) != 0 || setuid(nobody) != 0)
                    _exit(1);
                const int fd = connectTo(port, family);
                char c = 0;
                (void)!read(done[0], &c, 1);
                close(fd);
                _exit(0);
            }
        } else {
            client = connectTo(port, family);
        }
        close(done[0]);
        const int accepted = accept(listening, nullptr, nullptr);
        for (const Lookup &lookup : lookups) {
            EXPECT_EQ(lookup.owner(accepted), otherUser ? nobody : getuid()) << lookup.name;
            EXPECT_EQ(lookup.owner(listening), std::nullopt) << lookup.name << ": no peer, no peer's owner";
        }
        close(done[1]);
        if (child > 0)
            waitpid(child, nullptr, 0);
        if (client >= 0)
            close(client);
        close(accepted);
        close(listening);
    }
}

TEST(ServiceLimits, ControlAnswersOnlyTheServicesOwnUser)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ServiceProcess service({"--now", "2016-05-21T12:00:00+08:00"});
    const int port = service.port();
    ASSERT_GT(port, 0) << service.errors();
    ASSERT_EQ(statusOf(get(port, weatherTarget)), 200);

    // Another local user: the weather is theirs too, the log and the faults are not.
    const std::string seen = asNobody([port] {
        std::string codes;
        for (const std::string target : {"/control/requests", "/control/fault?kind=delay&ms=600000&count=10",
                                         "/control/reset", "/control/state"})
            codes += std::to_string(statusOf(get(port, target))) + " ";
        return codes + std::to_string(statusOf(get(port, weatherTarget)));
    });
    EXPECT_EQ(seen, "403 403 403 403 200");

    const std::string state = get(port, "/control/state");
    EXPECT_EQ(statusOf(state), 200);
    EXPECT_TRUE(bodyOf(state)["state"]["faults"].empty()) << state;
    EXPECT_EQ(bodyOf(state)["state"]["primary"]["served"], 2) << "nobody's weather request was served, the reset refused";
    EXPECT_EQ(statusOf(get(port, "/control/requests")), 200);
}

TEST(ServiceLimits, TenLongDelaysHoldUpNoOtherRequest)
{
    ServiceProcess service({"--now", "2016-05-21T12:00:00+08:00"});
    const int port = service.port();
    ASSERT_GT(port, 0) << service.errors();
    ASSERT_EQ(statusOf(get(port, "/control/fault?kind=delay&ms=600000&count=10")), 200);
    std::vector<int> stalled;
    for (int i = 0; i < 10; ++i) {
        stalled.push_back(connectTo(port));
        const std::string request = "GET " + weatherTarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        send(stalled.back(), request.data(), request.size(), MSG_NOSIGNAL);
    }
    // All ten faults taken: each of those requests now waits ten minutes.
    json state;
    for (int i = 0; i < 200; ++i) {
        state = bodyOf(get(port, "/control/state"))["state"];
        if (state.is_object() && state["faults"].empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(state.is_object() && state["faults"].empty()) << state;

    const auto start = Clock::now();
    const std::string control = get(port, "/control/state");
    const std::string weather = get(port, weatherTarget);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_EQ(statusOf(control), 200);
    EXPECT_EQ(statusOf(weather), 200);
    EXPECT_EQ(bodyOf(weather)["HeWeather data service 3.0"][0]["status"], "ok");
    std::cout << "[figure] control and weather request with ten 10-minute delays in progress: " << took.count()
              << " ms\n";

    service.signal(SIGTERM);
    EXPECT_EQ(service.exitCode(), 0) << "the delayed answers are dropped at the stop";
    for (const int fd : stalled)
        close(fd);
}

TEST(ServiceLimits, RequestsSentTogetherAreAnsweredInTurn)
{
    // Keep-alive and pipelining: the bytes after one request's head are the next request's.
    ServiceProcess service({"--now", "2016-05-21T12:00:00+08:00"});
    const int port = service.port();
    ASSERT_GT(port, 0) << service.errors();
    const std::string answers = roundTrip(port, "GET /control/state HTTP/1.1\r\nHost: a\r\n\r\n"
                                               "GET " + weatherTarget + " HTTP/1.1\r\nHost: a\r\n\r\n"
                                               "GET /nowhere HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    const auto second = answers.find("HTTP/1.1 ", 1);
    const auto third = second == std::string::npos ? second : answers.find("HTTP/1.1 ", second + 1);
    ASSERT_NE(third, std::string::npos) << answers;
    EXPECT_EQ(statusOf(answers), 200);
    EXPECT_EQ(statusOf(answers.substr(second)), 200);
    EXPECT_NE(answers.substr(second, third - second).find("\"status\":\"ok\""), std::string::npos);
    EXPECT_EQ(statusOf(answers.substr(third)), 404);
}

TEST(ServiceLimits, BodiesAndOtherMethodsAreRefusedWithoutBeingRead)
{
    ServiceProcess service({"--now", "2016-05-21T12:00:00+08:00"});
    const int port = service.port();
    ASSERT_GT(port, 0) << service.errors();
    struct Case {
        const char *head;
        int status;
    };
    const Case cases[] = {
        {"POST /x3/weather HTTP/1.1\r\nContent-Length: 1073741824\r\n\r\n", 405},
        {"PUT /control/reset HTTP/1.1\r\nContent-Length: 1073741824\r\n\r\n", 405},
        {"POST /x3/weather HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 405},
        {"DELETE /control/fault HTTP/1.1\r\n\r\n", 405},
        {"HEAD /x3/weather HTTP/1.1\r\n\r\n", 405},
        {"GET /x3/weather HTTP/1.1\r\nContent-Length: 1073741824\r\n\r\n", 413},
        {"GET /x3/weather HTTP/1.1\r\ncontent-length : 5\r\n\r\n", 413},
        {"GET /x3/weather HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 413},
    };
    for (const Case &c : cases)
        EXPECT_EQ(statusOf(roundTrip(port, c.head)), c.status) << c.head;
    EXPECT_EQ(statusOf(roundTrip(port, "GET /control/state HTTP/1.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")), 200);

    // Three clients push a gigabyte each at once: nothing of it is kept.
    const long before = residentKiB(service.pid());
    std::vector<std::thread> pushers;
    std::vector<std::string> answers(3);
    for (std::string &answer : answers)
        pushers.emplace_back([port, &answer] {
            const int fd = connectTo(port);
            const std::string head = "POST /x3/weather HTTP/1.1\r\nContent-Length: 1073741824\r\n\r\n";
            send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            const std::string chunk(1 << 20, 'x');
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            std::size_t sent = 0;
            const auto until = Clock::now() + std::chrono::seconds(2);
            while (sent < (1u << 30) && Clock::now() < until) {
                const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (n > 0)
                    sent += static_cast<std::size_t>(n);
                else if (errno != EAGAIN)
                    break;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            answer = readAll(fd, std::chrono::seconds(5));
            close(fd);
        });
    long most = before;
    for (int i = 0; i < 20; ++i) {
        most = std::max(most, residentKiB(service.pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (std::thread &pusher : pushers)
        pusher.join();
    most = std::max(most, residentKiB(service.pid()));
    std::cout << "[figure] resident memory while three 1 GiB POSTs were attempted: " << before << " KiB before, "
              << most << " KiB at most\n";
    EXPECT_LT(most - before, 32 * 1024) << "KiB held for bodies that are refused";
    EXPECT_EQ(statusOf(get(port, weatherTarget)), 200);
}

TEST(ServiceLimits, HeadsMustBeSmallAndArriveSoon)
{
    ServiceProcess service({"--now", "2016-05-21T12:00:00+08:00"});
    const int port = service.port();
    ASSERT_GT(port, 0) << service.errors();

    // Endless headers: cut off after 16 KiB, not read to the end.
    {
        const int fd = connectTo(port);
        std::string head = "GET /control/state HTTP/1.1\r\n";
        const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        std::size_t sent = 0;
        for (int i = 0; i < 16 * 1024 && sent < (16u << 20); ++i) {
            const ssize_t n = send(fd, (i == 0 ? head + line : line).data(), (i == 0 ? head + line : line).size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const std::string answer = readAll(fd, std::chrono::seconds(10));
        EXPECT_EQ(statusOf(answer), 431) << answer.substr(0, 80);
        std::cout << "[figure] header bytes the client got to send before the refusal: " << sent << "\n";
        EXPECT_LT(sent, 16u << 20);
        close(fd);
    }

    // Sixteen clients send their headers a byte at a time: a normal request is answered meanwhile,
    // and the slow ones are cut off once their time is up.
    std::vector<int> slow;
    for (int i = 0; i < 16; ++i) {
        slow.push_back(connectTo(port));
        send(slow.back(), "GET /x3/weather HTTP/1.1\r\nX-Slow: ", 34, MSG_NOSIGNAL);
    }
    std::atomic<bool> dripping{true};
    std::thread drip([&] {
        while (dripping) {
            for (const int fd : slow)
                send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto start = Clock::now();
    const std::string normal = get(port, weatherTarget);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_EQ(statusOf(normal), 200);
    std::cout << "[figure] a normal request while 16 connections dripped their headers: " << took.count() << " ms\n";
    const std::string cutOff = readAll(slow.front(), std::chrono::seconds(15));
    EXPECT_EQ(statusOf(cutOff), 408) << cutOff.substr(0, 80);
    dripping = false;
    drip.join();
    for (const int fd : slow)
        close(fd);
}

TEST(ServiceLimits, AnotherUsersConnectionsCannotCrowdOutTheOwner)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ServiceProcess service({"--now", "2016-05-21T12:00:00+08:00"});
    const int port = service.port();
    ASSERT_GT(port, 0) << service.errors();

    int ready[2];
    int done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Another local user opens 60 connections and holds them.
        close(ready[0]);
        close(done[1]);
        if (setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(1);
        std::vector<int> held;
        for (int i = 0; i < 60; ++i)
            held.push_back(connectTo(port));
        // The refusals come at once; the admitted wait for a request (a few seconds).
        int refused = 0;
        const auto until = Clock::now() + std::chrono::seconds(2);
        for (const int fd : held) {
            char buffer[64] = {};
            pollfd polled{fd, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (poll(&polled, 1, static_cast<int>(std::max<long long>(0, left.count()))) > 0
                && recv(fd, buffer, sizeof buffer - 1, MSG_DONTWAIT) > 0 && std::string(buffer).starts_with("HTTP/1.1 503"))
                ++refused;
        }
        const std::string count = std::to_string(refused);
        (void)!write(ready[1], count.data(), count.size());
        close(ready[1]);
        char c = 0;
        (void)!read(done[0], &c, 1); // until the owner has asked
        _exit(0);
    }
    close(ready[1]);
    close(done[0]);
    const std::string refused = readAll(ready[0], std::chrono::seconds(30));
    const std::string ownerAnswer = get(port, weatherTarget, std::chrono::seconds(10));
    close(done[1]);
    close(ready[0]);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(refused, "28") << "60 connections, 32 admitted per user";
    EXPECT_EQ(statusOf(ownerAnswer), 200) << ownerAnswer.substr(0, 80);
}

} // namespace
} // namespace velmora::service
