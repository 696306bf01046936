/*
 * Runs the city list screen. Section 0 of its table shows the data model's cities and section 1
 * holds the single edit button row. Whenever any city is a location city, the rows skip the list's
 * first entry, which is shown in the location label instead, so the location city is expected at
 * the front of the list. Deletes, moves and cities picked on the search screen change
 * `dataModel.citys` directly and save it at once. The location switch writes the enable setting,
 * or asks for permission and lets `permissionAnswered` settle the outcome. Notifications and the
 * delegate carry choices back to the page container until `finish` drops the delegate.
 */
#include "CityListViewController.h"

#include "ColorManager.h"
#include "LocationAlerts.h"
#include "Notifications.h"
#include "SettingViewController.h"

#include "AddCityViewController.h"

#include "core/SettingsKeys.h"
#include "platform/Log.h"

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

// Joins the location label's text and the location city's name; it is added only when location is
// permitted and the list holds a location city.
constexpr std::string_view locationSeparator = "・"; // U+30FB between "当前位置" and the city

// Builds a one-button alert whose action has no handler, so the button only dismisses it.
Alert alertWithOneButton(std::string title, std::string message, Alert::Action::Style style)
{
    return Alert{std::move(title), std::move(message), {Alert::Action{"确认", style, nullptr}}};
}

} // namespace

// `observers_` is bound to this screen, and the edit button starts with the title for "not
// editing".
CityListViewController::CityListViewController(const Platform &platform, DataModel &model,
                                               CityListViewControllerDelegate *opener, std::optional<Color> color)
    : dataModel(model), delegate(opener), backgroundColor(color), platform_(platform),
      observers_(platform.notifications, this)
{
    editCell.editButton.setTitle(std::string(editTitle));
}

CityListViewController::~CityListViewController() = default;

void CityListViewController::viewDidLoad()
{
    background = colorWithGradientStyle(GradientStyle::topToBottom, Rect{{0, 0}, host().screenSize()},
                                        flatNavyBlueColorDark(), flatBlackColor());
    tableView.setBackgroundColor(Color::clear());

    // The title sits on the top of the gradient.
    textColor = ColorManager::textColor(platform_.pictures, background.top);
    titleLabel.setTextColor(textColor);
    separatorColor = textColor;

    // The red component at full strength is taken as the sign of white text, and each icon then
    // uses its white variant; for example, a text colour of (1, 1, 1) picks "CloseWhite".
    const bool white = textColor.red >= 1.0;
    closeImageView.setImageName(white ? "CloseWhite" : "Close");
    addImageView.setImageName(white ? "PlusWhite" : "Plus");
    settingImageView.setImageName(white ? "GearWhite" : "Gear");

    // The tokens are kept in `connections_` so the handlers live as long as the screen. Table
    // signals carry only a row, so they are routed as section 0.
    connections_.push_back(tableView.longPressed.connect([this] { handleLongPress(); }));
    connections_.push_back(tableView.rowSelected.connect([this](int row) { didSelectRow(0, row); }));
    connections_.push_back(tableView.rowDeleted.connect([this](int row) { commitDelete(0, row); }));
    connections_.push_back(tableView.rowMoved.connect([this](int from, int to) { moveRow(0, from, 0, to); }));
    connections_.push_back(editCell.editButton.tapped.connect([this] { editButtonPressed(); }));
    connections_.push_back(closeButton.tapped.connect([this] { close(); }));
    connections_.push_back(addButton.tapped.connect([this] { host().performSegue(*this, std::string(addCitySegue)); }));
    connections_.push_back(
        settingButton.tapped.connect([this] { host().performSegue(*this, std::string(settingSegue)); }));
    connections_.push_back(locationSwitch.toggled.connect([this](bool) { toggleLocationSwitch(); }));

    // Permission answers from any asker arrive here; `permissionAnswered` tells this screen's own
    // question apart by `askedPermission_`.
    connections_.push_back(platform_.location.authorizationChanged.connect(
        [this](AuthorizationStatus status) { permissionAnswered(status); }));

    // The switch is on only when the permission, the location services and the stored setting all
    // allow it.
    const bool permitted = locationPermitted();
    locationSwitch.setOn(permitted);
    std::string label(locationText);
    if (permitted && listHoldsLocationCity())
        label += std::string(locationSeparator) + dataModel.citys.front()->cityName;
    locationLabel.setText(std::move(label));
    locationLabel.setTextColor(Color::white());

    observers_.observe(std::string(notifications::cannotLocate), [this](const Notification &) { showDialog(); });
    observers_.observe(std::string(notifications::closeLocation), [this](const Notification &) { updateSwitch(); });
}

