/*
 * Runs QtHttpClient against a small HTTP server on the loopback interface, inside one process-wide
 * QCoreApplication. It checks that the client hands back parsed JSON whatever the HTTP status, and
 * an empty optional for each failure case tried: transport errors, non-JSON or oversized bodies,
 * redirects to another scheme or origin, and timeouts. It also checks that the completion runs
 * once and never inside get(), that cancelling or dropping a Token suppresses it, and that keys
 * stay out of the log. LoopbackServer records each request head and hands the socket to a per-test
 * responder. The fixture's fetch issues one GET and spins the event loop until the completion
 * lands. The last test checks QtRunLoop's posted tasks and timers on the same event loop.
 */
#include "platform/qt/QtHttpClient.h"
#include "platform/qt/QtRunLoop.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// Creates the QCoreApplication on the first call and returns the same one on every later call;
// argc and argv are static because Qt keeps referring to them for as long as the application
// exists.
QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "qt_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the Qt event loop until `done` holds or `timeout` passes; answers `done()`.
bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = 5s)
{
    QElapsedTimer clock;
    clock.start();
    // Each pass handles pending events for at most 10 ms, so the condition and the clock are
    // rechecked within about that span even when nothing happens.
    while (!done() && clock.elapsed() < timeout.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more after the loop, so a condition that became true during the last pass still
    // counts even if the time ran out at the same moment.
    return done();
}

// The condition never holds, so this simply keeps the event loop turning for the whole duration,
// letting late events such as a second completion arrive.
void spinFor(std::chrono::milliseconds duration)
{
    spinUntil([] { return false; }, duration);
}

// A one-request-per-connection HTTP server on loopback. `respond` gets the socket once the request's
// head has arrived and writes (or does not write) whatever the case needs.
class LoopbackServer {
public:
    using Responder = std::function<void(QTcpSocket &socket)>;

    LoopbackServer()
    {
        // Ensures a QCoreApplication exists before listening; port 0 lets the system pick a free
        // port, which url() reads back.
        application();
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // Drains every pending connection, since one newConnection signal can stand for
            // several sockets.
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                // Each connection gets its own buffer for the request head; the shared pointer
                // keeps it alive inside the readyRead lambda for as long as that lambda is held.
                auto head = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                    // complete is taken before appending so the responder fires exactly once, on
                    // the read that first brings the blank line ending the head. For example, if
                    // "GET ... \r\n" arrives and then "\r\n", the first read finds no terminator
                    // and the second finds it; any later read only appends.
                    const bool complete = head->contains("\r\n\r\n");
                    head->append(socket->readAll());
                    if (!complete && head->contains("\r\n\r\n")) {
                        // The recorded head, with any bytes that came with it, lets tests count
                        // requests and inspect the request line and headers.
                        requests.push_back(*head);
                        if (respond)
                            respond(*socket);
                    }
                });
            }
        });
    }

    std::string url(const char *path = "/x3/weather?cityid=CN101010100") const
    {
        // Builds a URL on this server's own port; the default path is the one most tests request.
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }

    static void answer(QTcpSocket &socket, const QByteArray &status, const QByteArray &body, bool withLength = true,
                       const QByteArray &extraHeaders = {})
    {
        // Connection: close, together with the disconnect below, makes the body end where the
        // connection closes, which is all the client has to go by when withLength is false.
        // extraHeaders must end in CRLF because it sits before the optional length line and the
        // blank line.
        QByteArray text = "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nConnection: close\r\n" + extraHeaders;
        if (withLength)
            text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        socket.write(text + "\r\n" + body);
        socket.disconnectFromHost();
    }

    Responder respond;
    std::vector<QByteArray> requests;

private:
    QTcpServer server_;
};

// What a completion did: how many times it ran and the last value it delivered.
struct Outcome {
    int calls = 0;
    std::optional<JsonValue> value;
};

struct QtHttpClientTest : ::testing::Test {
    LoopbackServer server;
    // Going by the tests below, 1500 ms is the timeout (the timeout test waits at least 1400 ms)
    // and 1024 is the largest body accepted (a 1024-byte body passes, 1025 does not).
    QtHttpClient http{QtHttpClient::Options{1500ms, 1024}};
    std::vector<std::string> logged;
    // The capture's callback appends each log line it is given to logged, which the redirect and
    // log tests inspect.
    LogCapture capture{[this](std::string_view line) { logged.emplace_back(line); }};

