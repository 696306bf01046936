// HTTPS between the programs and velmora-service, with a throw-away certificate authority made for the
// test: the peer is verified, an extra authority is trusted only when configured, and a certificate
// of another authority or for another host is refused whatever is configured.
#include "Programs.h"

#include "core/City.h"
#include "platform/Log.h"
#include "platform/qt/QtHttpClient.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/TempDir.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace velmora;

namespace {

constexpr const char *noon = "2016-05-21T12:00:00+08:00";

std::string openssl()
{
    for (const char *dir : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (access((std::string(dir) + "/openssl").c_str(), X_OK) == 0)
            return std::string(dir) + "/openssl";
    return {};
}

// A certificate authority, a second one nobody trusts, and server certificates made by them.
struct Pki {
    test::TempDir dir;
    std::filesystem::path ca = dir / "ca.pem";
    std::filesystem::path otherCa = dir / "other-ca.pem";
    struct Server {
        std::filesystem::path certificate;
        std::filesystem::path key;
    };
    Server good{dir / "good.pem", dir / "good.key"};           // by ca, for 127.0.0.1
    Server stranger{dir / "stranger.pem", dir / "stranger.key"}; // by other-ca, for 127.0.0.1
    Server elsewhere{dir / "elsewhere.pem", dir / "elsewhere.key"}; // by ca, for weather.example only

    std::string error;

    Pki()
    {
        makeAuthority("ca", "Velmora Test CA") && makeAuthority("other-ca", "Someone Else's CA")
            && makeServer(good, "ca", "127.0.0.1", "IP:127.0.0.1") && makeServer(stranger, "other-ca", "127.0.0.1", "IP:127.0.0.1")
            && makeServer(elsewhere, "ca", "weather.example", "DNS:weather.example");
    }

    bool run(const std::vector<std::string> &arguments)
    {
        const std::string program = openssl();
        if (program.empty()) {
            error = "the openssl program is not installed (scripts/install-deps.sh)";
            return false;
        }
        test::Child child(program, arguments, {});
        const test::Finished done = child.finish();
        if (done.exitCode != 0)
            error = "openssl " + arguments.front() + " failed: " + done.err;
        return done.exitCode == 0;
    }
    bool makeAuthority(const std::string &name, const std::string &commonName)
    {
        return run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                    (dir / (name + ".key")).string(), "-out", (dir / (name + ".pem")).string(), "-days", "2", "-subj",
                    "/CN=" + commonName, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign"});
    }
    bool makeServer(const Server &server, const std::string &authority, const std::string &commonName,
                    const std::string &altName)
    {
        const auto request = dir / "request.csr";
        const auto extensions = dir / "extensions.cnf";
        test::writeText(extensions, "subjectAltName=" + altName + "\nbasicConstraints=CA:FALSE\n"
                                    "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
        return run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", server.key.string(),
                    "-out", request.string(), "-subj", "/CN=" + commonName})
            && run({"x509", "-req", "-in", request.string(), "-CA", (dir / (authority + ".pem")).string(), "-CAkey",
                    (dir / (authority + ".key")).string(), "-CAcreateserial", "-out", server.certificate.string(), "-days",
                    "2", "-extfile", extensions.string()});
    }
};

struct TlsTest : ::testing::Test {
    static inline std::unique_ptr<Pki> pki;
    static void SetUpTestSuite() { pki = std::make_unique<Pki>(); }
    static void TearDownTestSuite() { pki.reset(); }
    void SetUp() override { ASSERT_EQ(pki->error, ""); }

    test::TempDir home;

    static std::unique_ptr<test::ServiceProcess> serve(const Pki::Server &server)
    {
        return std::make_unique<test::ServiceProcess>(
            VELMORA_SERVICE_BINARY,
            std::vector<std::string>{"--now", noon, "--weather", "北京=晴", "--tls-cert", server.certificate.string(),
                                     "--tls-key", server.key.string()},
            test::ServiceProcess::Options{-1, true});
    }

