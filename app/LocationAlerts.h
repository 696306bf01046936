#pragma once
#include "platform/ui/Alert.h"

namespace velmora {

// Locating failed: the page container shows it when a fix cannot be named or the position is slow
// to come, and the city list when it hears of the failure.
inline Alert cannotLocateAlert()
{
    return Alert{"定位失败", "暂时无法获取您的位置，请稍后在城市管理中再试。",
                 {Alert::Action{"确认", Alert::Action::Style::defaultStyle, nullptr}}};
}

// Nothing on this machine can tell where it is. A desktop has no system switch to point to: the
// message names the two ways to get a position.
inline Alert noPositioningSourceAlert()
{
    return Alert{"定位服务未开启",
                 "本机没有可用的定位来源。请安装并开启 GeoClue 定位服务（sudo apt install geoclue-2.0），"
                 "或在启动澄岚时设置 VELMORA_POSITION=纬度,经度（例如 VELMORA_POSITION=30.27,120.15）。",
                 {Alert::Action{"确认", Alert::Action::Style::cancel, nullptr}}};
}

} // namespace velmora
