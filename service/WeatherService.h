#pragma once
#include "service/CityTable.h"
#include "service/ServiceState.h"
#include "service/WeatherSource.h"
#include "service/WeatherTerms.h"

#include <map>
#include <string>
#include <string_view>

namespace velmora::service {

inline constexpr std::string_view primaryPath = "/x3/weather";
inline constexpr std::string_view backupPath = "/heweather/pro/weather";
inline constexpr std::string_view controlPrefix = "/control/";

// One HTTP request as the service sees it, already taken apart by the HTTP layer.
struct Request {
    std::string path;
    std::multimap<std::string, std::string> params; // query parameters, percent-decoded
    std::string apikey;                              // the "apikey" header, empty when absent
    std::string target;                              // path and query as sent, for the request log
    bool fromLoopback = true;
    bool fromOwner = true; // the peer runs as the service's own user (the control paths need it)
};

struct Reply {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    bool dropConnection = false; // close the connection instead of sending the body
    // How the body goes out under the faults that break a transfer (HttpServer does it).
    enum class Delivery { whole, halfThenClose, drip, huge };
    Delivery delivery = Delivery::whole;
    std::chrono::milliseconds dripInterval{0};
};

// The weather service's request handling: the two weather paths and the control paths. Holds no
// state of its own; everything that changes lives in ServiceState.
class WeatherService {
public:
    WeatherService(const CityTable &cities, const WeatherTerms &terms, const WeatherSource &source, ServiceState &state);

    // Safe to call from several threads at once.
    Reply handle(const Request &request) const;

    // The city a command-line or control value names: a code with or without "CN", or a name (every
    // city of that name). Empty when nothing matches.
    std::vector<const CityRecord *> citiesNamed(std::string_view nameOrId) const;

private:
    Reply weather(Endpoint endpoint, const Request &request) const;
    Reply control(const Request &request) const;

    const CityTable &cities_;
    const WeatherTerms &terms_;
    const WeatherSource &source_;
    ServiceState &state_;
};

} // namespace velmora::service