    test::Finished cli(test::ServiceProcess &service, const std::vector<std::string> &arguments,
                       std::map<std::string, std::string> environment = {})
    {
        environment["VELMORA_HOME"] = home.path().string();
        environment["VELMORA_PRIMARY_URL"] = service.address() + "/x3/weather";
        environment["VELMORA_BACKUP_URL"] = service.address() + "/heweather/pro/weather";
        test::Child child(VELMORA_CLI_BINARY, arguments, environment);
        return child.finish();
    }

    // How many weather requests reached the service (over TLS, trusting whatever it shows).
    static int weatherRequests(test::ServiceProcess &service)
    {
        httplib::SSLClient control("127.0.0.1", service.port());
        control.enable_server_certificate_verification(false);
        const auto answer = control.Get("/control/requests");
        if (!answer || answer->status != 200)
            return -1;
        return static_cast<int>(nlohmann::json::parse(answer->body)["requests"].size());
    }

    std::string weatherNowInTheFile() const
    {
        const CityList list = unarchiveCitys(test::readText(home / "Citys.plist"));
        return list.empty() || !list.front()->cityWeather ? std::string("<no city>") : list.front()->cityWeather->weatherNow;
    }
};

TEST_F(TlsTest, TheServiceSaysHttpsAndRefusesFilesItCannotUse)
{
    auto service = serve(pki->good);
    EXPECT_EQ(service->address().rfind("https://127.0.0.1:", 0), 0u) << service->listeningLine() << service->errors();
    EXPECT_GT(service->port(), 0);

    struct Case {
        const char *name;
        std::filesystem::path certificate;
        std::filesystem::path key;
        std::string expected;
    };
    const Case cases[] = {
        {"missing certificate", pki->dir / "none.pem", pki->good.key, "cannot use the certificate " + (pki->dir / "none.pem").string()},
        {"key of another certificate", pki->good.certificate, pki->stranger.key, "cannot use the private key " + pki->stranger.key.string()},
        {"a certificate for a key", pki->good.key, pki->good.key, "cannot use the certificate"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ServiceProcess refused(VELMORA_SERVICE_BINARY,
                                     {"--tls-cert", c.certificate.string(), "--tls-key", c.key.string()},
                                     test::ServiceProcess::Options{-1, true});
        EXPECT_EQ(refused.exitCode(), 1);
        const std::string errors = refused.errors();
        EXPECT_NE(errors.find(c.expected), std::string::npos) << errors;
        EXPECT_EQ(errors.find("PRIVATE KEY"), std::string::npos) << "the key itself is never printed";
    }
}

TEST_F(TlsTest, OnlyAConfiguredAuthorityMakesTheServiceTrusted)
{
    struct Case {
        const char *name;
        const Pki::Server &server;
        std::map<std::string, std::string> environment;
        std::string serviceConf; // written to VELMORA_HOME/service.conf when not empty
        bool trusted;
    };
    const Case cases[] = {
        {"no authority configured", pki->good, {}, "", false},
        {"the authority in the environment", pki->good, {{"VELMORA_CA_FILE", pki->ca.string()}}, "", true},
        {"the authority in service.conf, relative to it", pki->good, {}, "VELMORA_CA_FILE=test-ca.pem\n", true},
        {"the environment wins over service.conf", pki->good, {{"VELMORA_CA_FILE", pki->otherCa.string()}},
         "VELMORA_CA_FILE=test-ca.pem\n", false},
        {"a certificate of another authority", pki->stranger, {{"VELMORA_CA_FILE", pki->ca.string()}}, "", false},
        {"a certificate for another host", pki->elsewhere, {{"VELMORA_CA_FILE", pki->ca.string()}}, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir caseHome;
        std::filesystem::copy_file(pki->ca, caseHome / "test-ca.pem");
        if (!c.serviceConf.empty())
            test::writeText(caseHome / "service.conf", c.serviceConf);
        auto service = serve(c.server);
        ASSERT_GT(service->port(), 0) << service->errors();

        std::map<std::string, std::string> environment = c.environment;
        environment["VELMORA_HOME"] = caseHome.path().string();
        environment["VELMORA_PRIMARY_URL"] = service->address() + "/x3/weather";
        environment["VELMORA_BACKUP_URL"] = service->address() + "/heweather/pro/weather";
        test::Child child(VELMORA_CLI_BINARY, {"show", "--verbose"}, environment);
        const test::Finished shown = child.finish();

        const CityList saved = unarchiveCitys(test::readText(caseHome / "Citys.plist"));
        ASSERT_FALSE(saved.empty()) << shown.err;
        if (c.trusted) {
            EXPECT_EQ(shown.exitCode, 0) << shown.err;
            EXPECT_EQ(saved.front()->cityWeather->weatherNow, "晴");
            EXPECT_EQ(weatherRequests(*service), 1);
        } else {
            EXPECT_EQ(shown.exitCode, 3) << shown.err;
            EXPECT_NE(shown.err.find("velmora-cli: 北京: 提示: 无法连接服务器，请稍后再试：天气服务的证书不被信任\n"),
                      std::string::npos)
                << shown.err;
            EXPECT_NE(shown.err.find("certificate refused"), std::string::npos) << shown.err;
            EXPECT_EQ(saved.front()->cityWeather->weatherNow, "") << "no weather came through";
            EXPECT_EQ(weatherRequests(*service), 0) << "refused before any request was sent";
        }
    }
}

TEST_F(TlsTest, ARefusedPeerLeavesTheCachedWeatherAndTheFileAsTheyWere)
{
    auto service = serve(pki->good);
    ASSERT_GT(service->port(), 0) << service->errors();
    const test::Finished first = cli(*service, {"show"}, {{"VELMORA_CA_FILE", pki->ca.string()}});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string before = test::readText(home / "Citys.plist");
    const auto written = std::filesystem::last_write_time(home / "Citys.plist");

    const test::Finished refused = cli(*service, {"show"});
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_EQ(refused.err, "velmora-cli: 北京: 提示: 无法连接服务器，请稍后再试：天气服务的证书不被信任\n");
    EXPECT_NE(refused.out.find("晴"), std::string::npos) << "the cached page is still shown";
    EXPECT_EQ(test::readText(home / "Citys.plist"), before);
    EXPECT_EQ(std::filesystem::last_write_time(home / "Citys.plist"), written);
    EXPECT_EQ(weatherRequests(*service), 1);
}

TEST_F(TlsTest, AnUnreadableAuthorityFileIsSaidOnceAndPeersAreStillVerified)
{
    auto service = serve(pki->good);
    ASSERT_GT(service->port(), 0) << service->errors();
    test::writeText(home / "not-a-certificate.pem", "-----BEGIN NOTHING-----\n");
    for (const std::filesystem::path &file : {pki->dir / "missing.pem", home / "not-a-certificate.pem"}) {
        SCOPED_TRACE(file.string());
        const test::Finished shown = cli(*service, {"show", "--verbose"}, {{"VELMORA_CA_FILE", file.string()}});
        EXPECT_EQ(shown.exitCode, 3) << shown.err;
        const std::string said = "cannot use the certificate authority file " + file.string();
        const auto first = shown.err.find(said);
        EXPECT_NE(first, std::string::npos) << shown.err;
        EXPECT_EQ(shown.err.find(said, first + 1), std::string::npos) << "said once: " << shown.err;
        EXPECT_NE(shown.err.find("certificate refused"), std::string::npos) << shown.err;
    }
    EXPECT_EQ(weatherRequests(*service), 0);
}

TEST_F(TlsTest, ASocketPassedBySystemdIsServedOverTlsToo)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_TRUE(fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && listen(fd, 16) == 0
                && getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0);
    const int port = ntohs(address.sin_port);
    test::ServiceProcess service(VELMORA_SERVICE_BINARY,
                                 {"--now", noon, "--weather", "北京=晴", "--tls-cert", pki->good.certificate.string(),
                                  "--tls-key", pki->good.key.string()},
                                 test::ServiceProcess::Options{fd, true});
    close(fd);
    EXPECT_EQ(service.address(), "https://127.0.0.1:" + std::to_string(port)) << service.errors();

    const test::Finished shown = cli(service, {"show"}, {{"VELMORA_CA_FILE", pki->ca.string()}});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(weatherNowInTheFile(), "晴");
}

TEST_F(TlsTest, StalledHandshakesAndDelayedAnswersHoldUpNoOne)
{
    // A refused request's connection closes: a write to it must fail, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    auto service = serve(pki->good);
    const int port = service->port();
    ASSERT_GT(port, 0) << service->errors();
    const auto client = [port] {
        auto https = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
        https->enable_server_certificate_verification(false);
        https->set_read_timeout(30, 0);
        return https;
    };

    // Connections that never begin their handshake, and three answers held back for ten minutes.
    std::vector<int> stalled;
    for (int i = 0; i < 16; ++i) {
        stalled.push_back(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(stalled.back(), reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    }
    const auto armed = client()->Get("/control/fault?kind=delay&ms=600000&count=3");
    ASSERT_TRUE(armed && armed->status == 200);
    std::vector<std::thread> waiting;
    for (int i = 0; i < 3; ++i)
        waiting.emplace_back([&client] { client()->Get("/x3/weather?cityid=CN101010100&key=3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95"); });
    nlohmann::json state;
    for (int i = 0; i < 200 && !(state.is_object() && state["faults"].empty()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto answer = client()->Get("/control/state");
        state = answer ? nlohmann::json::parse(answer->body, nullptr, false)["state"] : nlohmann::json();
    }
    EXPECT_TRUE(state.is_object() && state["faults"].empty()) << "the three delayed requests took their faults";

    const auto answered = client()->Get("/x3/weather?cityid=CN101010100&key=3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95");
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 200);
    // Refused unread, answered before the connection closes.
    const auto posted = client()->Post("/control/reset", "{}", "application/json");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 405);

    // The stalled handshakes are given up after a few seconds.
    char byte = 0;
    timeval limit{20, 0};
    setsockopt(stalled.front(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    EXPECT_EQ(recv(stalled.front(), &byte, 1, 0), 0) << "closed by the service";

    service->signal(SIGTERM);
    EXPECT_EQ(service->exitCode(), 0);
    for (std::thread &thread : waiting)
        thread.join();
    for (const int fd : stalled)
        close(fd);
}

// The client alone: what it trusts once it was given an authority file.
TEST(QtHttpClientAuthorities, AnExtraAuthorityIsAddedToTheSystemsNotInstead)
{
    int argc = 1;
    char name[] = "security_tests";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    Pki pki;
    ASSERT_EQ(pki.error, "");

    std::vector<std::string> logged;
    LogCapture capture([&](std::string_view line) { logged.emplace_back(line); });

    EXPECT_TRUE(QtHttpClient().trustedAuthorities().isEmpty()) << "without a file Qt's own default stands";
    QtHttpClient::Options options;

    // Nothing is read before it is needed; what is read is said once.
    options.caFile = pki.dir / "missing.pem";
    QtHttpClient unreadable(options);
    EXPECT_TRUE(logged.empty());
    EXPECT_TRUE(unreadable.trustedAuthorities().isEmpty());
    EXPECT_TRUE(unreadable.trustedAuthorities().isEmpty());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find((pki.dir / "missing.pem").string()), std::string::npos) << logged[0];
    logged.clear();

    options.caFile = pki.ca;
    QtHttpClient client(options);
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(QString::fromStdString(pki.ca.string()));
    ASSERT_EQ(extra.size(), 1);
    const QList<QSslCertificate> &trusted = client.trustedAuthorities();
    EXPECT_EQ(trusted.size(), system.size() + 1);
    EXPECT_TRUE(trusted.contains(extra.front()));
    for (const QSslCertificate &authority : system)
        EXPECT_TRUE(trusted.contains(authority)) << authority.subjectDisplayName().toStdString();
    EXPECT_TRUE(logged.empty());
}

} // namespace
