#include "AddCityViewController.h"

#include "ColorManager.h"
#include "ConnectionErrorAlert.h"

#include "core/SearchReader.h"
#include "platform/Log.h"
#include "platform/PlaceNames.h"

#include <array>

namespace velmora {

namespace {

// Names that two places share; the service tells them apart only by identifier.
struct SharedName {
    std::string_view cityID;
    std::string_view label;
};
constexpr std::array<SharedName, 4> sharedNames{{
    {"CN101010600", "通州・北京"},
    {"CN101190509", "通州・江苏"},
    {"CN101010300", "朝阳・北京"},
    {"CN101071201", "朝阳・辽宁"},
}};

} // namespace

AddCityViewController::AddCityViewController(const Platform &platform, AddCityViewControllerDelegate *opener,
                                             std::optional<Color> color)
    : url(platform.service.url), apikey(platform.service.apikey), delegate(opener), backgroundColor(color),
      platform_(platform)
{
}

AddCityViewController::~AddCityViewController() = default;

void AddCityViewController::viewDidLoad()
{
    searchBar.setDarkKeyboard(true);
    searchBar.becomeFirstResponder();

    background = colorWithGradientStyle(GradientStyle::topToBottom, Rect{{0, 0}, host().screenSize()},
                                        flatNavyBlueColorDark(), flatBlackColor());
    // Separators and row texts contrast with the top of the gradient, where the first rows sit.
    separatorColor = ColorManager::textColor(platform_.pictures, background.top);
    tableView.setBackgroundColor(Color::clear());

    connections_.push_back(searchBar.searchButtonClicked.connect([this] { searchBarSearchButtonClicked(); }));
    connections_.push_back(searchBar.cancelButtonClicked.connect([this] { searchBarCancelButtonClicked(); }));
    connections_.push_back(tableView.rowSelected.connect([this](int row) { didSelectRow(row); }));
}

ViewController::Elements AddCityViewController::elements()
{
    return {{"searchBar", &searchBar}, {"tableView", &tableView}};
}

NetworkManager::Request AddCityViewController::searchRequest(std::string_view text) const
{
    if (useBackupURL)
        return NetworkManager::backupSearchRequest(platform_.service, text);
    return NetworkManager::searchRequest(url, apikey, text);
}

void AddCityViewController::searchBarSearchButtonClicked()
{
    // Spaces alone are nothing to search for; a lone "市" is searched (as nothing), as it always was.
    const std::string typed = searchBar.text();
    if (typed.find_first_not_of(" \t\r\n\f\v") == std::string::npos)
        return;
    const std::string text = SearchReader::searchName(typed);

    hasSearched = true;
    isLoading = true;
    searchFailed = false;
    citys.clear();
    tableView.reloadData();

    request_.cancel();
    searchText_ = text;
    // Once the primary key is used up the backup form is asked straight away: without its header the
    // gateway refuses every request.
    send(searchRequest(searchText_), useBackupURL);
}

void AddCityViewController::send(const NetworkManager::Request &request, bool lastAttempt)
{
    request_ = platform_.http.get(request.url, request.headers, [this, lastAttempt](std::optional<JsonValue> answer) {
        // The exchange is over; nothing is left to cancel.
        request_.release();
        answered(std::move(answer), lastAttempt);
    });
}

void AddCityViewController::answered(std::optional<JsonValue> answer, bool lastAttempt)
{
    if (!answer) {
        // No answer, or not JSON: end the search here rather than leave the loading row forever.
        searchFailed = true;
        finishLoading();
        showErrorMessage();
        return;
    }
    if (!parseDictionary(*answer)) {
        logLine("search answer not applied: not in the service's format");
        searchFailed = true;
        finishLoading();
        showErrorMessage("天气服务的回答无法读取");
        return;
    }
    if (useBackupURL && !lastAttempt) {
        // The primary key's allowance is used up: one repeat on the backup endpoint, never a third.
        isLoading = true;
        tableView.reloadData();
        send(NetworkManager::backupSearchRequest(platform_.service, searchText_), true);
        return;
    }
    finishLoading();
}

void AddCityViewController::finishLoading()
{
    isLoading = false;
    tableView.reloadData();
}

bool AddCityViewController::parseDictionary(const JsonValue &dictionary)
{
    auto places = SearchReader::read(dictionary);
    if (!places)
        return false;

    bool failed = false;
    std::string problem; // the first bad status, for the dialog
    for (auto &place : *places) {
        const auto &status = place.status;
        if (status == "ok") {
            if (!place.named()) {
                // A city the service cannot name is no city the list could refresh.
                failed = true;
                continue;
            }
            auto weather = std::make_shared<Weather>("0", "", "", "", "", "", "", "", platform_.clock.now());
            if (const auto &now = place.now) {
                weather->tempNow = now->tempNow;
                weather->weatherNow = now->weatherNow;
                weather->windDirectionToday = now->windDirectionToday;
                weather->windSCToday = now->windSCToday;
            }
            if (const auto &today = place.today) {
                weather->weatherToday = today->weatherToday;
                weather->weatherTonight = today->weatherTonight;
                weather->minTempToday = today->minTempToday;
                weather->maxTempToday = today->maxTempToday;
            }
            citys.push_back(std::make_shared<City>(std::move(*place.name), std::move(*place.id), std::move(weather)));
        } else if (status == "unknown city") {
            // Nothing found: the table says so.
        } else if (status == "no more requests") {
            useBackupURL = true;
        } else {
            if (!failed && status)
                problem = NetworkManager::describeStatus(*status);
            failed = true;
        }
    }
    // One dialog per answer, however many of its elements went wrong; the results found stay.
    if (failed) {
        searchFailed = true;
        showErrorMessage(problem.empty() ? "天气服务的回答无法读取" : problem);
    }
    return true;
}

void AddCityViewController::showErrorMessage(std::string_view reason)
{
    host().present(connectionErrorAlert(reason.empty() ? platform_.http.lastFailure() : std::string(reason)));
}

std::string AddCityViewController::resultLabel(const City &city)
{
    for (const auto &shared : sharedNames)
        if (city.cityID == shared.cityID)
            return std::string(shared.label);
    // Every other shared name by the rule of those four: the province, or the prefecture.
    return PlaceNames::bundled().label(city.cityID, city.cityName);
}

void AddCityViewController::searchBarCancelButtonClicked()
{
    searchBar.resignFirstResponder();
    host().dismiss(true);
}

int AddCityViewController::rowCount() const
{
    if (!hasSearched)
        return 0;
    if (isLoading)
        return 1;
    if (citys.empty())
        return searchFailed ? 0 : 1; // a failed search is no answer that there is no such city
    return static_cast<int>(citys.size());
}

std::string_view AddCityViewController::cellIdentifier(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return isLoading ? loadingCellIdentifier : citySearchCellIdentifier;
}

std::string AddCityViewController::rowText(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    if (isLoading)
        return std::string(loadingText);
    if (citys.empty())
        return std::string(noCityText);
    return resultLabel(*citys[static_cast<std::size_t>(row)]);
}

bool AddCityViewController::canSelectRow(int row) const
{
    // The loading row may stand over results of the first half of a repeated search: not selectable.
    return !isLoading && row >= 0 && row < static_cast<int>(citys.size());
}

TableRow AddCityViewController::rowAt(int section, int row) const
{
    if (section != 0 || row < 0 || row >= rowCount())
        return {};
    const bool loading = cellIdentifier(row) == loadingCellIdentifier;
    TableRow shown(loading ? TableRow::Kind::loading : TableRow::Kind::text, rowText(row));
    shown.selectable = canSelectRow(row);
    return shown;
}

void AddCityViewController::didSelectRow(int section, int row)
{
    if (section == 0)
        didSelectRow(row);
}

void AddCityViewController::didSelectRow(int row)
{
    if (!canSelectRow(row))
        return;
    const CityRef city = citys[static_cast<std::size_t>(row)];
    searchBar.resignFirstResponder();
    if (delegate)
        delegate->addCityViewController(*this, city);
    host().dismiss(true);
}

} // namespace velmora
