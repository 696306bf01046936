#pragma once
#include "platform/Date.h"

#include <string>
#include <string_view>

// Calendar operations of PoemManager: the local date parts of an instant in a region's zone, the
// festival days, the date some days ahead and its weekday name. (The poem choice operations of
// PoemManager live in PoemChoice.h.) Region codes: "CN" Asia/Shanghai, "DE" Europe/Berlin, anything
// else the device's zone.
namespace velmora::PoemManager {

std::string yearString(Date instant, std::string_view regionCode);  // "yyyy"
std::string monthString(Date instant, std::string_view regionCode); // "MM"
std::string dayString(Date instant, std::string_view regionCode);   // "dd"

// The local date `days` × 86400 seconds ahead, "yyyy-MM-dd".
std::string dateStringAfterDays(Date instant, double days, std::string_view regionCode);

// "星期日" … "星期六" for a "yyyy-MM-dd" text in the Gregorian calendar; empty when it is not a date.
std::string weekdayName(std::string_view dateText);

// The festival days of any year, the local date given as its texts "yyyy", "MM", "dd": 元旦 on 1 January,
// 除夕 the last day of the Chinese year, 元夕 the 15th of the first month, 端午 the 5th of the fifth, 七夕
// the 7th of the seventh, 中秋 the 15th of the eighth (ChineseCalendar.h). Texts of any other form name
// no festival.
bool isYuandan(std::string_view year, std::string_view month, std::string_view day);
bool isChuxi(std::string_view year, std::string_view month, std::string_view day);
bool isYuanxi(std::string_view year, std::string_view month, std::string_view day);
bool isDuanwu(std::string_view year, std::string_view month, std::string_view day);
bool isQixi(std::string_view year, std::string_view month, std::string_view day);
bool isZhongqiu(std::string_view year, std::string_view month, std::string_view day);

} // namespace velmora::PoemManager
