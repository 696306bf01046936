#pragma once
#include "core/DataModel.h"
#include "platform/ColorUtilities.h"
#include "platform/MailComposer.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class CityPickerViewController;

// The settings screen: custom poems and the air-quality display (written at once), the two poem
// kind pickers, the widget city, a mail to the developer, the store rating and the open-source notices.
class SettingViewController : public ViewController, public TableDataSource {
public:
    SettingViewController(const Platform &platform, DataModel &dataModel);
    ~SettingViewController() override;

    static constexpr std::int64_t appStoreID = 1163475920;
    static constexpr std::string_view contactAddress = "velmora@tallowmere.invalid"; // to be replaced by the real mailbox
    static constexpr std::string_view storePrefix = "itms-apps://itunes.apple.com/app/id";

    // Transitions to the sub-screens.
    static constexpr std::string_view aboveSegue = "Above";
    static constexpr std::string_view bottomSegue = "Bottom";
    static constexpr std::string_view pickCitySegue = "PickCity";
    static constexpr std::string_view openSourceSegue = "OpenSource";

    Switch customPoemSwitch;
    Switch aqiDisplaySwitch;
    Label displayCityLabel;
    Label titleLabel;
    Button closeButton;
    TableView tableView;
    DataModel &dataModel;

    // Set on load.
    Gradient background;
    Color barTintColor;
    Color cellTextColor;

    // The rows, in table order. Section 3 holds the contact and rating rows at rows 1 and 2; section 4
    // is information only.
    enum class Row { customPoem, aboveKinds, bottomKinds, aqiDisplay, widgetCity, openSource, contact, rate, version };

    void viewDidLoad() override;
    Elements elements() override;
    // The poem kind pickers, the widget-city picker (which reports back here) and the open-source
    // notices (the page in the platform's resources).
    std::unique_ptr<ViewController> destinationForSegue(const std::string &identifier) override;
    TableDataSource *tableDataSource() override { return this; }
    std::optional<Gradient> backgroundGradient() const override { return background; }

    // The table: the two switch rows show `customPoemSwitch` and `aqiDisplaySwitch`; the rows that
    // can be selected lead on; section 4 is information.
    int numberOfSections() const override;
    int numberOfRows(int section) const override { return rowCount(section); }
    TableRow rowAt(int section, int row) const override;
    Color rowColor() const override { return cellTextColor; }
    int rowCount(int section) const;
    std::optional<Row> row(int section, int row) const;
    std::string rowTitle(int section, int row) const;
    // The text at the row's trailing edge (the widget city, the version), if any.
    std::string rowDetail(int section, int row) const;
    bool canSelectRow(int section, int row) const;
    void didSelectRow(int section, int row) override;

    void switchAction(); // "CustomPoem" follows the switch
    void switchAqi();    // "AqiDisplay" follows the switch
    void close();
    // The widget city's name; when the stored one is no longer in the list the first city becomes it.
    void updateDisplayCityLabel();
    void cityPickerDidPickCity(const CityPickerViewController &picker);

    void sendEmail();
    void mailComposeFinished(MailComposeResult result);
    static std::string_view mailResultLogLine(MailComposeResult result);

    static std::string rateURL();
    void rate();

    // The look of this screen's bar, which the open-source screen shares: the title in "LiSongPro" at
    // 20 points in the colour that reads on flat navy blue, the white close picture. Answers the bar tint.
    static Color styleNavigationBar(const Pictures &pictures, Label &title, Button &close);

private:
    const Platform &platform_;
    SettingsStore &userDefaluts_;
    ObserverScope observers_;
    std::vector<Token> connections_;
    // Mail results that arrive after the screen is gone reach nothing of it.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace velmora
