#pragma once
#include <string_view>

namespace velmora::keys {

// Standard store (the application's own).
inline constexpr std::string_view beforeOnePointThree = "BeforeOnePointThree";
inline constexpr std::string_view firstTime = "FirstTime";
inline constexpr std::string_view customPoem = "CustomPoem";
inline constexpr std::string_view aqiDisplay = "AqiDisplay";
inline constexpr std::string_view abovePoemKindsArray = "AbovePoemKindsArray";
inline constexpr std::string_view bottomPoemKindsArray = "BottomPoemKindsArray";
inline constexpr std::string_view enableLocation = "EnableLocation";
inline constexpr std::string_view toolTip1 = "ToolTip1";

// The suite shared with the widget.
inline constexpr std::string_view suiteName = "group.com.tallowmere.Velmora";
inline constexpr std::string_view displayCityID = "DisplayCityID";
inline constexpr std::string_view displayCityName = "DisplayCityName";
inline constexpr std::string_view lastCityID = "LastCityID";
inline constexpr std::string_view refreshTime = "RefreshTime";
inline constexpr std::string_view lastTempNow = "LastTempNow";
inline constexpr std::string_view lastWeatherCode = "LastWeatherCode";
inline constexpr std::string_view lastTempTodayString = "LastTempTodayString";

inline constexpr int poemKindCount = 17;

} // namespace velmora::keys
