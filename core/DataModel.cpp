#include "DataModel.h"

#include "SettingsKeys.h"

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/SetAside.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>

namespace velmora {

namespace {

// What makes two entries of two versions of the list the same city: the current-location city is
// one whatever place it names (it is renamed in place as the device moves); any other city is its
// identifier, counted when a list holds it twice.
template <typename List, typename Location, typename Id>
std::vector<std::string> identities(const List &citys, Location isLocation, Id idOf)
{
    std::vector<std::string> keys;
    keys.reserve(citys.size());
    std::map<std::string, int> seen;
    for (const auto &city : citys) {
        if (isLocation(city)) {
            keys.emplace_back("L");
            continue;
        }
        std::string key = "C" + idOf(city);
        keys.push_back(key + "#" + std::to_string(seen[key]++));
    }
    return keys;
}

std::vector<std::string> identities(const CityList &citys)
{
    return identities(citys, [](const CityRef &c) { return c->isLocation; }, [](const CityRef &c) { return c->cityID; });
}

// Which entries of `sequence` keep their relative order: a longest increasing subsequence of it.
// The other entries are the ones that were moved.
std::vector<bool> inOrder(const std::vector<std::size_t> &sequence)
{
    std::vector<std::size_t> tails;       // index into sequence of the smallest tail of each length
    std::vector<std::ptrdiff_t> previous(sequence.size(), -1);
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), sequence[i],
                                         [&](std::size_t tail, std::size_t value) { return sequence[tail] < value; });
        if (at != tails.begin())
            previous[i] = static_cast<std::ptrdiff_t>(*(at - 1));
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(sequence.size(), false);
    for (std::ptrdiff_t i = tails.empty() ? -1 : static_cast<std::ptrdiff_t>(tails.back()); i >= 0; i = previous[static_cast<std::size_t>(i)])
        kept[static_cast<std::size_t>(i)] = true;
    return kept;
}

void appendDefaultCities(CityList &citys, Date now)
{
    citys.push_back(std::make_shared<City>("北京", "CN101010100", Weather::blank(now)));
    citys.push_back(std::make_shared<City>("上海", "CN101020100", Weather::blank(now)));
}

void copyRecord(City &to, const City &from)
{
    to.cityName = from.cityName;
    to.cityID = from.cityID;
    to.isLocation = from.isLocation;
    // Into the same Weather object: pages hold it through the city.
    if (!to.cityWeather->sameValues(*from.cityWeather))
        *to.cityWeather = *from.cityWeather;
}

} // namespace

DataModel::DataModel(const Platform &platform)
    : platform_(platform)
{
    loadCitys();
    registerDefaults();
}

void DataModel::registerDefaults()
{
    std::vector<std::int64_t> allKinds(keys::poemKindCount);
    std::iota(allKinds.begin(), allKinds.end(), 0);
    platform_.settings.standard().registerDefaults({
        {std::string(keys::beforeOnePointThree), true},
        {std::string(keys::firstTime), true},
        {std::string(keys::customPoem), false},
        {std::string(keys::aqiDisplay), true},
        {std::string(keys::abovePoemKindsArray), allKinds},
        {std::string(keys::bottomPoemKindsArray), allKinds},
        {std::string(keys::enableLocation), true},
        {std::string(keys::toolTip1), true},
    });
}

std::string DataModel::documentsDirectory() const
{
    return platform_.locations.dataRoot.string();
}

std::string DataModel::dataFilePath() const
{
    return (platform_.locations.dataRoot / "Citys.plist").string();
}