    // Sends one request and waits until it completes (and a moment more, to see it completes once).
    Outcome fetch(const std::string &url, const HttpHeaders &headers = {})
    {
        // Shared so that the completion's copy stays valid no matter when the completion runs
        // relative to this frame.
        auto outcome = std::make_shared<Outcome>();
        // token is held until fetch returns; dropping it earlier would cancel the request, as
        // CancelledRequestsNeverComplete shows.
        Token token = http.get(url, headers, [outcome](std::optional<JsonValue> value) {
            ++outcome->calls;
            outcome->value = std::move(value);
        });
        EXPECT_EQ(outcome->calls, 0) << "a completion never runs inside get()";
        // Waits up to the default 5 s for the first completion, then 50 ms more, so that a second
        // call would be caught by the check that calls is exactly 1.
        EXPECT_TRUE(spinUntil([&] { return outcome->calls > 0; }));
        spinFor(50ms);
        EXPECT_EQ(outcome->calls, 1);
        return *outcome;
    }
};

TEST_F(QtHttpClientTest, DeliversJsonWhateverTheStatusAndSendsTheHeaders)
{
    // The expected text keeps "b" before "a", so toJson must keep the order of the keys as
    // received rather than sorting them.
    server.respond = [](QTcpSocket &socket) { LoopbackServer::answer(socket, "200 OK", R"({"b":"2","a":"1"})"); };
    auto ok = fetch(server.url(), {{"apikey", "secret-key"}});
    ASSERT_TRUE(ok.value);
    EXPECT_EQ(ok.value->toJson(), R"({"b":"2","a":"1"})");
    ASSERT_EQ(server.requests.size(), 1u);
    // The request line shows the path and query are sent unchanged, and the header check requires
    // the name and value exactly as given, framed by CRLFs.
    EXPECT_TRUE(server.requests[0].startsWith("GET /x3/weather?cityid=CN101010100 HTTP/1.1\r\n"));
    EXPECT_TRUE(server.requests[0].contains("\r\napikey: secret-key\r\n"));

    server.respond = [](QTcpSocket &socket) {
        LoopbackServer::answer(socket, "500 Internal Server Error", R"({"HeWeather data service 3.0":[{"status":"unknown city"}]})");
    };
    auto error = fetch(server.url());
    // A 500 with a JSON body still yields the value.
    ASSERT_TRUE(error.value) << "the HTTP status is not examined";
    EXPECT_EQ((*error.value)["HeWeather data service 3.0"]->size(), 1u);

    // A 400 with an empty JSON array counts too, since "[]" is a complete document.
    server.respond = [](QTcpSocket &socket) { LoopbackServer::answer(socket, "400 Bad Request", "[]"); };
    EXPECT_TRUE(fetch(server.url()).value);
}

TEST_F(QtHttpClientTest, EveryTransportFailureAndNonJsonBodyIsNothing)
{
    struct Case {
        const char *name;
        LoopbackServer::Responder respond;
    };
    // Each case must end in an empty optional; the server's behaviour ranges from a well-formed
    // response with an unusable body to no HTTP at all.
    const std::vector<Case> cases = {
        {"not JSON", [](QTcpSocket &s) { LoopbackServer::answer(s, "200 OK", "<html>busy</html>"); }},
        {"empty body", [](QTcpSocket &s) { LoopbackServer::answer(s, "200 OK", ""); }},
        {"dropped before answering", [](QTcpSocket &s) { s.abort(); }},
        {"body cut short", [](QTcpSocket &s) {
             // "123" alone would parse: the missing bytes must make it a failure.
             s.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n123");
             // flush pushes the partial body out before abort drops the connection, so the client
             // receives 3 of the 10 announced bytes rather than nothing.
             s.flush();
             s.abort();
         }},
        {"not HTTP", [](QTcpSocket &s) {
             // A JSON body with no status line, which would parse as JSON if the client skipped
             // the HTTP framing.
             s.write("{\"a\":1}\r\n\r\n");
             s.disconnectFromHost();
         }},
        {"redirect to another scheme", [](QTcpSocket &s) {
             // The Location leaves the http scheme, so even a valid "{}" body must not count.
             LoopbackServer::answer(s, "302 Found", "{}", true, "Location: file:///etc/passwd\r\n");
         }},
    };
    for (const auto &c : cases) {
        // Labels any failure inside this iteration with the case name.
        SCOPED_TRACE(c.name);
        server.respond = c.respond;
        EXPECT_FALSE(fetch(server.url()).value);
    }
}

