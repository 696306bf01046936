#include "service/Options.h"

#include "service/HttpServer.h"
#include "service/LocalTime.h"

#include <charconv>
#include <cmath>

#ifndef VELMORA_SOURCE_DATA_DIR
#define VELMORA_SOURCE_DATA_DIR ""
#endif
#ifndef VELMORA_INSTALLED_DATA_DIR
#define VELMORA_INSTALLED_DATA_DIR ""
#endif

namespace velmora::service {

namespace {

std::optional<long long> parseWhole(const std::string &text, long long low, long long high)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// Minutes with an optional fraction ("0.5" is 30 s), 0 to a year.
std::optional<std::chrono::milliseconds> parseMinutes(const std::string &text)
{
    double minutes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), minutes);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(minutes)
        || minutes < 0 || minutes > 366.0 * 24 * 60)
        return std::nullopt;
    return std::chrono::milliseconds(std::llround(minutes * 60'000));
}

} // namespace

std::string usageText()
{
    return R"(usage: velmora-service [options]

A local weather service speaking the HeWeather 3.0 protocol: /x3/weather?cityid=…&key=… or
?city=…&key=…, and /heweather/pro/weather with the key in the "apikey" header.

  --host ADDRESS           listen address (default 127.0.0.1); loopback only unless --public
  --port N                 port; 0 picks a free one (default 0)
  --public                 allow a non-loopback --host
  --data DIR               folder with cities.csv, conditions.csv, wind_terms.csv, aqi_grades.csv
  --now INSTANT            pin the clock, ISO-8601 with offset (2016-05-21T12:00:00+08:00)
  --english                condition texts and wind directions in English
  --keys-file FILE         the keys to expect: lines primary=KEY (of /x3/weather) and backup=KEY
                           (of /heweather/pro/weather); refused unless only its owner can read it
                           (chmod 600). Otherwise VELMORA_SERVICE_PRIMARY_KEY and
                           VELMORA_SERVICE_BACKUP_KEY, else the keys the clients carry. Keys are never
                           taken on the command line, where every user can read them.
  --tls-cert FILE          serve HTTPS with this certificate (PEM; the server's, then intermediates)
  --tls-key FILE           and this private key (PEM); both or neither
  --allowance N            requests the primary key may make, then "no more requests" (default unlimited)
  --backup-allowance N     the same for the backup key (default unlimited)
  --weather CITY=COND      force a condition: 北京=大雪, CN101010100=402, 上海=Heavy Rain (repeatable;
                           synthetic weather only)
  --upstream SOURCE        synthetic (default): made-up demo weather; open-meteo: live weather from
                           Open-Meteo.com (CC BY 4.0), cached per city
  --forecast-url URL       Open-Meteo's forecast endpoint (default https://api.open-meteo.com/v1/forecast)
  --air-quality-url URL    its air-quality endpoint
                           (default https://air-quality-api.open-meteo.com/v1/air-quality)
  --aqi-standard YEAR      China's AQI table for live air quality: 2026 (default) or 2012
  --cache-minutes N        how long a city's live weather is reused (default 10, at least 10)
  --idle-exit MINUTES      stop (exit 0, as on SIGTERM) after MINUTES without a request arriving or in
                           progress; a fraction is allowed (0.5 = 30 s); 0 (default) never
  --help                   this text

Environment: VELMORA_FORECAST_URL and VELMORA_AIR_QUALITY_URL, when set and not empty, replace the
default Open-Meteo endpoints (--forecast-url and --air-quality-url still win).

Prints "velmora-service listening on http://HOST:PORT" (https:// with --tls-cert) once it listens;
SIGINT or SIGTERM stop it.
Started by systemd with a socket (LISTEN_FDS), it serves that socket and ignores --host and --port.
Control paths (the service's own user only): /control/reset, /control/state, /control/requests,
/control/allowance, /control/fault, /control/weather, /control/english, /control/now.
)";
}

ParsedOptions parseOptions(const std::vector<std::string> &arguments, const EnvironmentLookup &environment)
{
    Options options;
    bool forecastUrlGiven = false;
    bool airQualityUrlGiven = false;
    const auto fail = [](std::string message) { return ParsedOptions{std::nullopt, std::move(message)}; };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> inlineValue;
        if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };
        const auto flag = [&]() { return !inlineValue; };

        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--public" && flag()) {
            options.isPublic = true;
        } else if (name == "--english" && flag()) {
            options.settings.english = true;
        } else if (name == "--primary-key" || name == "--backup-key") {
            // Never echoed: the value is a key, and so is a mistyped neighbour of it.
            const bool primary = name == "--primary-key";
            return fail(name + " is not taken: on the command line every user of the machine can read the key. Put it in "
                        + "a keys file (--keys-file FILE with a line " + (primary ? "primary" : "backup")
                        + "=KEY, chmod 600) or in " + (primary ? "VELMORA_SERVICE_PRIMARY_KEY" : "VELMORA_SERVICE_BACKUP_KEY"));
        } else if (name == "--host" || name == "--port" || name == "--data" || name == "--now" || name == "--keys-file"
                   || name == "--tls-cert" || name == "--tls-key" || name == "--allowance" || name == "--backup-allowance"
                   || name == "--weather" || name == "--upstream" || name == "--forecast-url"
                   || name == "--air-quality-url" || name == "--aqi-standard" || name == "--cache-minutes"
                   || name == "--idle-exit") {
            const std::optional<std::string> text = value();
            if (!text)
                return fail(name + " needs a value");
            if (name == "--host") {
                if (text->empty())
                    return fail("--host needs an address");
                options.host = *text;
            } else if (name == "--port") {
                const auto port = parseWhole(*text, 0, 65535);
                if (!port)
                    return fail("--port must be 0 to 65535, not \"" + *text + "\"");
                options.port = static_cast<int>(*port);
            } else if (name == "--data") {
                options.dataDir = *text;
            } else if (name == "--now") {
                const std::optional<Date> instant = parseInstant(*text);
                if (!instant)
                    return fail("--now needs an ISO-8601 instant with offset, such as 2016-05-21T12:00:00+08:00, not \""
                                + *text + "\"");
                options.settings.pinnedNow = instant;
            } else if (name == "--keys-file" || name == "--tls-cert" || name == "--tls-key") {
                if (text->empty())
                    return fail(name + " needs a file");
                (name == "--keys-file" ? options.keysFile : name == "--tls-cert" ? options.tlsCertificate : options.tlsKey) = *text;
            } else if (name == "--allowance" || name == "--backup-allowance") {
                const auto count = parseWhole(*text, 0, 1'000'000'000'000LL);
                if (!count)
                    return fail(name + " must be a whole number of requests, not \"" + *text + "\"");
                (name == "--allowance" ? options.settings.primaryAllowance : options.settings.backupAllowance) = *count;
            } else if (name == "--upstream") {
                if (*text == "synthetic")
                    options.upstream = Upstream::synthetic;
                else if (*text == "open-meteo")
                    options.upstream = Upstream::openMeteo;
                else
                    return fail("--upstream must be synthetic or open-meteo, not \"" + *text + "\"");
            } else if (name == "--forecast-url" || name == "--air-quality-url") {
                if (!splitUrl(*text))
                    return fail(name + " needs an http or https address, not \"" + *text + "\"");
                (name == "--forecast-url" ? options.openMeteo.forecastUrl : options.openMeteo.airQualityUrl) = *text;
                (name == "--forecast-url" ? forecastUrlGiven : airQualityUrlGiven) = true;
            } else if (name == "--aqi-standard") {
                const std::optional<AqiStandard> standard = aqiStandardNamed(*text);
                if (!standard)
                    return fail("--aqi-standard must be 2026 or 2012, not \"" + *text + "\"");
                options.openMeteo.aqiStandard = *standard;
            } else if (name == "--cache-minutes") {
                // Shorter would spend the free allowance without fresher weather.
                const auto minutes = parseWhole(*text, 10, 24 * 60);
                if (!minutes)
                    return fail("--cache-minutes must be 10 to 1440, not \"" + *text + "\"");
                options.openMeteo.cacheFor = std::chrono::minutes(*minutes);
            } else if (name == "--idle-exit") {
                const auto idle = parseMinutes(*text);
                if (!idle)
                    return fail("--idle-exit must be a number of minutes from 0 (never), such as 15 or 0.5, not \""
                                + *text + "\"");
                options.idleExit = *idle;
            } else {
                const auto equals = text->find('=');
                if (equals == std::string::npos || equals == 0 || equals + 1 == text->size())
                    return fail("--weather needs CITY=CONDITION, such as 北京=大雪");
                options.forced.emplace_back(text->substr(0, equals), text->substr(equals + 1));
            }
        } else if (name.starts_with("-")) {
            // The name only: what follows an "=" may be a secret given to the wrong option.
            return fail("unknown option \"" + name + "\" (see --help)");
        } else {
            // Not echoed: a stray word may be a key that lost its option.
            return fail("argument " + std::to_string(i + 1) + " is not an option (see --help)");
        }
    }
    // Endpoints from the environment: how a gateway that a client or systemd-socket-activate starts
    // is pointed elsewhere (a test's fake Open-Meteo) without its command line.
    const std::pair<const char *, std::string *> fromEnvironment[] = {
        {forecastUrlGiven ? nullptr : "VELMORA_FORECAST_URL", &options.openMeteo.forecastUrl},
        {airQualityUrlGiven ? nullptr : "VELMORA_AIR_QUALITY_URL", &options.openMeteo.airQualityUrl},
    };
    for (const auto &[variable, url] : fromEnvironment) {
        if (!variable || !environment)
            continue;
        const std::optional<std::string> value = environment(variable);
        if (!value || value->empty())
            continue;
        if (!splitUrl(*value))
            return fail(std::string(variable) + " needs an http or https address, not \"" + *value + "\"");
        *url = *value;
    }
    if (options.tlsCertificate.has_value() != options.tlsKey.has_value())
        return fail("--tls-cert and --tls-key go together: HTTPS needs both the certificate and its private key");
    if (options.upstream == Upstream::openMeteo && !options.forced.empty())
        return fail("--weather forces synthetic conditions; live weather from --upstream open-meteo is never altered");
    if (!options.isPublic && !isLoopbackAddress(options.host))
        return fail("--host " + options.host + " is not a loopback address; add --public to listen on it");
    return {std::move(options), {}};
}

std::optional<std::filesystem::path> findDataDir(const std::optional<std::filesystem::path> &given,
                                                 const std::filesystem::path &programPath)
{
    std::error_code error;
    const auto holdsTables = [&](const std::filesystem::path &dir) {
        return !dir.empty() && std::filesystem::is_regular_file(dir / "cities.csv", error);
    };
    if (given)
        return holdsTables(*given) ? given : std::nullopt;
    std::vector<std::filesystem::path> candidates{VELMORA_SOURCE_DATA_DIR};
    if (!programPath.empty())
        candidates.push_back(programPath.parent_path().parent_path() / "share" / "velmora" / "data");
    candidates.emplace_back(VELMORA_INSTALLED_DATA_DIR);
    for (const auto &candidate : candidates)
        if (holdsTables(candidate))
            return candidate;
    return std::nullopt;
}

} // namespace velmora::service