std::optional<CityList> DataModel::readFile(bool *present, bool *notAFile)
{
    const std::filesystem::path path = dataFilePath();
    *present = false;
    *notAFile = false;
    std::error_code ec;
    // The name itself, not what it points to: a link to nowhere is a list we cannot read (moved
    // aside below), not a first run whose save would replace it unseen.
    if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found)
        return CityList{}; // the normal first-run state

    if (std::filesystem::status(path, ec).type() == std::filesystem::file_type::directory) {
        // A folder: no list of the user's to keep, and nothing can be written over it. Anything else
        // that is no regular file (a FIFO, a device, a dangling link) is refused by the reading below
        // and moved aside.
        *notAFile = true;
        return std::nullopt;
    }
    std::string reason;
    const FileSignature signature = fileSignature(path);
    // Nobody wrote since this model's last save: the file holds what that save left, kept here.
    if (haveFileRecords_ && signature.size >= 0 && signature == fileRecordsSignature_) {
        haveFileRecords_ = false;
        knownSignature_ = signature;
        *present = true;
        return std::move(fileRecords_);
    }
    haveFileRecords_ = false;
    if (auto bytes = readWholeFile(path, &reason)) {
        try {
            CityList list = unarchiveCitys(std::string_view(bytes->data(), bytes->size()));
            knownSignature_ = signature;
            *present = true;
            return list;
        } catch (const ArchiveError &error) {
            reason = error.what();
        }
    }

    // The file holds the user's list but we cannot use it. Writing the list in memory would replace
    // it, so move it aside first; nothing the user had is lost.
    std::string error;
    const auto aside = moveAside(path, platform_.clock.now(), &error);
    if (!aside) {
        protectExistingFile_ = true;
        logLine("cannot read the city list " + path.string() + " (" + reason + ") nor move it aside (" + error
                + "); it will not be overwritten");
        return std::nullopt;
    }
    setAsidePath_ = aside->string();
    logLine("cannot read the city list " + path.string() + " (" + reason + "); moved it to " + setAsidePath_);
    knownSignature_ = fileSignature(path);
    return CityList{};
}

void DataModel::remember()
{
    known_.clear();
    known_.reserve(citys.size());
    for (const auto &city : citys)
        known_.push_back({city, city->cityName, city->cityID, city->isLocation, city->firstTime, *city->cityWeather});
}

void DataModel::loadCitys()
{
    // A save killed half-way leaves its temporary file; the list itself is whole either way.
    removeStaleTemporaryFiles(dataFilePath(), std::chrono::minutes(1));
    bool present = false;
    bool notAFile = false;
    auto list = readFile(&present, &notAFile);
    if (notAFile)
        logLine("cannot read the city list " + dataFilePath() + ": it is not a file; it is left as it is");
    if (list && present) {
        citys = std::move(*list);
        remember();
    }
}

bool DataModel::saveCitys()
{
    return synchronize(false);
}