TEST_F(QtHttpClientTest, RedirectsWithinTheSameSchemeAreFollowed)
{
    server.respond = [this](QTcpSocket &socket) {
        // The responder counts the requests already recorded: the first gets a 302 to /moved on
        // the same server, the second a JSON array, so two recorded requests prove the redirect
        // was followed.
        if (server.requests.size() == 1)
            LoopbackServer::answer(socket, "302 Found", "", true, "Location: " + QByteArray::fromStdString(server.url("/moved")) + "\r\n");
        else
            LoopbackServer::answer(socket, "200 OK", "[1]");
    };
    auto outcome = fetch(server.url());
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(server.requests.size(), 2u);
}

// The backup endpoint's key travels in the "apikey" header and the primary's in the query: a redirect
// to anywhere else would hand them over. Only redirects within the origin asked are followed.
TEST_F(QtHttpClientTest, RedirectsToAnotherOriginAreRefusedAndCarryNoKey)
{
    // A second server on its own port stands for another origin; it records anything that reaches
    // it.
    LoopbackServer elsewhere;
    elsewhere.respond = [](QTcpSocket &socket) { LoopbackServer::answer(socket, "200 OK", "[1]"); };
    const std::string port = server.url("").substr(std::string("http://127.0.0.1:").size());
    struct Case {
        std::string name;
        std::string location;
    };
    const Case cases[] = {
        {"another port", elsewhere.url("/heweather/pro/weather?city=x")},
        {"another host name for the same server", "http://localhost:" + port + "/moved"},
        {"https on the same host and port", "https://127.0.0.1:" + port + "/moved"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.requests.clear();
        logged.clear();
        // Captures c by reference, which stays valid because fetch completes within this
        // iteration.
        server.respond = [&](QTcpSocket &socket) {
            LoopbackServer::answer(socket, "302 Found", "", true, "Location: " + QByteArray::fromStdString(c.location) + "\r\n");
        };
        // The request carries a key in both the query and the header; the checks below require one
        // request only, nothing at the other server, and a log line naming the refused redirect.
        EXPECT_FALSE(fetch(server.url("/heweather/pro/weather?city=x&key=query-key"), {{"apikey", "backup-key"}}).value);
        EXPECT_EQ(server.requests.size(), 1u) << "the redirect is not followed, not even back to the same server";
        EXPECT_TRUE(elsewhere.requests.empty());
        ASSERT_FALSE(logged.empty());
        EXPECT_NE(logged.back().find("redirected to another host"), std::string::npos) << logged.back();
    }

    // Within the origin (a relative path or the full address) the redirect is followed, the header with it.
    for (const std::string &location : {std::string("/moved?city=x"), server.url("/moved?city=x")}) {
        server.requests.clear();
        server.respond = [&](QTcpSocket &socket) {
            // The first request gets a 301 and the second the JSON, so exactly two recorded
            // requests are expected.
            if (server.requests.size() == 1)
                LoopbackServer::answer(socket, "301 Moved Permanently", "", true, "Location: " + QByteArray::fromStdString(location) + "\r\n");
            else
                LoopbackServer::answer(socket, "200 OK", "[2]");
        };
        EXPECT_TRUE(fetch(server.url(), {{"apikey", "backup-key"}}).value) << location;
        ASSERT_EQ(server.requests.size(), 2u);
        EXPECT_TRUE(server.requests[1].startsWith("GET /moved?city=x HTTP/1.1\r\n"));
        // The header is sent again on the followed request, so the second head must carry it as
        // well.
        EXPECT_TRUE(server.requests[1].contains("\r\napikey: backup-key\r\n"));
    }
}

TEST_F(QtHttpClientTest, BodiesOverTheCapFailWithOrWithoutAnAnnouncedLength)
{
    // A JSON string of exactly 1024 bytes is accepted; one byte more is not.
    const QByteArray atLimit = '"' + QByteArray(1022, 'a') + '"';
    const QByteArray overLimit = '"' + QByteArray(1023, 'a') + '"';
    // An 8 MiB body checks that a large overrun fails as well as one byte over.
    const QByteArray huge = '"' + QByteArray(8 * 1024 * 1024, 'a') + '"';

    server.respond = [&](QTcpSocket &s) { LoopbackServer::answer(s, "200 OK", atLimit); };
    EXPECT_TRUE(fetch(server.url()).value);
    // Tried both with a Content-Length the client can check up front and with a body whose end is
    // known only when the connection closes.
    for (bool withLength : {true, false}) {
        SCOPED_TRACE(withLength ? "with Content-Length" : "until the connection closes");
        server.respond = [&](QTcpSocket &s) { LoopbackServer::answer(s, "200 OK", overLimit, withLength); };
        EXPECT_FALSE(fetch(server.url()).value);
        server.respond = [&](QTcpSocket &s) { LoopbackServer::answer(s, "200 OK", huge, withLength); };
        EXPECT_FALSE(fetch(server.url()).value);
    }
}

TEST_F(QtHttpClientTest, AServerThatNeverAnswersTimesOut)
{
    // Writes nothing and keeps the connection open, so only the client's timeout can end the
    // request.
    server.respond = [](QTcpSocket &) {};
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(fetch(server.url()).value);
    // Checked against the fixture's 1500 ms timeout, with 100 ms of slack.
    EXPECT_GE(clock.elapsed(), 1400);
}

TEST_F(QtHttpClientTest, RefusedConnectionsAndUnusableAddressesFail)
{
    quint16 closedPort = 0;
    {
        // The probe takes a free port and closes it when it is destroyed at the end of the block,
        // so the port is very likely unused when the request connects.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    EXPECT_FALSE(fetch("http://127.0.0.1:" + std::to_string(closedPort) + "/x3/weather").value);
    // An ftp URL and a string that is no URL at all must both fail without reaching any server.
    EXPECT_FALSE(fetch("ftp://127.0.0.1/x3/weather").value);
    EXPECT_FALSE(fetch("not a url at all").value);
}

TEST_F(QtHttpClientTest, CancelledRequestsNeverComplete)
{
    server.respond = [](QTcpSocket &s) { LoopbackServer::answer(s, "200 OK", "{}"); };
    int calls = 0;
    Token token = http.get(server.url(), {}, [&](std::optional<JsonValue>) { ++calls; });
    // Cancelled right after get(), so the completion must not run even though the server answers.
    token.cancel();
    // Dropping a token cancels as well.
    { Token dropped = http.get(server.url(), {}, [&](std::optional<JsonValue>) { ++calls; }); }
    // Gives both requests time to have completed had they not been cancelled.
    spinFor(300ms);
    EXPECT_EQ(calls, 0);

    // A released token lets the request run to its end.
    http.get(server.url(), {}, [&](std::optional<JsonValue> value) { calls += value ? 1 : 100; }).release();
    EXPECT_TRUE(spinUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
}

TEST_F(QtHttpClientTest, KeysInTheQueryNeverReachTheLog)
{
    // Aborting gives the client a failure to log; the loop below then checks every captured line.
    server.respond = [](QTcpSocket &s) { s.abort(); };
    fetch(server.url("/x3/weather?cityid=CN101010100&key=3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95"), {{"apikey", "headerkey"}});
    ASSERT_FALSE(logged.empty());
    for (const auto &line : logged) {
        // Looks for the key's first eight characters, so a line that kept only part of the key
        // still fails.
        EXPECT_EQ(line.find("3f9c2a7d"), std::string::npos) << line;
        EXPECT_EQ(line.find("headerkey"), std::string::npos) << line;
    }
}

TEST(QtRunLoop, PostedTasksRunInOrderAndTimersStopWithTheirToken)
{
    application();
    QtRunLoop loop;
    std::vector<std::string> ran;
    // post queues the tasks; neither may run before the event loop turns.
    loop.post([&] { ran.push_back("a"); });
    loop.post([&] { ran.push_back("b"); });
    EXPECT_TRUE(ran.empty());

    int ticks = 0;
    Token repeating;
    // repeating is declared first and assigned afterwards, so the task can reach its own token and
    // cancel itself on the third tick.
    repeating = loop.schedule(20ms, true, [&] {
        if (++ticks == 3)
            repeating.cancel(); // from inside its own task
    });
    int once = 0;
    Token single = loop.schedule(10ms, false, [&] { ++once; });
    int never = 0;
    Token cancelled = loop.schedule(10ms, false, [&] { ++never; });
    // Cancelled before the loop runs, so its task must never fire.
    cancelled.cancel();

    // 300 ms would let a 20 ms repeating timer tick far more than three times had its cancel not
    // worked, and lets each one-shot fire.
    spinFor(300ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(never, 0);
}

} // namespace
