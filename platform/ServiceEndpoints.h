#pragma once
#include <string>

namespace velmora {

// Where the weather service is reached and with which keys: the primary endpoint takes its key in the
// query, the backup gateway in the "apikey" header. Programs fill it from their configuration once at
// start (NetworkManager::load); it never changes afterwards. The keys are secrets: never log them.
struct ServiceEndpoints {
    std::string url;          // whole address including the path, e.g. https://host/x3/weather
    std::string apikey;
    std::string urlBackup;    // e.g. http://host/heweather/pro/weather
    std::string apikeyBackup;
};

} // namespace velmora
