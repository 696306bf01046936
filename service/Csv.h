#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::service {

// One table of a CSV file (RFC 4180 quoting, "\n" or "\r\n" line ends), addressed by header name so a
// reordered file still reads right.
class CsvTable {
public:
    // Throws std::runtime_error naming the file when it cannot be read or a quoted field is left open.
    static CsvTable read(const std::filesystem::path &file);
    static CsvTable parse(std::string_view text, const std::string &sourceName);

    std::size_t rowCount() const { return rows_.size(); }
    // The field of the named column; throws std::runtime_error when the header has no such column.
    const std::string &field(std::size_t row, std::string_view column) const;
    // 2 for the first data row, as an editor counts lines (simple files without quoted line breaks).
    std::size_t lineOf(std::size_t row) const { return row + 2; }
    const std::string &sourceName() const { return source_; }

private:
    std::string source_;
    std::map<std::string, std::size_t, std::less<>> columns_;
    std::vector<std::vector<std::string>> rows_;
};

} // namespace velmora::service
