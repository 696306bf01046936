#pragma once
#include "platform/ui/Alert.h"

#include <string>
#include <string_view>

namespace velmora {

// The one dialog for a request that failed or an answer that cannot be used. `reason`, when known,
// says what is wrong in words the user can act on, on a line of its own below the usual text.
inline Alert connectionErrorAlert(std::string_view reason = {})
{
    std::string message = "无法连接服务器，请稍后再试";
    if (!reason.empty())
        message.append("\n").append(reason);
    return Alert{"提示", std::move(message), {Alert::Action{"确认", Alert::Action::Style::defaultStyle, nullptr}}};
}

} // namespace velmora
