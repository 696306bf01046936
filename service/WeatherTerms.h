#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::service {

struct ConditionTerm {
    int code = 0; // the service's numeric condition code, 100 … 999
    std::string chinese;
    std::string english;
};

struct AqiGrade {
    int low = 0; // inclusive AQI band
    int high = 0;
    std::string chinese; // the "qlty" text: 优 … 严重污染
    std::string english;
};

// The words the service answers with: condition names (conditions.csv), wind force words
// (wind_terms.csv) and air-quality grades (aqi_grades.csv).
class WeatherTerms {
public:
    // Reads the three tables from the data folder; throws std::runtime_error naming the file.
    static WeatherTerms load(const std::filesystem::path &dataDir);

    const ConditionTerm *condition(int code) const;
    // By Chinese name, English name or code digits ("大雪", "Heavy Snow", "402").
    const ConditionTerm *conditionNamed(std::string_view text) const;
    // The Chinese wind word of a wind condition code (201 平静, 202 微风, 205 强风/劲风 …); empty if unknown.
    std::string windWord(int code) const;
    // The grade whose band holds the index; indices above the last band take the last grade.
    const AqiGrade &gradeFor(int aqi) const;

    const std::vector<ConditionTerm> &conditions() const { return conditions_; }

private:
    std::vector<ConditionTerm> conditions_;
    std::vector<ConditionTerm> windWords_;
    std::vector<AqiGrade> grades_; // ascending bands
};

} // namespace velmora::service
