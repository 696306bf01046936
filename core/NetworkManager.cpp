#include "NetworkManager.h"

#include "platform/ConfigLines.h"
#include "platform/Files.h"
#include "platform/Log.h"

#include <array>
#include <cstdlib>
#include <map>

namespace velmora::NetworkManager {

namespace {

std::map<std::string, std::string, std::less<>> readConfigFile(const std::filesystem::path &file)
{
    std::map<std::string, std::string, std::less<>> values;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return values;
    std::string error;
    const auto bytes = readWholeFile(file, &error);
    if (!bytes) {
        logLine("cannot read " + file.string() + ": " + error);
        return values;
    }
    for (const auto &[lineNumber, name, value] : configLines(std::string_view(bytes->data(), bytes->size()))) {
        if (name != primaryUrlSetting && name != primaryKeySetting && name != backupUrlSetting && name != backupKeySetting
            && name != caFileSetting) {
            // The line may be a mistyped key: say where it is, never what it holds.
            logLine(file.string() + ": line " + std::to_string(lineNumber) + " ignored (not a known NAME=value)");
            continue;
        }
        values.insert_or_assign(std::string(name), std::string(value));
    }
    return values;
}

void append(std::string &url, std::string_view parameter, std::string_view value)
{
    url.append(parameter);
    url.append(percentEncode(value));
}

} // namespace

ServiceEndpoints builtIn(int gatewayPort)
{
    const std::string origin = LocalGateway::origin(gatewayPort);
    return {origin + std::string(primaryPath), std::string(builtInApikey), origin + std::string(backupPath),
            std::string(builtInApikeyBackup)};
}

Configuration loadConfiguration(const Locations::Environment &environment, const std::filesystem::path &configRoot)
{
    const auto file = readConfigFile(configRoot / configFileName);
    auto fromEnvironment = [&](std::string_view name) -> std::optional<std::string> {
        if (auto value = environment(std::string(name).c_str()); value && !value->empty())
            return value;
        return std::nullopt;
    };
    auto value = [&](std::string_view name, std::string_view fallback) {
        if (auto given = fromEnvironment(name))
            return *given;
        if (auto it = file.find(name); it != file.end() && !it->second.empty())
            return it->second;
        return std::string(fallback);
    };
    int gatewayPort = LocalGateway::defaultPort;
    if (auto given = fromEnvironment(LocalGateway::portSetting)) {
        char *end = nullptr;
        const long port = std::strtol(given->c_str(), &end, 10);
        if (*end == '\0' && port > 0 && port < 65536)
            gatewayPort = static_cast<int>(port);
        else
            logLine(std::string(LocalGateway::portSetting) + " is not a port number; the gateway stays on "
                    + std::to_string(gatewayPort));
    }
    const ServiceEndpoints fallback = builtIn(gatewayPort);
    Configuration configuration{{value(primaryUrlSetting, fallback.url), value(primaryKeySetting, builtInApikey),
                                 value(backupUrlSetting, fallback.urlBackup), value(backupKeySetting, builtInApikeyBackup)},
                                {},
                                {}};
    const std::string gatewayOrigin = LocalGateway::origin(gatewayPort) + "/";
    if (configuration.endpoints.url.starts_with(gatewayOrigin) || configuration.endpoints.urlBackup.starts_with(gatewayOrigin))
        configuration.localGateway = LocalGateway::Start{gatewayPort, {}, {}, {}};
    if (auto given = fromEnvironment(caFileSetting))
        configuration.caFile = *given;
    else if (auto it = file.find(caFileSetting); it != file.end() && !it->second.empty())
        configuration.caFile = configRoot / it->second; // an absolute path stays as it is
    return configuration;
}

Configuration loadConfigurationFromProcessEnvironment(const Locations &locations)
{
    Configuration configuration = loadConfiguration(
        [](const char *name) -> std::optional<std::string> {
            if (const char *value = std::getenv(name))
                return std::string(value);
            return std::nullopt;
        },
        locations.configRoot);
    if (configuration.localGateway) {
        configuration.localGateway->lockFile = locations.stateRoot / "gateway.lock";
        configuration.localGateway->logFile = locations.stateRoot / "gateway.log";
    }
    return configuration;
}

ServiceEndpoints load(const Locations::Environment &environment, const std::filesystem::path &configRoot)
{
    return loadConfiguration(environment, configRoot).endpoints;
}

ServiceEndpoints loadFromProcessEnvironment(const Locations &locations)
{
    return loadConfigurationFromProcessEnvironment(locations).endpoints;
}

std::string describeStatus(std::string_view status)
{
    if (status == "invalid key")
        return "天气服务拒绝了密钥，请检查 service.conf 中的密钥";
    if (status == "no more requests")
        return "天气服务的请求次数已用完，请稍后再试";
    if (status == "unknown city")
        return "天气服务不认识这个城市";
    return "天气服务回答的状态是“" + std::string(status) + "”";
}

Request weatherRequest(std::string_view url, std::string_view apikey, std::string_view cityID)
{
    Request request{std::string(url), {}};
    append(request.url, "?cityid=", cityID);
    append(request.url, "&key=", apikey);
    return request;
}

Request backupWeatherRequest(const ServiceEndpoints &service, std::string_view cityID)
{
    Request request{service.urlBackup, {{"apikey", service.apikeyBackup}}};
    append(request.url, "?cityid=", cityID);
    return request;
}

Request searchRequest(std::string_view url, std::string_view apikey, std::string_view cityName)
{
    Request request{std::string(url), {}};
    append(request.url, "?city=", cityName);
    append(request.url, "&key=", apikey);
    return request;
}

Request backupSearchRequest(const ServiceEndpoints &service, std::string_view cityName)
{
    Request request{service.urlBackup, {{"apikey", service.apikeyBackup}}};
    append(request.url, "?city=", cityName);
    return request;
}

std::string percentEncode(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0x0F]);
        }
    }
    return out;
}

} // namespace velmora::NetworkManager
