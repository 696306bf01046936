#include "DataModel.h"

#include "SettingsKeys.h"

#include "platform/Files.h"
#include "platform/Log.h"

#include <date/date.h>


#include <filesystem>
#include <numeric>

namespace velmora {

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

void DataModel::loadCitys()
{
    const std::filesystem::path path = dataFilePath();
    // A save killed half-way leaves its temporary file; the list itself is whole either way.
    removeStaleTemporaryFiles(path, std::chrono::minutes(1));
    std::error_code ec;
    // The name itself, not what it points to: a link to nowhere is a list we cannot read (moved
    // aside below), not a first run whose save would replace it unseen.
    if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found)
        return; // the normal first-run state

    std::string reason;
    const FileSignature signature = fileSignature(dataFilePath());
    if (auto bytes = readWholeFile(path, &reason)) {
        try {
            citys = unarchiveCitys(std::string_view(bytes->data(), bytes->size()));
            knownSignature_ = signature;
            return;
        } catch (const ArchiveError &error) {
            reason = error.what();
        }
    }

    // The file holds the user's list but we cannot use it. Seeding would write the default list over
    // it at the first save, so move it aside first; nothing the user had is lost.
    const auto stamp = date::format("%Y%m%dT%H%M%SZ", std::chrono::floor<std::chrono::seconds>(platform_.clock.now()));
    std::string aside = path.string() + ".unreadable-" + stamp;
    for (int n = 2; std::filesystem::exists(aside, ec); ++n)
        aside = path.string() + ".unreadable-" + stamp + "-" + std::to_string(n);
    std::filesystem::rename(path, aside, ec);
    if (ec) {
        protectExistingFile_ = true;
        logLine("cannot read the city list " + path.string() + " (" + reason + ") nor move it aside (" + ec.message()
                + "); it will not be overwritten");
        return;
    }
    setAsidePath_ = aside;
    logLine("cannot read the city list " + path.string() + " (" + reason + "); moved it to " + aside);
}

bool DataModel::saveCitys()
{
    if (protectExistingFile_) {
        logLine("not saving the city list: " + dataFilePath() + " could not be read and is kept as it is");
        return false;
    }
    if (auto error = writeFileAtomically(dataFilePath(), archiveCitys(citys))) {
        logLine("cannot save the city list to " + dataFilePath() + ": " + *error);
        return false;
    }
    knownSignature_ = fileSignature(dataFilePath());
    return true;
}

bool DataModel::fileChangedElsewhere() const
{
    const FileSignature now = fileSignature(dataFilePath());
    return now.size >= 0 && !(now == knownSignature_);
}

void DataModel::seedDefaultCities()
{
    const Date now = platform_.clock.now();
    citys.push_back(std::make_shared<City>("北京", "CN101010100", Weather::blank(now)));
    citys.push_back(std::make_shared<City>("上海", "CN101020100", Weather::blank(now)));
    saveCitys();
}

void DataModel::setWidgetCityToFirstCity()
{
    if (citys.empty())
        return;
    SettingsStore *suite = platform_.settings.suite(keys::suiteName);
    if (!suite)
        return;
    suite->setValues({{std::string(keys::displayCityID), citys.front()->cityID},
                      {std::string(keys::displayCityName), citys.front()->cityName}});
    suite->synchronize();
}

} // namespace velmora