ViewController::Elements CityListViewController::elements()
{
    return {{"tableView", &tableView},
            {"titleLabel", &titleLabel},
            {"closeImageView", &closeImageView},
            {"addImageView", &addImageView},
            {"settingImageView", &settingImageView},
            {"closeButton", &closeButton},
            {"addButton", &addButton},
            {"settingButton", &settingButton},
            {"locationLabel", &locationLabel},
            {"locationSwitch", &locationSwitch},
            {"editCell.editButton", &editCell.editButton}};
}

// The search screen gets this screen as its delegate, so a picked city reaches
// `addCityViewController`.
std::unique_ptr<ViewController> CityListViewController::destinationForSegue(const std::string &identifier)
{
    if (identifier == addCitySegue)
        return std::make_unique<AddCityViewController>(platform_, this, backgroundColor);
    if (identifier == settingSegue)
        return std::make_unique<SettingViewController>(platform_, dataModel);
    return nullptr;
}

// --- The table -----------------------------------------------------------------------------------

bool CityListViewController::listHoldsLocationCity() const
{
    return std::ranges::any_of(dataModel.citys, [](const CityRef &city) { return city->isLocation; });
}

// For example, with the list [location, A, B], row 0 maps to index 1, which is A.
std::size_t CityListViewController::listIndex(int row) const
{
    // Read from the list itself: the location city may have gone since the rows were counted.
    return static_cast<std::size_t>(row) + (listHoldsLocationCity() ? 1 : 0);
}

// The city count leaves out the location city; for example, three cities including a location city
// give two rows.
int CityListViewController::numberOfRows(int section) const
{
    if (section == 1)
        return 1;
    if (section != 0)
        return 0;
    return static_cast<int>(dataModel.citys.size()) - (listHoldsLocationCity() ? 1 : 0);
}

// Unlike `numberOfRows`, this also refreshes the cached `hasLocation` flag.
int CityListViewController::rowCount(int section)
{
    if (section == 0)
        hasLocation = listHoldsLocationCity();
    return numberOfRows(section);
}

// Builds the row from a scratch cell, so its text and colour always match `configureCell`.
TableRow CityListViewController::rowAt(int section, int row) const
{
    if (section == 1 && row == 0) {
        TableRow edit(TableRow::Kind::button, editCell.editButton.title());
        edit.selectable = false;
        edit.element = "editCell.editButton";
        return edit;
    }
    if (section != 0 || row < 0 || row >= numberOfRows(0))
        return {};
    CityListCell cell;
    configureCell(cell, row);
    TableRow shown(TableRow::Kind::text, cell.cityNameLabel.text());
    shown.textColor = cell.cityNameLabel.textColor();
    return shown;
}

std::string_view CityListViewController::cellIdentifier(int section) const
{
    return section == 0 ? cityCellIdentifier : editCellIdentifier;
}

// Gives null for a negative row or for an index past the end of the list.
CityRef CityListViewController::cityAtRow(int row) const
{
    if (row < 0)
        return nullptr;
    const std::size_t index = listIndex(row);
    return index < dataModel.citys.size() ? dataModel.citys[index] : nullptr;
}

void CityListViewController::configureCell(CityListCell &cell, int row) const
{
    const CityRef city = cityAtRow(row);
    // `resultLabel` tells apart the names that two places share.
    cell.cityNameLabel.setText(city ? AddCityViewController::resultLabel(*city) : std::string());
    cell.cityNameLabel.setTextColor(textColor);
    cell.cityNameLabel.setBackgroundColor(Color::clear());
}

// --- Selection and closing -----------------------------------------------------------------------

void CityListViewController::didSelectRow(int section, int row)
{
    // The delegate gets the list index, which counts the location city; row 0 with a location city
    // present is index 1. The delegate is dropped before the screen is dismissed.
    if (section != 0 || !cityAtRow(row))
        return;
    tableView.deselectRow(row);
    const int index = static_cast<int>(listIndex(row));
    if (delegate)
        delegate->cityListViewController(*this, index);
    platform_.notifications.post(notifications::didSelect);
    finish();
    host().dismiss(true);
}

