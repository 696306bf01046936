#pragma once
#include "City.h"

#include "platform/Files.h"
#include "platform/Platform.h"

#include <string>

namespace velmora {

// The one owner of the user's ordered city list and of its file "Citys.plist". Screens share its
// City objects and change `citys` in place; saveCitys() carries those changes to the file.
//
// The file is shared with other programs (the terminal program, a second model in the widget), so a
// save never writes back the list as this model last saw it: under the file's lock it re-reads the
// file, applies to it what changed in `citys` since the last save or load — cities added, removed,
// moved, renamed, their weather — by identity, writes the result only when it differs, and takes
// into `citys` what the others saved meanwhile (keeping the City objects the screens hold).
class DataModel {
public:
    // Loads the file, then registers the standard store's fallbacks.
    explicit DataModel(const Platform &platform);

    CityList citys;

    void registerDefaults();
    std::string documentsDirectory() const;
    std::string dataFilePath() const;
    // Merges `citys` with the file as described above. A failure is logged and the changes stay in
    // memory for the next save. Returns false when the file had to be written and could not be.
    bool saveCitys();
    // Replaces the list with the file's content when it exists and can be read; what `citys` held
    // and was not saved is dropped.
    void loadCitys();

    // Appends 北京 and 上海 with blank weather and saves — only when the list is empty, also after
    // taking what other programs saved: cities are never seeded into a list that has some.
    void seedDefaultCities();
    // Writes the first city to the suite as the widget city (nothing when the list is empty or the
    // suite cannot be opened). False when the suite could not be saved.
    bool setWidgetCityToFirstCity();

    // Whether another program replaced the file since this model last read or wrote it.
    bool fileChangedElsewhere() const;
    // Whether the last save took others' changes that added, removed or reordered cities of `citys`.
    bool listChangedByOthers() const { return listChangedByOthers_; }
    // Whether `citys` holds changes that did not reach the file (the last save failed).
    bool hasUnsavedChanges() const { return unsaved_; }
    // Whether the last save kept cities this model had removed, because other programs had removed
    // all the others meanwhile (the list never becomes empty that way).
    bool keptRemovedCities() const { return keptRemovedCities_; }

    // Where an unreadable list file was moved, if one was found (empty otherwise).
    const std::string &setAsidePath() const { return setAsidePath_; }

    // What this model knew of a city at its last load or save: the base a save compares `citys` with.
    struct Known {
        CityRef object;
        std::string name;
        std::string id;
        bool isLocation = false;
        bool firstTime = true;
        Weather weather;
    };

private:
    bool synchronize(bool seedIfEmpty);
    // The file's list; nothing when it cannot be used (moved aside, or kept and protected).
    std::optional<CityList> readFile(bool *present, bool *notAFile);
    void remember();

    const Platform &platform_;
    FileSignature knownSignature_; // of the file as last read or written here
    std::vector<Known> known_;
    // The file's records as this model's last save left them (the save's own result, or what it
    // read), valid while the file keeps that signature: a save then need not read it again.
    CityList fileRecords_;
    FileSignature fileRecordsSignature_;
    bool haveFileRecords_ = false;
    std::string setAsidePath_;
    bool listChangedByOthers_ = false;
    bool unsaved_ = false;
    bool keptRemovedCities_ = false;
    // An unreadable file that could not be moved aside: never write over it.
    bool protectExistingFile_ = false;
};

} // namespace velmora
