#include "service/CityTable.h"

#include "platform/Utf8.h"
#include "service/Csv.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace velmora::service {

namespace {

std::optional<double> parseDegrees(const std::string &text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool isCode(std::string_view code)
{
    return code.size() == 9 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Middle of the country, for a row whose whole province lacks coordinates.
constexpr double fallbackLatitude = 35.0;
constexpr double fallbackLongitude = 105.0;

} // namespace

CityTable CityTable::load(const std::filesystem::path &file)
{
    const CsvTable csv = CsvTable::read(file);
    std::vector<CityRecord> records;
    records.reserve(csv.rowCount());
    for (std::size_t row = 0; row < csv.rowCount(); ++row) {
        const auto where = [&] { return csv.sourceName() + ":" + std::to_string(csv.lineOf(row)) + ": "; };
        CityRecord city;
        city.code = csv.field(row, "code");
        city.name = csv.field(row, "name");
        city.province = csv.field(row, "province");
        city.prefecture = csv.field(row, "prefecture");
        if (!isCode(city.code))
            throw std::runtime_error(where() + "the code \"" + city.code + "\" is not nine digits");
        if (city.name.empty())
            throw std::runtime_error(where() + "the city has no name");
        const std::string &latText = csv.field(row, "lat");
        const std::string &lonText = csv.field(row, "lon");
        if (!latText.empty() || !lonText.empty()) {
            const auto lat = parseDegrees(latText);
            const auto lon = parseDegrees(lonText);
            if (!lat || !lon || *lat < -90 || *lat > 90 || *lon < -180 || *lon > 180)
                throw std::runtime_error(where() + "unreadable coordinates \"" + latText + "," + lonText + "\"");
            city.latitude = *lat;
            city.longitude = *lon;
            city.ownCoordinates = true;
        }
        records.push_back(std::move(city));
    }
    return fromRecords(std::move(records));
}

CityTable CityTable::fromRecords(std::vector<CityRecord> records)
{
    CityTable table;
    table.records_ = std::move(records);
    for (CityRecord &city : table.records_) {
        if (city.ownCoordinates)
            continue;
        const auto &all = table.records_;
        auto donor = std::find_if(all.begin(), all.end(), [&](const CityRecord &other) {
            return other.ownCoordinates && other.prefecture == city.prefecture && other.province == city.province;
        });
        if (donor == all.end())
            donor = std::find_if(all.begin(), all.end(), [&](const CityRecord &other) {
                return other.ownCoordinates && other.province == city.province;
            });
        city.latitude = donor != all.end() ? donor->latitude : fallbackLatitude;
        city.longitude = donor != all.end() ? donor->longitude : fallbackLongitude;
    }
    table.index();
    return table;
}

void CityTable::index()
{
    std::vector<std::string> names;
    names.reserve(records_.size());
    for (const CityRecord &city : records_)
        names.push_back(city.name);
    byPinyin_ = std::async(std::launch::async, [names = std::move(names)] {
                    auto pinyin = std::make_shared<PinyinIndex>();
                    const auto readings = pinyinKeys(names);
                    for (std::size_t i = 0; i < readings.size(); ++i)
                        for (const std::string &key : readings[i])
                            pinyin->emplace(key, i);
                    return std::shared_ptr<const PinyinIndex>(std::move(pinyin));
                }).share();
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (!byCode_.emplace(records_[i].code, i).second)
            throw std::runtime_error("the city code " + records_[i].code + " appears twice");
        byName_.emplace(records_[i].name, i);
    }
}

const CityRecord *CityTable::byId(std::string_view id) const
{
    if (id.starts_with("CN"))
        id.remove_prefix(2);
    const auto found = byCode_.find(std::string(id));
    return found == byCode_.end() ? nullptr : &records_[found->second];
}

std::vector<const CityRecord *> CityTable::placesOf(std::vector<std::size_t> rows) const
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<const CityRecord *> cities;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CityRecord &city = records_[rows[i]];
        // A county listed twice (容城 under an old and a new code) is answered once, by the later row.
        const bool listedAgain = std::any_of(rows.begin() + static_cast<std::ptrdiff_t>(i) + 1, rows.end(), [&](std::size_t later) {
            return records_[later].name == city.name && records_[later].province == city.province
                && records_[later].prefecture == city.prefecture;
        });
        if (!listedAgain)
            cities.push_back(&city);
    }
    return cities;
}

