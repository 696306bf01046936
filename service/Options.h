#pragma once
#include "service/OpenMeteoSource.h"
#include "service/ServiceState.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::service {

enum class Upstream { synthetic, openMeteo };

struct Options {
    // Synthetic unless told: tests and demos need answers that never change.
    Upstream upstream = Upstream::synthetic;
    OpenMeteoSettings openMeteo;
    std::string host = "127.0.0.1";
    int port = 0;
    bool isPublic = false;
    // Stop by itself after this long without a request (none arriving, none in progress); 0 never.
    std::chrono::milliseconds idleExit{0};
    std::optional<std::filesystem::path> dataDir;
    // The keys come from here or the environment, never the command line (ServiceKeys.h).
    std::optional<std::filesystem::path> keysFile;
    // HTTPS with this certificate and key, both or neither.
    std::optional<std::filesystem::path> tlsCertificate;
    std::optional<std::filesystem::path> tlsKey;
    ServiceSettings settings;
    // --weather CITY=CONDITION, resolved against the tables once they are loaded.
    std::vector<std::pair<std::string, std::string>> forced;
    bool help = false;
};

struct ParsedOptions {
    std::optional<Options> options; // empty on a usage error
    std::string error;
};

// A variable of the environment; empty when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char *name)>;

// The command line; VELMORA_FORECAST_URL and VELMORA_AIR_QUALITY_URL from `environment`, when set and
// not empty, replace the default Open-Meteo endpoints (the options still win).
ParsedOptions parseOptions(const std::vector<std::string> &arguments, const EnvironmentLookup &environment = {});
std::string usageText();

// The data folder: --data, else the source tree's resources/data, else the installed share/velmora/data
// (next to the program first, then the configured prefix). Empty when none holds cities.csv.
std::optional<std::filesystem::path> findDataDir(const std::optional<std::filesystem::path> &given,
                                                 const std::filesystem::path &programPath);

} // namespace velmora::service
