#pragma once
// A stand-in for Open-Meteo on loopback: velmora-service's live mode is pointed at it with
// --forecast-url and --air-quality-url (or OpenMeteoSettings). It plays back recorded answers from
// tests/support/open-meteo/, re-dated to a day of the test's choosing, and records every request.
//
// Header-only so any test program can use it; link cpp-httplib (velmora_service_lib brings it).
//
//     velmora::test::FakeOpenMeteo upstream;                 // listens at once, stops with the object
//     upstream.setToday(std::chrono::year{2026} / 5 / 21);   // first forecast day; default as recorded
//     upstream.setForecast(FakeOpenMeteo::Answer::rateLimited);
//     start velmora-service --upstream open-meteo --forecast-url upstream.forecastUrl()
//                           --air-quality-url upstream.airQualityUrl()
//     upstream.forecastCalls(), upstream.requests()          // what the gateway asked
//     FakeOpenMeteo::unreachableUrl()                        // an address where nobody answers
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {

class FakeOpenMeteo {
public:
    enum class Answer {
        normal,      // the recorded answer
        nullLastDay, // forecast: the last day's values and hours null, as Open-Meteo sends past its horizon
        rateLimited, // HTTP 429 {"error":true,"reason":"Daily API request limit exceeded…"}
        badRequest,  // HTTP 400 {"error":true,"reason":"Latitude must be in range…"}
        serverError, // HTTP 500 with an HTML page
        notJson,     // HTTP 200 with a body that is not JSON
    };

    struct Recorded {
        std::string path;                               // "/v1/forecast" or "/v1/air-quality"
        std::multimap<std::string, std::string> params; // decoded query
        std::string userAgent;
    };

    FakeOpenMeteo()
    {
        const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
            Answer answer = Answer::normal;
            {
                const std::lock_guard lock(mutex_);
                requests_.push_back({request.path, {request.params.begin(), request.params.end()},
                                     request.get_header_value("User-Agent")});
                answer = request.path == "/v1/forecast" ? forecast_ : airQuality_;
            }
            // Like the real service, coordinates are required.
            if (!request.has_param("latitude") || !request.has_param("longitude"))
                return reply(response, 400, fixture("error-400.json"));
            const bool isForecast = request.path == "/v1/forecast";
            switch (answer) {
            case Answer::normal:
                return reply(response, 200, redated(fixture(isForecast ? "forecast-normal.json" : "air-quality-normal.json")));
            case Answer::nullLastDay:
                return reply(response, 200,
                             redated(fixture(isForecast ? "forecast-null-last-day.json" : "air-quality-normal.json")));
            case Answer::rateLimited:
                return reply(response, 429, fixture("error-429.json"));
            case Answer::badRequest:
                return reply(response, 400, fixture("error-400.json"));
            case Answer::serverError:
                response.status = 500;
                response.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>", "text/html");
                return;
            case Answer::notJson:
                response.status = 200;
                response.set_content("<html>maintenance</html>", "text/html");
                return;
            }
        };
        server_.Get("/v1/forecast", handler);
        server_.Get("/v1/air-quality", handler);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0)
            throw std::runtime_error("the fake Open-Meteo cannot listen on loopback");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // httplib's stop() is lost until the accept loop runs, and a test that never calls the fake
        // would otherwise hang in the destructor.
        for (int i = 0; i < 10'000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~FakeOpenMeteo()
    {
        server_.stop();
        thread_.join();
    }

    FakeOpenMeteo(const FakeOpenMeteo &) = delete;
    FakeOpenMeteo &operator=(const FakeOpenMeteo &) = delete;

    std::string forecastUrl() const { return origin() + "/v1/forecast"; }
    std::string airQualityUrl() const { return origin() + "/v1/air-quality"; }
    int port() const { return port_; }

    void setForecast(Answer answer)
    {
        const std::lock_guard lock(mutex_);
        forecast_ = answer;
    }
    void setAirQuality(Answer answer)
    {
        const std::lock_guard lock(mutex_);
        airQuality_ = answer;
    }
    // Shifts every date of the recorded answers so the first forecast day is this day (the recorded
    // answers start on 2026-05-21, which they keep when this is never called).
    void setToday(std::chrono::year_month_day day)
    {
        const std::lock_guard lock(mutex_);
        shift_ = std::chrono::sys_days(day) - std::chrono::sys_days(recordedToday);
    }

    std::vector<Recorded> requests() const
    {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t forecastCalls() const { return calls("/v1/forecast"); }
    std::size_t airQualityCalls() const { return calls("/v1/air-quality"); }

    // An http address on loopback where nothing listens: connections are refused.
    static std::string unreachableUrl() { return "http://127.0.0.1:" + std::to_string(refusingPort()) + "/v1/forecast"; }

    // A loopback port where nothing listens: one the system just handed out and took back.
    static int refusingPort()
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        int port = 9; // discard, never served on a test machine, if the probe below fails
        if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        close(fd); // bound but never listening, and now closed: the port refuses
        return port;
    }

    static std::string fixture(const std::string &name)
    {
        std::ifstream file(std::string(VELMORA_SOURCE_DIR) + "/tests/support/open-meteo/" + name, std::ios::binary);
        if (!file)
            throw std::runtime_error("missing fixture " + name);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    static constexpr std::chrono::year_month_day recordedToday{std::chrono::year{2026}, std::chrono::May, std::chrono::day{21}};

private:
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::size_t calls(const std::string &path) const
    {
        const std::lock_guard lock(mutex_);
        std::size_t count = 0;
        for (const Recorded &request : requests_)
            count += request.path == path ? 1 : 0;
        return count;
    }

    static void reply(httplib::Response &response, int status, const std::string &body)
    {
        response.status = status;
        response.set_content(body, "application/json; charset=utf-8");
    }

    // Every "\"yyyy-MM-dd" in the text moved by the set number of days.
    std::string redated(const std::string &text) const
    {
        std::chrono::days shift{};
        {
            const std::lock_guard lock(mutex_);
            shift = shift_;
        }
        if (shift.count() == 0)
            return text;
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            int y = 0, m = 0, d = 0;
            char tail = 0;
            if (text[i] == '"' && i + 11 < text.size()
                && std::sscanf(text.c_str() + i + 1, "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 4 && (tail == '"' || tail == 'T')
                && text[i + 5] == '-' && text[i + 8] == '-') {
                const std::chrono::year_month_day day{std::chrono::sys_days(std::chrono::year{y} / m / d) + shift};
                char date[16];
                std::snprintf(date, sizeof date, "\"%04d-%02u-%02u", static_cast<int>(day.year()),
                              static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
                out += date;
                i += 10;
            } else {
                out += text[i];
            }
        }
        return out;
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    mutable std::mutex mutex_;
    Answer forecast_ = Answer::normal;
    Answer airQuality_ = Answer::normal;
    std::chrono::days shift_{0};
    std::vector<Recorded> requests_;
};

} // namespace velmora::test
