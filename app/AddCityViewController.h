#pragma once
#include "core/City.h"
#include "core/NetworkManager.h"

#include "platform/ColorUtilities.h"
#include "platform/Json.h"
#include "platform/Platform.h"
#include "platform/ui/Host.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

class AddCityViewController;

// Told which search result the user picked (the city list appends it).
class AddCityViewControllerDelegate {
public:
    virtual void addCityViewController(AddCityViewController &controller, const CityRef &city) = 0;

protected:
    ~AddCityViewControllerDelegate() = default;
};

// The city search screen: one weather request by name per search; every city the service knows by
// that name comes back with its current weather, so a city picked here already carries a filled
// Weather.
class AddCityViewController : public ViewController, public TableDataSource {
public:
    // Copies the primary address and key now: the screen keeps them for its whole life. `delegate`
    // is told the city picked (none: a search that only shows what it finds); `backgroundColor` is
    // the opener's, kept for the screen.
    explicit AddCityViewController(const Platform &platform, AddCityViewControllerDelegate *delegate = nullptr,
                                   std::optional<Color> backgroundColor = std::nullopt);
    ~AddCityViewController() override;

    std::string url;
    std::string apikey;
    bool useBackupURL = false; // once true, stays true for this screen
    CityList citys;            // results of the last search
    bool hasSearched = false;
    bool isLoading = false;
    bool searchFailed = false; // the last search got no readable answer, or a failure in it
    AddCityViewControllerDelegate *const delegate;
    const std::optional<Color> backgroundColor; // handed in by the city list; not used here

    SearchBar searchBar;
    TableView tableView;
    Gradient background;  // set on load
    Color separatorColor; // also the colour of every row's text

    static constexpr std::string_view loadingCellIdentifier = "LoadingCell";
    static constexpr std::string_view citySearchCellIdentifier = "CitySearchCell";
    static constexpr std::string_view loadingText = "正在搜索…";
    static constexpr std::string_view noCityText = "无可用城市";

    void viewDidLoad() override;
    Elements elements() override;
    TableDataSource *tableDataSource() override { return this; }
    std::optional<Gradient> backgroundGradient() const override { return background; }

    // The request of a search: the primary form with the key in the query, or once the primary key is
    // used up, the backup form with the key in the "apikey" header.
    NetworkManager::Request searchRequest(std::string_view text) const;
    std::string urlStringWithSearchText(std::string_view text) const { return searchRequest(text).url; }

    // Reads one answer into `citys`. False when the answer is not in the service's shape at all.
    bool parseDictionary(const JsonValue &dictionary);
    // `reason`: why, when known; else the HTTP client's last failure.
    void showErrorMessage(std::string_view reason = {});

    // The label of a result: its name, or for the four names shared by two places, which one it is.
    static std::string resultLabel(const City &city);

    // Search bar events.
    void searchBarSearchButtonClicked();
    void searchBarCancelButtonClicked();

    // The result table (one section): the loading row, the results, or the row that says none came.
    int rowCount() const;
    std::string_view cellIdentifier(int row) const;
    std::string rowText(int row) const;
    bool canSelectRow(int row) const;
    void didSelectRow(int row);

    int numberOfRows(int section) const override { return section == 0 ? rowCount() : 0; }
    TableRow rowAt(int section, int row) const override;
    Color rowColor() const override { return separatorColor; }
    void didSelectRow(int section, int row) override;

private:
    void send(const NetworkManager::Request &request, bool lastAttempt);
    void answered(std::optional<JsonValue> answer, bool lastAttempt);
    void finishLoading();

    const Platform &platform_;
    std::string searchText_; // the name being searched, for the repeat on the backup endpoint
    Token request_;          // the request in flight; a new search cancels it
    std::vector<Token> connections_;
};

} // namespace velmora
