#pragma once
#include "platform/Http.h"
#include "platform/LocalGateway.h"
#include "platform/Locations.h"
#include "platform/ServiceEndpoints.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The weather service's addresses and keys, and the four request forms every requester uses.
namespace velmora::NetworkManager {

// Built-in values, used for whatever the configuration leaves unset: the local gateway on loopback
// (velmora-service --upstream open-meteo, see platform/LocalGateway.h), which the clients start
// themselves when no systemd socket does. Its port can be moved with VELMORA_GATEWAY_PORT.
inline constexpr std::string_view builtInUrl = "http://127.0.0.1:27811/x3/weather";
inline constexpr std::string_view builtInApikey = "3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95";
inline constexpr std::string_view builtInUrlBackup = "http://127.0.0.1:27811/heweather/pro/weather";
inline constexpr std::string_view builtInApikeyBackup = "b6e1d4a8c2f7095e3d1a6b4c8f2e7d03";
inline constexpr std::string_view primaryPath = "/x3/weather";
inline constexpr std::string_view backupPath = "/heweather/pro/weather";

// Names of the settings, in the environment and in the configuration file alike.
inline constexpr std::string_view primaryUrlSetting = "VELMORA_PRIMARY_URL";
inline constexpr std::string_view primaryKeySetting = "VELMORA_PRIMARY_KEY";
inline constexpr std::string_view backupUrlSetting = "VELMORA_BACKUP_URL";
inline constexpr std::string_view backupKeySetting = "VELMORA_BACKUP_KEY";
// A certificate authority (PEM file) trusted for https besides the system's, e.g. a local service's.
inline constexpr std::string_view caFileSetting = "VELMORA_CA_FILE";
inline constexpr std::string_view configFileName = "service.conf";

// The built-in endpoints: the local gateway on `gatewayPort`.
ServiceEndpoints builtIn(int gatewayPort = LocalGateway::defaultPort);

// What a program needs to reach the service: the endpoints with their keys, and how https peers are
// verified.
struct Configuration {
    ServiceEndpoints endpoints;
    // Trusted in addition to the system's authorities; empty for the system's only. A relative path
    // in the configuration file is relative to its folder.
    std::filesystem::path caFile;
    // Set when an endpoint is the local gateway: the clients start it when nothing listens there.
    // The lock and log paths are filled in by loadConfigurationFromProcessEnvironment.
    std::optional<LocalGateway::Start> localGateway;
};

// Each value from the environment when set and not empty, else from "service.conf" in `configRoot`
// ("NAME=value" lines; blank lines and lines starting with '#' are skipped; spaces around name and
// value are trimmed), else built in. Lines that cannot be read are logged by number only, since they
// may hold a key.
Configuration loadConfiguration(const Locations::Environment &environment, const std::filesystem::path &configRoot);
Configuration loadConfigurationFromProcessEnvironment(const Locations &locations);
// The endpoints alone.
ServiceEndpoints load(const Locations::Environment &environment, const std::filesystem::path &configRoot);
ServiceEndpoints loadFromProcessEnvironment(const Locations &locations);

struct Request {
    std::string url;
    HttpHeaders headers;
};

// Weather of one city: primary (key in the query) and backup (key in the "apikey" header).
Request weatherRequest(std::string_view url, std::string_view apikey, std::string_view cityID);
Request backupWeatherRequest(const ServiceEndpoints &service, std::string_view cityID);
// Search by city name, the same two ways.
Request searchRequest(std::string_view url, std::string_view apikey, std::string_view cityName);
Request backupSearchRequest(const ServiceEndpoints &service, std::string_view cityName);

// A status other than "ok" of an answer, for the user ("invalid key": the service refused the key).
std::string describeStatus(std::string_view status);

// Every byte outside the unreserved set (letters, digits, "-", ".", "_", "~") as %XX, so a value can
// neither end its query parameter nor add one ("&", "=", "+", "#" included).
std::string percentEncode(std::string_view text);

} // namespace velmora::NetworkManager
