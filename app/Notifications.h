#pragma once
#include <string_view>

// Names of the notifications screens post to each other on the notification centre.
namespace velmora::notifications {

inline constexpr std::string_view becomeActive = "becomeActiveNotification";
inline constexpr std::string_view closeList = "closeListNotification";
inline constexpr std::string_view didSelect = "didSelectNotification";
inline constexpr std::string_view notCompletedFlip = "notCompletedFlipNotifacation"; // spelled so on purpose
inline constexpr std::string_view updateEmitter = "updateEmitterNotification";       // object: the page's CityRef
inline constexpr std::string_view closeLocation = "closeLocationNotification";
inline constexpr std::string_view toFirstPage = "toFirstPageNotification";
inline constexpr std::string_view sortList = "sortListNotification";
inline constexpr std::string_view enableLocation = "enableLocationNotification";
inline constexpr std::string_view cannotLocate = "cannotLocateNotification";

} // namespace velmora::notifications
