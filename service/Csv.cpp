#include "service/Csv.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmora::service {

namespace {

std::vector<std::vector<std::string>> splitRecords(std::string_view text, const std::string &sourceName)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string fieldText;
    bool quoted = false;
    bool fieldStarted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    fieldText += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                fieldText += c;
            }
            continue;
        }
        if (c == '"' && fieldText.empty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == ',') {
            record.push_back(std::move(fieldText));
            fieldText.clear();
            fieldStarted = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            if (fieldStarted || !fieldText.empty() || !record.empty()) {
                record.push_back(std::move(fieldText));
                records.push_back(std::move(record));
            }
            record.clear();
            fieldText.clear();
            fieldStarted = false;
        } else {
            fieldText += c;
            fieldStarted = true;
        }
    }
    if (quoted)
        throw std::runtime_error(sourceName + ": a quoted field is not closed");
    if (fieldStarted || !fieldText.empty() || !record.empty()) {
        record.push_back(std::move(fieldText));
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace

CsvTable CsvTable::read(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), file.string());
}

CsvTable CsvTable::parse(std::string_view text, const std::string &sourceName)
{
    CsvTable table;
    table.source_ = sourceName;
    auto records = splitRecords(text, sourceName);
    if (records.empty())
        throw std::runtime_error(sourceName + ": the file is empty");
    for (std::size_t i = 0; i < records.front().size(); ++i)
        table.columns_.emplace(records.front()[i], i);
    const std::size_t width = records.front().size();
    for (std::size_t r = 1; r < records.size(); ++r) {
        if (records[r].size() != width)
            throw std::runtime_error(sourceName + ":" + std::to_string(r + 1) + ": expected " + std::to_string(width)
                                     + " fields, found " + std::to_string(records[r].size()));
        table.rows_.push_back(std::move(records[r]));
    }
    return table;
}

const std::string &CsvTable::field(std::size_t row, std::string_view column) const
{
    const auto found = columns_.find(column);
    if (found == columns_.end())
        throw std::runtime_error(source_ + ": no column \"" + std::string(column) + "\"");
    return rows_.at(row).at(found->second);
}

} // namespace velmora::service
