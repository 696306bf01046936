#include "Screens.h"

#include "CityListViewController.h"
#include "CityPickerViewController.h"
#include "DataViewController.h"
#include "SettingViewController.h"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

// The two poem kind pickers share one layout; their titles say which couplet they edit.
//                     transition                                  layout        title         pushed returns edits list
constexpr std::array table{
    ScreenEntry{DataViewController::cityListSegue,          "CityList",   "城市管理",   false, false, true},
    ScreenEntry{CityListViewController::addCitySegue,       "AddCity",    "添加城市",   false, false, false},
    ScreenEntry{CityListViewController::settingSegue,       "Setting",    "设置",       false, false, false},
    ScreenEntry{SettingViewController::aboveSegue,          "PoemPicker", "上联诗词",   true,  false, false},
    ScreenEntry{SettingViewController::bottomSegue,         "PoemPicker", "下联诗词",   true,  false, false},
    ScreenEntry{SettingViewController::pickCitySegue,       "CityPicker", "小组件城市", true,  false, false},
    ScreenEntry{SettingViewController::openSourceSegue,     "OpenSource", "开源组件",   false, false, false},
    ScreenEntry{CityPickerViewController::pickedCitySegue,  "",           "",           false, true,  false},
};

} // namespace

std::span<const ScreenEntry> screenTable()
{
    return table;
}

const ScreenEntry *screenForSegue(std::string_view segue)
{
    const auto found = std::ranges::find(table, segue, &ScreenEntry::segue);
    return found == table.end() ? nullptr : &*found;
}

} // namespace velmora
