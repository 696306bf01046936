#include "CityPickerViewController.h"

#include "AddCityViewController.h"

#include "core/SettingsKeys.h"
#include "platform/Log.h"

namespace velmora {

CityPickerViewController::CityPickerViewController(const Platform &platform, DataModel &model, PickHandler picked)
    : dataModel(model), didPickCity(std::move(picked)), platform_(platform)
{
}

void CityPickerViewController::viewDidLoad()
{
    selection_ = tableView.rowSelected.connect([this](int row) { didSelectRow(row); });
    const SettingsStore *suite = platform_.settings.suite(keys::suiteName);
    const auto displayCityID = suite ? suite->stringForKey(keys::displayCityID) : std::nullopt;
    if (!displayCityID)
        return;
    // Rows follow positions, not names: two cities of one name each have their own row.
    for (std::size_t index = 0; index < dataModel.citys.size(); ++index)
        if (dataModel.citys[index]->cityID == *displayCityID)
            displayIndex = index;
}

ViewController::Elements CityPickerViewController::elements()
{
    return {{"tableView", &tableView}};
}

int CityPickerViewController::rowCount() const
{
    return static_cast<int>(dataModel.citys.size());
}

std::string CityPickerViewController::rowText(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return AddCityViewController::resultLabel(*dataModel.citys[static_cast<std::size_t>(row)]);
}

bool CityPickerViewController::hasCheckmark(int row) const
{
    return row >= 0 && displayIndex == static_cast<std::size_t>(row);
}

void CityPickerViewController::didSelectRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    tableView.deselectRow(row);
    displayIndex = static_cast<std::size_t>(row);
    tableView.reloadData();

    const City &city = *dataModel.citys[static_cast<std::size_t>(row)];
    if (SettingsStore *suite = platform_.settings.suite(keys::suiteName)) {
        // Always both keys together: they must name the same city.
        suite->setValues({{std::string(keys::displayCityID), city.cityID}, {std::string(keys::displayCityName), city.cityName}});
        if (!suite->synchronize())
            logLine("could not save the widget city");
    }
    if (didPickCity)
        didPickCity(*this);
    host().performSegue(*this, std::string(pickedCitySegue));
}

} // namespace velmora
