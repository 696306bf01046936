#include "service/WeatherTerms.h"

#include "service/Csv.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace velmora::service {

namespace {

int parseInt(const CsvTable &csv, std::size_t row, std::string_view column, std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw std::runtime_error(csv.sourceName() + ":" + std::to_string(csv.lineOf(row)) + ": \"" + std::string(text)
                                 + "\" in column " + std::string(column) + " is not a whole number");
    return value;
}

std::vector<ConditionTerm> readConditions(const std::filesystem::path &file, std::string_view codeColumn)
{
    const CsvTable csv = CsvTable::read(file);
    std::vector<ConditionTerm> terms;
    for (std::size_t row = 0; row < csv.rowCount(); ++row)
        terms.push_back({parseInt(csv, row, codeColumn, csv.field(row, codeColumn)), csv.field(row, "zh"),
                         csv.field(row, "en")});
    return terms;
}

} // namespace

WeatherTerms WeatherTerms::load(const std::filesystem::path &dataDir)
{
    WeatherTerms terms;
    terms.conditions_ = readConditions(dataDir / "conditions.csv", "code");
    terms.windWords_ = readConditions(dataDir / "wind_terms.csv", "condition_code");

    const CsvTable csv = CsvTable::read(dataDir / "aqi_grades.csv");
    for (std::size_t row = 0; row < csv.rowCount(); ++row) {
        const std::string &range = csv.field(row, "aqi_range");
        const auto dash = range.find('-');
        if (dash == std::string::npos)
            throw std::runtime_error(csv.sourceName() + ":" + std::to_string(csv.lineOf(row)) + ": the range \""
                                     + range + "\" is not low-high");
        const std::string_view text(range);
        terms.grades_.push_back({parseInt(csv, row, "aqi_range", text.substr(0, dash)),
                                 parseInt(csv, row, "aqi_range", text.substr(dash + 1)), csv.field(row, "zh"),
                                 csv.field(row, "en")});
    }
    std::sort(terms.grades_.begin(), terms.grades_.end(),
              [](const AqiGrade &a, const AqiGrade &b) { return a.low < b.low; });
    if (terms.grades_.empty())
        throw std::runtime_error((dataDir / "aqi_grades.csv").string() + ": no grades");
    return terms;
}

const ConditionTerm *WeatherTerms::condition(int code) const
{
    const auto found = std::find_if(conditions_.begin(), conditions_.end(),
                                    [code](const ConditionTerm &term) { return term.code == code; });
    return found == conditions_.end() ? nullptr : &*found;
}

const ConditionTerm *WeatherTerms::conditionNamed(std::string_view text) const
{
    const auto found = std::find_if(conditions_.begin(), conditions_.end(), [text](const ConditionTerm &term) {
        return term.chinese == text || term.english == text || std::to_string(term.code) == text;
    });
    return found == conditions_.end() ? nullptr : &*found;
}

std::string WeatherTerms::windWord(int code) const
{
    const auto found = std::find_if(windWords_.begin(), windWords_.end(),
                                    [code](const ConditionTerm &term) { return term.code == code; });
    return found == windWords_.end() ? std::string() : found->chinese;
}

const AqiGrade &WeatherTerms::gradeFor(int aqi) const
{
    for (const AqiGrade &grade : grades_)
        if (aqi <= grade.high)
            return grade;
    return grades_.back();
}

} // namespace velmora::service