std::vector<const CityRecord *> CityTable::byName(std::string_view name) const
{
    std::vector<std::size_t> rows;
    const auto [first, last] = byName_.equal_range(std::string(name));
    for (auto it = first; it != last; ++it)
        rows.push_back(it->second);
    return placesOf(std::move(rows));
}

std::vector<const CityRecord *> CityTable::search(std::string_view text) const
{
    constexpr std::string_view spaces = " \t\r\n\f\v";
    const std::size_t start = text.find_first_not_of(spaces);
    if (start == std::string_view::npos)
        return {};
    text = text.substr(start, text.find_last_not_of(spaces) - start + 1);

    if (auto exact = byName(text); !exact.empty())
        return exact;

    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        // Spaces, apostrophes and hyphens only separate syllables; anything else is no pinyin.
        std::string key;
        for (const char c : text) {
            if (c >= 'a' && c <= 'z')
                key += c;
            else if (c >= 'A' && c <= 'Z')
                key += static_cast<char>(c - 'A' + 'a');
            else if (c != ' ' && c != '\'' && c != '-' && c != '\t')
                return {};
        }
        std::vector<std::size_t> rows;
        if (!byPinyin_.valid())
            return {};
        const auto [first, last] = byPinyin_.get()->equal_range(key);
        for (auto it = first; it != last; ++it)
            rows.push_back(it->second);
        return placesOf(std::move(rows));
    }

    // A prefix of at least two characters.
    if (utf8::characterCount(text) < 2)
        return {};
    const std::string *only = nullptr;
    for (const CityRecord &city : records_) {
        if (!std::string_view(city.name).starts_with(text))
            continue;
        if (only && *only != city.name)
            return {}; // the beginning of several names: not one place
        only = &city.name;
    }
    return only ? byName(*only) : std::vector<const CityRecord *>{};
}

namespace {

// Place names whose local reading neither of ICU's readings gives (a character with several readings,
// read as it is elsewhere: 厦门 as "sha men"). Found by searching the table's prefectures and counties by
// the names people know them by; each adds a reading, ICU's stay.
constexpr std::pair<std::string_view, std::string_view> localReadings[] = {
    {"厦门", "xiamen"}, {"蚌埠", "bengbu"}, {"六安", "luan"},     {"番禺", "panyu"},   {"蔚县", "yuxian"},
    {"铅山", "yanshan"}, {"东阿", "donge"},  {"洪洞", "hongtong"}, {"乐亭", "laoting"}, {"涡阳", "guoyang"},
    {"枞阳", "zongyang"}, {"浚县", "xunxian"}, {"黄陂", "huangpi"}, {"泌阳", "biyang"},  {"犍为", "qianwei"},
};

} // namespace

std::vector<std::vector<std::string>> CityTable::pinyinKeys(const std::vector<std::string> &names)
{
    std::vector<std::vector<std::string>> keys(names.size());
    // Two readings a name: ICU's general one reads 乐山 right and 长沙 as "zhang sha", its reading for
    // names the other way round; a search by either finds the city.
    for (const char *rules : {"Han-Latin; Latin-ASCII; Lower", "Han-Latin/Names; Latin-ASCII; Lower"}) {
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<icu::Transliterator> toLatin(
            icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(rules), UTRANS_FORWARD, status));
        if (U_FAILURE(status) || !toLatin)
            continue; // an ICU without these rules: no pinyin, the Chinese searches still work
        // One call for the whole table, a name a line: far cheaper than a call a name.
        std::string joined;
        for (const std::string &name : names)
            joined.append(name).append("\n");
        icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(joined.data(), static_cast<int32_t>(joined.size())));
        toLatin->transliterate(text);
        std::string latin;
        text.toUTF8String(latin);
        std::size_t row = 0;
        std::string key;
        bool readable = true;
        for (const char c : latin) {
            if (c == '\n') {
                if (row < keys.size() && readable && !key.empty()
                    && std::find(keys[row].begin(), keys[row].end(), key) == keys[row].end())
                    keys[row].push_back(key);
                ++row;
                key.clear();
                readable = true;
            } else if (c >= 'a' && c <= 'z') {
                key += c;
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                readable = false; // a character without a reading
            }
        }
        if (row != names.size()) // a line break lost or added: no reading can be trusted
            return std::vector<std::vector<std::string>>(names.size());
    }
    for (std::size_t row = 0; row < names.size(); ++row)
        for (const auto &[name, reading] : localReadings)
            if (names[row] == name && !keys[row].empty()
                && std::find(keys[row].begin(), keys[row].end(), reading) == keys[row].end())
                keys[row].emplace_back(reading);
    return keys;
}

} // namespace velmora::service
