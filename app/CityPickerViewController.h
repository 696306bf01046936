#pragma once
#include "core/DataModel.h"
#include "platform/Platform.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace velmora {

// Chooses the widget city: the user's cities with a check mark on the one the widget shows; a tap
// makes the tapped city the widget city and returns to the settings screen.
class CityPickerViewController : public ViewController, public CheckListDataSource {
public:
    // The opener's return point, run after the suite is written and before the host takes the return
    // transition "PickedCity" (which only closes the picker).
    using PickHandler = std::function<void(CityPickerViewController &)>;

    CityPickerViewController(const Platform &platform, DataModel &dataModel, PickHandler didPickCity = {});

    DataModel &dataModel;
    const PickHandler didPickCity;
    std::optional<std::size_t> displayIndex; // the row with the check mark
    TableView tableView;

    static constexpr std::string_view cellIdentifier = "CityPickerCell";
    static constexpr std::string_view pickedCitySegue = "PickedCity";

    void viewDidLoad() override;
    Elements elements() override;
    TableDataSource *tableDataSource() override { return this; }

    int rowCount() const override;
    std::string rowText(int row) const override;
    bool hasCheckmark(int row) const override;
    using CheckListDataSource::didSelectRow;
    // Writes the tapped city to the suite as the widget city, then returns to the settings screen.
    void didSelectRow(int row) override;

private:
    const Platform &platform_;
    Token selection_;
};

} // namespace velmora
