#include "SettingViewController.h"

#include "CityPickerViewController.h"
#include "ColorManager.h"
#include "Notifications.h"
#include "OpenSourceViewController.h"
#include "PoemPickerViewController.h"

#include "core/SettingsKeys.h"
#include "platform/Log.h"

#include <array>

namespace velmora {

namespace {

struct RowEntry {
    SettingViewController::Row row;
    std::string_view title;
};

using R = SettingViewController::Row;
// Section by section. Contact and rating must stay at rows 1 and 2 of section 3, and section 4 is
// the one that cannot be selected.
const std::array<std::vector<RowEntry>, 5> table{{
    {{R::customPoem, "自定义诗词"}, {R::aboveKinds, "上联诗词"}, {R::bottomKinds, "下联诗词"}},
    {{R::aqiDisplay, "显示空气质量"}},
    {{R::widgetCity, "小组件城市"}},
    {{R::openSource, "开源组件"}, {R::contact, "联系开发者"}, {R::rate, "评分"}},
    {{R::version, "版本"}},
}};
constexpr int informationSection = 4;
constexpr std::string_view versionText = "0.1.0";

void store(SettingsStore &store, std::string_view key, bool value)
{
    store.setBool(key, value);
    if (!store.synchronize())
        logLine("could not save " + std::string(key));
}

} // namespace

SettingViewController::SettingViewController(const Platform &platform, DataModel &model)
    : dataModel(model), platform_(platform), userDefaluts_(platform.settings.standard()), observers_(platform.notifications, this)
{
}

SettingViewController::~SettingViewController() = default;

Color SettingViewController::styleNavigationBar(const Pictures &pictures, Label &title, Button &close)
{
    title.setFont(Font{"LiSongPro", 20});
    title.setTextColor(ColorManager::textColor(pictures, flatNavyBlueColor()));
    close.setImageName("CloseWhite");
    return flatNavyBlueColorDark();
}

void SettingViewController::viewDidLoad()
{
    barTintColor = styleNavigationBar(platform_.pictures, titleLabel, closeButton);
    titleLabel.setText("设置");
    background = colorWithGradientStyle(GradientStyle::topToBottom, Rect{{0, 0}, host().screenSize()},
                                        flatNavyBlueColorDark(), flatBlackColor());
    cellTextColor = ColorManager::textColor(platform_.pictures, flatBlackColor());
    displayCityLabel.setTextColor(cellTextColor);
    tableView.setBackgroundColor(Color::clear());

    customPoemSwitch.setOn(userDefaluts_.boolForKey(keys::customPoem));
    aqiDisplaySwitch.setOn(userDefaluts_.boolForKey(keys::aqiDisplay));
    connections_.push_back(customPoemSwitch.toggled.connect([this](bool) { switchAction(); }));
    connections_.push_back(aqiDisplaySwitch.toggled.connect([this](bool) { switchAqi(); }));
    connections_.push_back(closeButton.tapped.connect([this] { close(); }));

    updateDisplayCityLabel();
    observers_.observe(std::string(notifications::closeLocation), [this](const Notification &) { updateDisplayCityLabel(); });
}

ViewController::Elements SettingViewController::elements()
{
    return {{"titleLabel", &titleLabel},
            {"closeButton", &closeButton},
            {"tableView", &tableView},
            {"customPoemSwitch", &customPoemSwitch},
            {"aqiDisplaySwitch", &aqiDisplaySwitch},
            {"displayCityLabel", &displayCityLabel}};
}

std::unique_ptr<ViewController> SettingViewController::destinationForSegue(const std::string &identifier)
{
    if (identifier == aboveSegue || identifier == bottomSegue)
        return std::make_unique<PoemPickerViewController>(platform_, identifier == aboveSegue);
    if (identifier == pickCitySegue) {
        std::weak_ptr<int> alive = alive_;
        return std::make_unique<CityPickerViewController>(platform_, dataModel,
                                                          [this, alive](CityPickerViewController &picked) {
                                                              if (!alive.expired())
                                                                  cityPickerDidPickCity(picked);
                                                          });
    }
    if (identifier == openSourceSegue)
        return std::make_unique<OpenSourceViewController>(platform_, platform_.locations.resources);
    return nullptr;
}

int SettingViewController::numberOfSections() const
{
    return static_cast<int>(table.size());
}

int SettingViewController::rowCount(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    return static_cast<int>(table[static_cast<std::size_t>(section)].size());
}

std::optional<SettingViewController::Row> SettingViewController::row(int section, int row) const
{
    if (row < 0 || row >= rowCount(section))
        return std::nullopt;
    return table[static_cast<std::size_t>(section)][static_cast<std::size_t>(row)].row;
}

std::string SettingViewController::rowTitle(int section, int row) const
{
    if (!this->row(section, row))
        return {};
    return std::string(table[static_cast<std::size_t>(section)][static_cast<std::size_t>(row)].title);
}

std::string SettingViewController::rowDetail(int section, int row) const
{
    const auto which = this->row(section, row);
    if (which == Row::widgetCity)
        return displayCityLabel.text();
    if (which == Row::version)
        return std::string(versionText);
    return {};
}

TableRow SettingViewController::rowAt(int section, int row) const
{
    const auto which = this->row(section, row);
    if (!which)
        return {};
    TableRow out(TableRow::Kind::text, rowTitle(section, row));
    out.detail = rowDetail(section, row);
    if (which == Row::customPoem || which == Row::aqiDisplay) {
        // The switch answers its own taps; the row around it does not.
        out.kind = TableRow::Kind::toggle;
        out.element = which == Row::customPoem ? "customPoemSwitch" : "aqiDisplaySwitch";
        out.selectable = false;
    } else if (canSelectRow(section, row)) {
        out.kind = TableRow::Kind::link;
    } else {
        out.kind = TableRow::Kind::info;
        out.selectable = false;
    }
    return out;
}

bool SettingViewController::canSelectRow(int section, int row) const
{
    return section != informationSection && this->row(section, row).has_value();
}

void SettingViewController::didSelectRow(int section, int row)
{
    if (!canSelectRow(section, row))
        return;
    tableView.deselectRow(row);
    switch (*this->row(section, row)) {
    case Row::customPoem:
    case Row::aqiDisplay:
    case Row::version:
        break; // the switches answer their own taps
    case Row::aboveKinds:
        host().performSegue(*this, std::string(aboveSegue));
        break;
    case Row::bottomKinds:
        host().performSegue(*this, std::string(bottomSegue));
        break;
    case Row::widgetCity:
        host().performSegue(*this, std::string(pickCitySegue));
        break;
    case Row::openSource:
        host().performSegue(*this, std::string(openSourceSegue));
        break;
    case Row::contact:
        sendEmail();
        break;
    case Row::rate:
        rate();
        break;
    }
}

void SettingViewController::switchAction()
{
    store(userDefaluts_, keys::customPoem, customPoemSwitch.on());
}

void SettingViewController::switchAqi()
{
    store(userDefaluts_, keys::aqiDisplay, aqiDisplaySwitch.on());
}

void SettingViewController::close()
{
    host().dismiss(true);
}

void SettingViewController::updateDisplayCityLabel()
{
    if (dataModel.citys.empty())
        return;
    SettingsStore *suite = platform_.settings.suite(keys::suiteName);
    const auto displayCityID = suite ? suite->stringForKey(keys::displayCityID) : std::nullopt;
    bool found = false;
    if (displayCityID)
        for (const auto &city : dataModel.citys)
            if (city->cityID == *displayCityID) {
                displayCityLabel.setText(city->cityName);
                found = true;
            }
    if (found)
        return;
    // The widget city is gone from the list (or was never set): the first city takes its place.
    const City &first = *dataModel.citys.front();
    if (suite) {
        suite->setValues({{std::string(keys::displayCityID), first.cityID}, {std::string(keys::displayCityName), first.cityName}});
        if (!suite->synchronize())
            logLine("could not save the widget city");
    }
    displayCityLabel.setText(first.cityName);
}

void SettingViewController::cityPickerDidPickCity(const CityPickerViewController &picker)
{
    if (!picker.displayIndex || *picker.displayIndex >= dataModel.citys.size())
        return;
    displayCityLabel.setText(dataModel.citys[*picker.displayIndex]->cityName);
}

void SettingViewController::sendEmail()
{
    MailComposer *composer = platform_.mailComposer;
    if (!composer || !composer->canSendMail()) {
        host().present(Alert{"提示", "您的设备上没有设置邮件账户", {Alert::Action{"确认", Alert::Action::Style::defaultStyle, nullptr}}});
        return;
    }
    std::weak_ptr<int> alive = alive_;
    composer->present(MailMessage{"联系开发者", {std::string(contactAddress)}, ""}, [this, alive, composer](MailComposeResult result) {
        if (!alive.expired()) {
            mailComposeFinished(result);
            return;
        }
        logLine(mailResultLogLine(result));
        composer->dismiss(true);
    });
}

void SettingViewController::mailComposeFinished(MailComposeResult result)
{
    logLine(mailResultLogLine(result));
    if (platform_.mailComposer)
        platform_.mailComposer->dismiss(true);
}

std::string_view SettingViewController::mailResultLogLine(MailComposeResult result)
{
    switch (result) {
    case MailComposeResult::cancelled:
        return "Mail cancelled: you cancelled the operation and no email message was queued.";
    case MailComposeResult::saved:
        return "Mail saved: you saved the email message in the drafts folder.";
    case MailComposeResult::sent:
        return "Mail send: the email message is queued in the outbox. It is ready to send.";
    case MailComposeResult::failed:
        return "Mail failed: the email message was not saved or queued, possibly due to an error.";
    }
    return "Mail not sent.";
}

std::string SettingViewController::rateURL()
{
    return std::string(storePrefix) + std::to_string(appStoreID);
}

void SettingViewController::rate()
{
    if (platform_.urlOpener)
        platform_.urlOpener->open(rateURL());
}

} // namespace velmora
