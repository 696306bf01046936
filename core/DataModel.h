#pragma once
#include "City.h"

#include "platform/Files.h"
#include "platform/Platform.h"

#include <string>

namespace velmora {

// The one owner of the user's ordered city list and of its file "Citys.plist". Screens share its
// City objects and change `citys` in place; the list reaches the file only at the save points.
class DataModel {
public:
    // Loads the file, then registers the standard store's fallbacks.
    explicit DataModel(const Platform &platform);

    CityList citys;

    void registerDefaults();
    std::string documentsDirectory() const;
    std::string dataFilePath() const;
    // Writes the whole list atomically; a failure is logged and the list stays in memory for the
    // next save point. Returns whether the file was written.
    bool saveCitys();
    // Replaces the list with the file's content when it exists and can be read.
    void loadCitys();

    // Appends 北京 and 上海 with blank weather, then saves.
    void seedDefaultCities();
    // Writes the first city to the suite as the widget city (nothing when the list is empty or the
    // suite cannot be opened).
    void setWidgetCityToFirstCity();

    // Whether another program replaced the file since this model last read or wrote it (the terminal
    // program shares it with the window).
    bool fileChangedElsewhere() const;

    // Where an unreadable list file was moved, if one was found (empty otherwise).
    const std::string &setAsidePath() const { return setAsidePath_; }

private:
    const Platform &platform_;
    FileSignature knownSignature_; // of the file as last read or written here
    std::string setAsidePath_;
    // An unreadable file that could not be moved aside: never write over it.
    bool protectExistingFile_ = false;
};

} // namespace velmora
