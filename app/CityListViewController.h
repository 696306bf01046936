#pragma once
#include "AddCityViewController.h"
#include "CityListViewControllerDelegate.h"

#include "core/DataModel.h"
#include "platform/ColorUtilities.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A row of the city list: the city's name.
struct CityListCell {
    Label cityNameLabel;
};

// The one row below the cities: the button that enters and leaves editing mode.
struct EditCell {
    Button editButton;
};

// The city management screen, opened over a page. Lists the user's cities (the location city is the
// location row at the top, never a row), jumps to a city's page, deletes and reorders cities, turns
// the location city on and off, and opens the search and settings screens. It edits the shared list
// in place; the list reaches the file at the application's save points.
//
// Table rows: section 0 holds the cities (row r is list index r + 1 while the list holds a location
// city, else r); section 1 holds the edit row.
class CityListViewController : public ViewController,
                               public TableDataSource,
                               public AddCityViewControllerDelegate {
public:
    // `delegate`: the page that opens the list, told the city the user picks (none: a list opened over
    // no page); `backgroundColor`: that page's colour, handed on to the search screen.
    CityListViewController(const Platform &platform, DataModel &dataModel,
                           CityListViewControllerDelegate *delegate = nullptr,
                           std::optional<Color> backgroundColor = std::nullopt);
    ~CityListViewController() override;

    static constexpr std::string_view addCitySegue = "AddCity";
    static constexpr std::string_view settingSegue = "Setting";
    static constexpr std::string_view cityCellIdentifier = "CityCell";
    static constexpr std::string_view editCellIdentifier = "EditCell";
    static constexpr std::string_view editTitle = "編輯城市";
    static constexpr std::string_view doneTitle = "完成編輯";
    static constexpr std::string_view locationText = "当前位置";

    TableView tableView;
    Label titleLabel;
    ImageView closeImageView;
    ImageView addImageView;
    ImageView settingImageView;
    Button closeButton; // over the close icon
    Button addButton;   // over the add icon: the search screen
    Button settingButton;
    Label locationLabel;
    Switch locationSwitch;
    EditCell editCell;

    DataModel &dataModel;
    CityListViewControllerDelegate *delegate; // only while the screen is open
    const std::optional<Color> backgroundColor; // passed on to the search screen

    bool hasLocation = false; // the list held a location city when the rows were last counted
    bool isEdit = false;
    bool hasSort = false; // a row was moved since the screen was shown

    // Set on load.
    Gradient background;
    Color textColor;      // title, separators and row texts
    Color separatorColor;

    void viewDidLoad() override;
    Elements elements() override;
    // The search screen (appending to this list) and the settings screen.
    std::unique_ptr<ViewController> destinationForSegue(const std::string &identifier) override;
    TableDataSource *tableDataSource() override { return this; }
    std::optional<Gradient> backgroundGradient() const override { return background; }

    // The table: the cities as text rows, then the edit row, the button `editCell.editButton`.
    int numberOfSections() const override { return 2; }
    int numberOfRows(int section) const override;
    TableRow rowAt(int section, int row) const override;
    Color rowColor() const override { return textColor; }
    bool isEditing() const override { return tableView.editing(); }
    // Counts the rows as numberOfRows does and notes whether the list holds a location city.
    int rowCount(int section);
    std::string_view cellIdentifier(int section) const;
    double headerHeight(int section) const { return section == 0 ? 0.1 : 22.0; }
    void configureCell(CityListCell &cell, int row) const;
    bool canSelectRow(int section) const { return section == 0; }
    bool canEditRow(int section) const { return section == 0; }
    bool canMoveRow(int, int) const { return true; }
    // The city a row of section 0 shows, or none past the end.
    CityRef cityAtRow(int row) const;

    // User events (the table's own signals lead here for section 0).
    void didSelectRow(int section, int row) override;
    void commitDelete(int section, int row) override;
    void moveRow(int fromSection, int fromRow, int toSection, int toRow) override;
    void didLongPress() override { handleLongPress(); }
    void close();
    void editButtonPressed();
    void handleLongPress();
    void toggleLocationSwitch();

    // "cannotLocateNotification": locating failed after the switch was turned on.
    void showDialog();
    // "closeLocationNotification": the location city was removed on activation.
    void updateSwitch();

    // The search screen's choice: appended at the end of the list.
    void addCityViewController(AddCityViewController &controller, const CityRef &city) override;

private:
    bool listHoldsLocationCity() const;
    // The list index that row `row` of section 0 shows.
    std::size_t listIndex(int row) const;
    // Permission, a positioning source and the stored "EnableLocation": what the switch shows.
    bool locationPermitted() const;
    void showStoredLocationState();
    void turnLocationOn();
    void turnLocationOff();
    void startLocating();
    void permissionAnswered(AuthorizationStatus status);
    // Removes the city; when it was the widget's city, the first remaining city becomes it.
    void removeCity(const CityRef &city);
    void writeEnableLocation(bool enabled);
    void showRefusal();
    void finish(); // the screen goes: nothing more reaches the page that opened it

    const Platform &platform_;
    bool askedPermission_ = false; // the switch asked; its answer is this screen's to apply
    std::vector<Token> connections_;
    ObserverScope observers_;
};

} // namespace velmora
