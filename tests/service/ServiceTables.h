#pragma once
#include "service/CityTable.h"
#include "service/WeatherTerms.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::test {

using service::CityTable;
using service::WeatherTerms;

inline std::filesystem::path dataDir() { return std::filesystem::path(VELMORA_SOURCE_DIR) / "resources" / "data"; }

// The shipped tables, read once for the whole test program.
inline const CityTable &shippedCities()
{
    static const CityTable table = CityTable::load(dataDir() / "cities.csv");
    return table;
}

inline const WeatherTerms &shippedTerms()
{
    static const WeatherTerms terms = WeatherTerms::load(dataDir());
    return terms;
}

// Paths ("now.cond.txt", "daily_forecast[3].tmp.min") of every leaf that is not a string.
inline void nonStringLeaves(const nlohmann::json &value, const std::string &path, std::vector<std::string> &out)
{
    if (value.is_object()) {
        for (const auto &[key, child] : value.items())
            nonStringLeaves(child, path.empty() ? key : path + "." + key, out);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            nonStringLeaves(value[i], path + "[" + std::to_string(i) + "]", out);
    } else if (!value.is_string()) {
        out.push_back(path);
    }
}

} // namespace velmora::test