void CityListViewController::close()
{
    // Any number of moves posts a single `sortList` notification, and only when the screen closes.
    if (hasSort) {
        platform_.notifications.post(notifications::sortList);
        hasSort = false;
    }
    platform_.notifications.post(notifications::closeList);
    finish();
    host().dismiss(true);
}

void CityListViewController::finish()
{
    // After this, deletions and selections no longer reach the opener.
    delegate = nullptr;
}

// --- Editing -------------------------------------------------------------------------------------

void CityListViewController::editButtonPressed()
{
    // The editing mode and the button title always change together.
    if (isEdit) {
        editCell.editButton.setTitle(std::string(editTitle));
        tableView.setEditing(false);
        isEdit = false;
    } else {
        editCell.editButton.setTitle(std::string(doneTitle));
        tableView.setEditing(true);
        isEdit = true;
    }
}

void CityListViewController::handleLongPress()
{
    // Called for every phase of the gesture.
    tableView.setEditing(true);
    // Editing is set rather than toggled, so the repeated calls across the gesture's phases leave
    // it on.
    isEdit = true;
    editCell.editButton.setTitle(std::string(doneTitle));
}

// Shown both when the last city is deleted and when location is turned off while the location city
// is the only city.
void CityListViewController::showRefusal()
{
    host().present(alertWithOneButton("提示", "请至少保留一个城市 :)", Alert::Action::Style::cancel));
}

// The widget city is read before the erase. If the removed city was the widget city and cities
// remain, the widget moves to the first city.
void CityListViewController::removeCity(const CityRef &city)
{
    SettingsStore *suite = platform_.settings.suite(keys::suiteName);
    const bool wasWidgetCity = suite && suite->stringForKey(keys::displayCityID) == city->cityID;
    std::erase(dataModel.citys, city);
    if (wasWidgetCity && !dataModel.citys.empty()) {
        const CityRef &first = dataModel.citys.front();
        suite->setValues({{std::string(keys::displayCityID), first->cityID}, {std::string(keys::displayCityName), first->cityName}});
        suite->synchronize();
    }
}

void CityListViewController::commitDelete(int section, int row)
{
    if (section != 0)
        return;
    // The count includes the location city: [A] alone is refused and the row comes back, while
    // [location, A] allows A to be deleted.
    if (dataModel.citys.size() <= 1) {
        showRefusal();
        tableView.reloadData(); // the row the user swiped away comes back
        return;
    }
    const CityRef city = cityAtRow(row);
    if (!city)
        return;
    removeCity(city);
    dataModel.saveCitys();
    tableView.reloadData();
    // The pages move to the last city.
    if (delegate)
        delegate->cityListViewController(*this, static_cast<int>(dataModel.citys.size()) - 1);
}

void CityListViewController::moveRow(int fromSection, int fromRow, int toSection, int toRow)
{
    // `rowCount` is called here so that `hasLocation` is refreshed before the bounds check.
    const int rows = rowCount(0);
    // Only cities move, and only among themselves; anything else puts the rows back as they were.
    if (fromSection != 0 || toSection != 0 || fromRow < 0 || toRow < 0 || fromRow >= rows || toRow >= rows) {
        tableView.reloadData();
        return;
    }
    if (fromRow == toRow)
        return;
    // Taken out and put back at its new row, as the user sees it: the cities between shift by one.
    auto &citys = dataModel.citys;
    // For example, with [L, A, B, C], moving row 0 to row 2 takes out A (index 1), which leaves
    // [L, B, C], then inserts A at index 3, giving [L, B, C, A]; the rows then read B, C, A.
    const CityRef moved = citys[listIndex(fromRow)];
    citys.erase(citys.begin() + static_cast<std::ptrdiff_t>(listIndex(fromRow)));
    citys.insert(citys.begin() + static_cast<std::ptrdiff_t>(listIndex(toRow)), moved);
    // Tells `close` to post `sortList` so the pages follow the new order.
    hasSort = true;
    dataModel.saveCitys();
}

// A null city is ignored. A picked city is appended at the end of the list and saved at once.
void CityListViewController::addCityViewController(AddCityViewController &, const CityRef &city)
{
    if (!city)
        return;
    dataModel.citys.push_back(city);
    dataModel.saveCitys();
    tableView.reloadData();
}