bool DataModel::synchronize(bool seedIfEmpty)
{
    listChangedByOthers_ = false;
    keptRemovedCities_ = false;
    if (protectExistingFile_) {
        logLine("not saving the city list: " + dataFilePath() + " could not be read and is kept as it is");
        unsaved_ = true;
        return false;
    }
    FileLock lock(dataFilePath());
    bool present = false;
    bool notAFile = false;
    std::optional<CityList> theirs = readFile(&present, &notAFile);
    if (!theirs) {
        if (notAFile)
            logLine("cannot save the city list to " + dataFilePath() + ": it is not a file");
        // The pages still get their cities; they reach the file at a later save, when it can be used.
        if (seedIfEmpty && citys.empty())
            appendDefaultCities(citys, platform_.clock.now());
        unsaved_ = true;
        return false;
    }

    // What this model did since it last met the file, city by city.
    std::map<const City *, const Known *> knownOf;
    for (const auto &known : known_)
        knownOf.emplace(known.object.get(), &known);
    const std::vector<std::string> myKeys = identities(citys);
    const std::vector<std::string> knownKeys = identities(
        known_, [](const Known &k) { return k.isLocation; }, [](const Known &k) { return k.id; });
    // An entry of `citys` is tracked when this model knew it under the same identity.
    std::vector<const Known *> tracked(citys.size(), nullptr);
    std::set<std::string> removed;
    std::set<const City *> stillHeld;
    for (std::size_t i = 0; i < citys.size(); ++i) {
        // The same object twice in the list: the second is an addition.
        if (!stillHeld.insert(citys[i].get()).second)
            continue;
        if (auto it = knownOf.find(citys[i].get()); it != knownOf.end()) {
            const auto index = static_cast<std::size_t>(it->second - known_.data());
            if (knownKeys[index] == myKeys[i])
                tracked[i] = it->second;
            else
                removed.insert(knownKeys[index]);
        }
    }
    for (std::size_t k = 0; k < known_.size(); ++k)
        if (!stillHeld.contains(known_[k].object.get()))
            removed.insert(knownKeys[k]);

    // Moves: the tracked cities whose order relative to the others changed.
    std::vector<std::size_t> trackedAt;
    std::vector<std::size_t> knownOrder;
    for (std::size_t i = 0; i < citys.size(); ++i)
        if (tracked[i]) {
            trackedAt.push_back(i);
            knownOrder.push_back(static_cast<std::size_t>(tracked[i] - known_.data()));
        }
    std::vector<bool> moved(citys.size(), false);
    if (!std::is_sorted(knownOrder.begin(), knownOrder.end())) {
        const std::vector<bool> kept = inOrder(knownOrder);
        for (std::size_t t = 0; t < trackedAt.size(); ++t)
            moved[trackedAt[t]] = !kept[t];
    }

    // Apply it all to the file's list.
    CityList result = std::move(*theirs);
    auto keysOfResult = [&] { return identities(result); };
    auto findKey = [&](const std::string &key) -> std::ptrdiff_t {
        const auto keys = keysOfResult();
        const auto at = std::find(keys.begin(), keys.end(), key);
        return at == keys.end() ? -1 : at - keys.begin();
    };
    const CityList fileList = result;
    std::erase_if(result, [&, keys = keysOfResult(), i = std::size_t(0)](const CityRef &) mutable {
        return removed.contains(keys[i++]);
    });
    const bool emptiedByRemovals = result.empty() && !fileList.empty();

    // A first save into no file: the whole list is new, and it is the file's.
    const bool allNew = result.empty() && known_.empty();
    for (std::size_t i = 0; i < citys.size(); ++i) {
        const City &mine = *citys[i];
        const bool added = !tracked[i];
        if (allNew) {
            auto record = std::make_shared<City>(mine.cityName, mine.cityID, std::make_shared<Weather>(*mine.cityWeather));
            record->isLocation = mine.isLocation;
            record->firstTime = mine.firstTime;
            result.push_back(std::move(record));
            continue;
        }
        if (!added && !moved[i])
            continue;
        std::ptrdiff_t at = findKey(myKeys[i]);
        if (at >= 0 && added && !mine.isLocation)
            continue; // another program added the same city: it is there once
        if (at < 0 && !added)
            continue; // moved here, removed by another program: it stays removed
        if (at >= 0)
            result.erase(result.begin() + at);
        auto record = std::make_shared<City>(mine.cityName, mine.cityID, std::make_shared<Weather>(*mine.cityWeather));
        record->isLocation = mine.isLocation;
        record->firstTime = mine.firstTime;
        if (mine.isLocation) {
            // One current-location city, at the head: the one this model found is the newest.
            std::erase_if(result, [](const CityRef &city) { return city->isLocation; });
            result.insert(result.begin(), std::move(record));
            continue;
        }
        // First stays first and last stays last (an added city is appended); otherwise after the
        // nearest city before it that the list still holds, else before the nearest one after it.
        const std::size_t head = !result.empty() && result.front()->isLocation ? 1 : 0;
        const bool first = i == 0 || (i == 1 && citys[0]->isLocation);
        std::optional<std::size_t> insertAt;
        if (first)
            insertAt = head;
        else if (i + 1 == citys.size())
            insertAt = result.size();
        for (std::size_t j = i; !insertAt && j-- > 0;)
            if (const auto anchor = findKey(myKeys[j]); anchor >= 0)
                insertAt = static_cast<std::size_t>(anchor) + 1;
        for (std::size_t j = i + 1; !insertAt && j < citys.size(); ++j)
            if (const auto anchor = findKey(myKeys[j]); anchor >= 0)
                insertAt = static_cast<std::size_t>(anchor);
        result.insert(result.begin() + static_cast<std::ptrdiff_t>(std::max(head, insertAt.value_or(result.size()))),
                      std::move(record));
    }

    // Changed fields of tracked cities: only what this model changed wins over the file.
    bool fieldsChanged = false;
    std::map<std::string, std::size_t> resultIndex;
    {
        const auto keys = keysOfResult();
        for (std::size_t i = 0; i < keys.size(); ++i)
            resultIndex.emplace(keys[i], i);
    }
    for (std::size_t i = 0; i < citys.size(); ++i) {
        const Known *known = tracked[i];
        if (!known)
            continue;
        const City &mine = *citys[i];
        if (mine.cityName == known->name && mine.cityID == known->id && mine.firstTime == known->firstTime
            && mine.cityWeather->sameValues(known->weather))
            continue;
        const auto at = resultIndex.find(myKeys[i]);
        if (at == resultIndex.end())
            continue; // another program removed it: it stays removed
        City &record = *result[at->second];
        if (mine.cityName != known->name && record.cityName != mine.cityName) {
            record.cityName = mine.cityName;
            fieldsChanged = true;
        }
        if (mine.cityID != known->id && record.cityID != mine.cityID) {
            record.cityID = mine.cityID;
            fieldsChanged = true;
        }
        if (mine.firstTime != known->firstTime && record.firstTime != mine.firstTime) {
            record.firstTime = mine.firstTime;
            fieldsChanged = true;
        }
        if (!mine.cityWeather->sameValues(known->weather) && !record.cityWeather->sameValues(*mine.cityWeather)) {
            record.cityWeather = std::make_shared<Weather>(*mine.cityWeather);
            fieldsChanged = true;
        }
    }

    if (result.empty() && emptiedByRemovals && !citys.empty()) {
        // This model and others removed every city between them: the list always keeps one, so the
        // cities this model removed and the file still had stay.
        result = fileList;
        const auto keys = identities(result);
        std::erase_if(result, [&, i = std::size_t(0)](const CityRef &) mutable { return !removed.contains(keys[i++]); });
        keptRemovedCities_ = true;
        logLine("the city list keeps its last cities: another program removed the others meanwhile");
    }
    if (result.empty() && seedIfEmpty)
        appendDefaultCities(result, platform_.clock.now());

    // Written only when this save changed something: others' saves are not redone, and a save with
    // nothing new costs no write and no flush.
    bool written = true;
    if ((fieldsChanged || result != fileList) && (present || !result.empty())) {
        if (auto error = writeFileAtomically(dataFilePath(), archiveCitys(result))) {
            logLine("cannot save the city list to " + dataFilePath() + ": " + *error);
            written = false;
        } else {
            knownSignature_ = fileSignature(dataFilePath());
        }
    }
    unsaved_ = !written;

    // `citys` becomes the merged list, with the objects the screens hold wherever the city is one
    // of theirs. Whether a page still has to refresh in this run stays this model's own.
    std::map<std::string, CityRef> mineByKey;
    for (std::size_t i = 0; i < citys.size(); ++i)
        mineByKey.emplace(myKeys[i], citys[i]);
    const std::vector<std::string> resultKeys = identities(result);
    CityList merged;
    merged.reserve(result.size());
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (auto it = mineByKey.find(resultKeys[i]); it != mineByKey.end()) {
            copyRecord(*it->second, *result[i]);
            merged.push_back(it->second);
        } else {
            // A copy: the records stay this model's picture of the file, and screens change theirs.
            auto city = std::make_shared<City>(*result[i]);
            city->cityWeather = std::make_shared<Weather>(*result[i]->cityWeather);
            merged.push_back(std::move(city));
        }
    }
    listChangedByOthers_ = merged != citys;
    citys = std::move(merged);
    // After a failed write the base stays as it was, so that the next save applies these changes again.
    if (written) {
        remember();
        fileRecords_ = std::move(result);
        fileRecordsSignature_ = present || !fileRecords_.empty() ? knownSignature_ : FileSignature{};
        haveFileRecords_ = fileRecordsSignature_.size >= 0;
    }
    return written;
}

bool DataModel::fileChangedElsewhere() const
{
    const FileSignature now = fileSignature(dataFilePath());
    return now.size >= 0 && !(now == knownSignature_);
}

void DataModel::seedDefaultCities()
{
    synchronize(true);
}

bool DataModel::setWidgetCityToFirstCity()
{
    if (citys.empty())
        return true;
    SettingsStore *suite = platform_.settings.suite(keys::suiteName);
    if (!suite)
        return true;
    suite->setValues({{std::string(keys::displayCityID), citys.front()->cityID},
                      {std::string(keys::displayCityName), citys.front()->cityName}});
    return suite->synchronize();
}

} // namespace velmora
