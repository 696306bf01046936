// velmora-service: the local weather service, default data source of the programs and peer of the
// integration tests.
#include "service/CityTable.h"
#include "service/HttpServer.h"
#include "service/OpenMeteoSource.h"
#include "service/Options.h"
#include "service/ServiceKeys.h"
#include "service/ServiceState.h"
#include "service/SyntheticWeather.h"
#include "service/WeatherService.h"
#include "service/WeatherTerms.h"

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

using namespace velmora::service;

int main(int argc, char **argv)
{
    // Signals are taken by sigwait below; block them before any thread exists so none of the request
    // threads is interrupted instead.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const ParsedOptions parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc), [](const char *name) {
        const char *value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
    if (!parsed.options) {
        std::cerr << "velmora-service: " << parsed.error << "\n";
        return 2;
    }
    const Options &options = *parsed.options;
    if (options.help) {
        std::cout << usageText();
        return 0;
    }

    const auto dataDir = findDataDir(options.dataDir, argc > 0 ? argv[0] : "");
    if (!dataDir) {
        std::cerr << "velmora-service: no city table found"
                  << (options.dataDir ? " in " + options.dataDir->string() : std::string(" (give its folder with --data)"))
                  << "\n";
        return 1;
    }
    CityTable cities;
    WeatherTerms terms;
    try {
        cities = CityTable::load(*dataDir / "cities.csv");
        terms = WeatherTerms::load(*dataDir);
    } catch (const std::exception &error) {
        std::cerr << "velmora-service: " << error.what() << "\n";
        return 1;
    }

    ServiceSettings settings = options.settings;
    const std::string keysError = applyKeys(settings, options.keysFile, [](const char *name) -> std::optional<std::string> {
        if (const char *value = std::getenv(name))
            return std::string(value);
        return std::nullopt;
    });
    if (!keysError.empty()) {
        std::cerr << "velmora-service: " << keysError << "\n";
        return 1;
    }
    velmora::SystemClock clock;
    const SyntheticWeather synthetic;
    HttplibUpstream::Settings upstreamSettings;
    upstreamSettings.userAgent = "velmora-service/" VELMORA_VERSION " (Velmora weather gateway)";
    const HttplibUpstream upstream(upstreamSettings);
    // One line per upstream problem on stderr (the journal when systemd runs the service).
    std::mutex logLock;
    const OpenMeteoSource live(options.openMeteo, upstream, clock, [&logLock](const std::string &line) {
        const std::lock_guard lock(logLock);
        std::cerr << "velmora-service: " << line << std::endl;
    });
    const bool isLive = options.upstream == Upstream::openMeteo;
    const WeatherSource &source = isLive ? static_cast<const WeatherSource &>(live) : synthetic;
    if (isLive)
        std::cerr << "velmora-service: live weather from Open-Meteo.com (CC BY 4.0), " << options.openMeteo.forecastUrl
                  << ", cached " << options.openMeteo.cacheFor.count() / 60 << " min per city, AQI table "
                  << aqiStandardName(options.openMeteo.aqiStandard) << std::endl;
    else
        std::cerr << "velmora-service: SYNTHETIC demo weather, not a forecast (--upstream open-meteo for live weather)"
                  << std::endl;
    // Resolve --weather against the tables; a typo should stop the demo, not be ignored.
    {
        ServiceState probe(settings, clock);
        const WeatherService lookup(cities, terms, source, probe);
        for (const auto &[cityName, conditionName] : options.forced) {
            const auto found = lookup.citiesNamed(cityName);
            const ConditionTerm *condition = terms.conditionNamed(conditionName);
            if (found.empty() || !condition) {
                std::cerr << "velmora-service: --weather " << cityName << "=" << conditionName << ": no "
                          << (found.empty() ? "city \"" + cityName + "\"" : "condition \"" + conditionName + "\"") << "\n";
                return 2;
            }
            for (const CityRecord *city : found)
                settings.forcedConditions[city->code] = condition->code;
        }
    }

    ServiceState state(settings, clock);
    const WeatherService service(cities, terms, source, state);
    std::optional<TlsFiles> tls;
    if (options.tlsCertificate)
        tls = TlsFiles{*options.tlsCertificate, *options.tlsKey};
    HttpServer server(service, state, tls);
    if (!server.tlsError().empty()) {
        std::cerr << "velmora-service: " << server.tlsError() << "\n";
        return 1;
    }
    const InheritedSocket inherited = takeInheritedSocket();
    if (!inherited.error.empty()) {
        std::cerr << "velmora-service: " << inherited.error << "\n";
        return 1;
    }
    std::string host = options.host;
    int port = 0;
    if (inherited.fd) {
        // Socket activation: systemd's socket, whatever --host and --port say.
        host = socketAddress(*inherited.fd).first;
        if (!options.isPublic && !isLoopbackAddress(host)) {
            std::cerr << "velmora-service: the socket systemd passed listens on " << host
                      << ", not loopback; add --public to serve it\n";
            return 1;
        }
        port = server.adopt(*inherited.fd);
        if (port <= 0) {
            std::cerr << "velmora-service: cannot serve the socket systemd passed\n";
            return 1;
        }
    } else {
        port = server.bind(options.host, options.port);
        if (port <= 0) {
            std::cerr << "velmora-service: cannot listen on " << options.host << " port " << options.port << "\n";
            return 1;
        }
    }
    const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::cout << "velmora-service listening on " << (server.tls() ? "https://" : "http://") << shownHost << ":" << port
              << std::endl;

    bool serveFailed = false;
    std::thread serving([&] {
        if (!server.run()) {
            serveFailed = true;
            kill(getpid(), SIGTERM); // wake the main thread's sigwait
        }
    });
    if (options.idleExit.count() == 0) {
        int signal = 0;
        sigwait(&stopSignals, &signal);
    } else {
        // Woken by a stop signal, or a few times a second to see whether the service has been idle
        // long enough; either way the same stop follows.
        for (;;) {
            const timespec tick{0, 200'000'000};
            if (sigtimedwait(&stopSignals, nullptr, &tick) > 0)
                break;
            if (server.idleFor() >= options.idleExit) {
                std::cerr << "velmora-service: no request for " << options.idleExit.count() / 1000.0
                          << " s, stopping" << std::endl;
                break;
            }
        }
    }
    server.stop();
    serving.join();
    return serveFailed ? 1 : 0;
}
