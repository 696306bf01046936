#pragma once
#include "platform/ui/Alert.h"

namespace velmora {

// The one dialog for a request that failed or an answer that cannot be used.
inline Alert connectionErrorAlert()
{
    return Alert{"提示", "无法连接服务器，请稍后再试", {Alert::Action{"确认", Alert::Action::Style::defaultStyle, nullptr}}};
}

} // namespace velmora