// --- The location row ----------------------------------------------------------------------------

void CityListViewController::writeEnableLocation(bool enabled)
{
    // The setting is synchronized as soon as it is written.
    SettingsStore &standard = platform_.settings.standard();
    standard.setBool(keys::enableLocation, enabled);
    standard.synchronize();
}

void CityListViewController::toggleLocationSwitch()
{
    // The switch already shows its new position when this runs, so `on()` reads what the user
    // asked for.
    if (locationSwitch.on())
        turnLocationOn();
    else
        turnLocationOff();
}

bool CityListViewController::locationPermitted() const
{
    return platform_.location.authorizationStatus() == AuthorizationStatus::authorizedWhenInUse
        && platform_.location.locationServicesEnabled()
        && platform_.settings.standard().boolForKey(keys::enableLocation);
}

// Puts the switch back to what the permission and the setting allow, undoing a flip that did not
// take effect.
void CityListViewController::showStoredLocationState()
{
    locationSwitch.setOn(locationPermitted());
}

void CityListViewController::startLocating()
{
    // The setting is written before the notification is posted, so it already reads true when the
    // notification goes out.
    writeEnableLocation(true);
    logLine("ready to locate");
    platform_.notifications.post(notifications::enableLocation);
    locationSwitch.setOn(true);
}

void CityListViewController::turnLocationOn()
{
    LocationService &service = platform_.location;
    if (!service.locationServicesEnabled()) {
        // A permission would lead nowhere: say what is missing instead of asking.
        host().present(noPositioningSourceAlert());
        showStoredLocationState();
        return;
    }
    if (service.authorizationStatus() == AuthorizationStatus::authorizedWhenInUse) {
        startLocating();
        return;
    }
    // Not asked yet, or refused before: the window asks again (the desktop has no system setting to
    // send the user to). The switch stays on while the question is up; the answer settles it.
    askedPermission_ = true;
    // `askedPermission_` marks the coming answer as the answer to this screen's own question.
    service.requestWhenInUseAuthorization();
}

void CityListViewController::permissionAnswered(AuthorizationStatus status)
{
    // The exchange clears the flag whatever the answer, so only the first answer after this
    // screen's request is handled as its own.
    if (!std::exchange(askedPermission_, false)) {
        // Someone else's question: whoever asked writes the setting; the row shows the outcome.
        showStoredLocationState();
        return;
    }
    if (status == AuthorizationStatus::authorizedWhenInUse && platform_.location.locationServicesEnabled()) {
        startLocating();
        return;
    }
    // The answer was a refusal, or the location services went off in the meantime: the setting is
    // turned off and the switch follows it.
    writeEnableLocation(false);
    showStoredLocationState();
}

void CityListViewController::turnLocationOff()
{
    // With one city or none: if that city is the location city it cannot go, so the switch is
    // turned back on; otherwise only the setting and the label are reset.
    if (dataModel.citys.size() <= 1) {
        if (!dataModel.citys.empty() && dataModel.citys.front()->isLocation) {
            showRefusal();
            locationSwitch.setOn(true);
        } else {
            writeEnableLocation(false);
            locationLabel.setText(std::string(locationText));
        }
    } else {
        // Loops over a copy of the list, because `removeCity` erases from `dataModel.citys` while
        // the loop runs.
        const CityList snapshot = dataModel.citys;
        for (const CityRef &city : snapshot) {
            if (!city->isLocation)
                continue;
            removeCity(city);
            hasLocation = false;
        }
        dataModel.saveCitys();
        writeEnableLocation(false);
        locationLabel.setText(std::string(locationText));
        tableView.reloadData();
    }
    // Posted in every branch, including after a refusal.
    platform_.notifications.post(notifications::toFirstPage);
}

void CityListViewController::showDialog()
{
    // Runs on `cannotLocate`: alerts the user, then puts the switch back to the stored state.
    host().present(cannotLocateAlert());
    showStoredLocationState();
}

void CityListViewController::updateSwitch()
{
    // Runs on `closeLocation`, after the location city has been taken out of the list.
    showStoredLocationState();
    locationLabel.setText(std::string(locationText));
    // The location city has left the list under the rows.
    tableView.reloadData();
}

} // namespace velmora
