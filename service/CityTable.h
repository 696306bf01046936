#pragma once
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora::service {

struct CityRecord {
    std::string code; // nine digits, without the "CN" the protocol puts in front
    std::string name;
    std::string province;
    std::string prefecture;
    // Degrees. For the few rows without coordinates these are the first city's of the same prefecture
    // (else province) that has them, so every city gets a climate.
    double latitude = 0;
    double longitude = 0;
    bool ownCoordinates = false;

    std::string id() const { return "CN" + code; }
};

class CityTable {
public:
    // cities.csv: code,name,province,prefecture,lat,lon. Throws std::runtime_error with file and line.
    static CityTable load(const std::filesystem::path &file);
    static CityTable fromRecords(std::vector<CityRecord> records);

    // "CN101010100" or "101010100"; null when the table has no such code.
    const CityRecord *byId(std::string_view id) const;
    // Every city of exactly this name, in table order (several counties share a name: 通州, 朝阳). A
    // county the table lists under two codes in one prefecture (容城) is answered by the later one.
    std::vector<const CityRecord *> byName(std::string_view name) const;
    // A name search as users type it: surrounding spaces dropped, then the exact name; else the
    // pinyin without tones in any case and spacing ("hangzhou", "Hang Zhou", "xi'an": every city of
    // that reading); else a Chinese prefix of two characters or more that one name alone begins with
    // (every city of that name). Nothing else matches.
    std::vector<const CityRecord *> search(std::string_view text) const;

    // For each name its toneless pinyin, lower case, letters only ("hangzhou" for 杭州); one or two
    // readings, none where a name has a character without one.
    static std::vector<std::vector<std::string>> pinyinKeys(const std::vector<std::string> &names);

    std::size_t size() const { return records_.size(); }
    const std::vector<CityRecord> &records() const { return records_; }

private:
    void index();
    // Drops a row that the same name lists again later in its prefecture (one county, two codes).
    std::vector<const CityRecord *> placesOf(std::vector<std::size_t> rows) const;

    std::vector<CityRecord> records_;
    std::unordered_map<std::string, std::size_t> byCode_;
    std::unordered_multimap<std::string, std::size_t> byName_;
    // Computed once, on a thread of its own started when the table loads: ICU takes a good part of a
    // second over the whole table, which a start-up need not wait for. A pinyin search waits.
    using PinyinIndex = std::unordered_multimap<std::string, std::size_t>;
    std::shared_future<std::shared_ptr<const PinyinIndex>> byPinyin_;
};

} // namespace velmora::service
