#pragma once
#include "core/City.h"
#include "core/NetworkManager.h"

#include "platform/Json.h"
#include "platform/Platform.h"
#include "platform/ui/Host.h"
#include "platform/ui/RefreshHeader.h"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

// One city's page. This part holds the page's request state and its exchange with the weather
// service: fetch, read the answer into the city's weather, switch to the backup endpoint when the
// primary key's allowance is used up, and show the error dialog when nothing usable came back.
class DataViewController {
public:
    // Copies the primary address and key now: the page keeps them for its whole life.
    DataViewController(const Platform &platform, Host &host);
    ~DataViewController();
    DataViewController(const DataViewController &) = delete;
    DataViewController &operator=(const DataViewController &) = delete;

    CityRef city; // set by the pager before the page loads

    // Request state.
    std::string url;
    std::string apikey;
    bool useBackupURL = false; // once true, stays true for this page object
    std::string region;        // region code of the city, set on load
    std::string aqiText;       // set by the reader; not stored with the city

    RefreshHeader header;

    void viewDidLoad();

    // The header's action: fetch the city's weather.
    void updateEverything() { updateWeather(); }
    void updateWeather();
    void showErrorMessage();
    // Applies one answer of the service to the page and its city.
    void parseDictionary(const JsonValue &answer);
    void updateUI();
    void updateEmitter();

private:
    using AnswerHandler = void (DataViewController::*)(std::optional<JsonValue>);
    void send(const NetworkManager::Request &request, AnswerHandler handler);
    void primaryAnswered(std::optional<JsonValue> answer);
    void backupAnswered(std::optional<JsonValue> answer);

    const Platform &platform_;
    Host &host_;
    // Answers that arrive after the page is gone still reach the city, never the page.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace velmora
