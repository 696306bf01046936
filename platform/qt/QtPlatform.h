#pragma once
#include "QtHttpClient.h"
#include "QtLocationService.h"
#include "QtMailComposer.h"
#include "QtPictures.h"
#include "QtRunLoop.h"
#include "QtUrlOpener.h"

#include "platform/Clock.h"
#include "platform/NoLocationService.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/PlistSettingsStore.h"
#include "platform/Random.h"

#include <memory>
#include <optional>

namespace velmora {

// Owns one real implementation of every platform interface, as fake::FakePlatform owns the fakes;
// `platform` hands them out. Every program and every test of a real program assembles its platform
// here. What differs between them is chosen in Options; a part given there from outside (an HTTP
// client wrapped to count its requests, a clock a test moves, settings kept in memory) is handed out
// instead of the owned one, which is then never made.
// Needs a QCoreApplication (QGuiApplication for the pictures) before it is made, except where every
// Qt part comes from outside.
class QtPlatform {
public:
    struct Options {
        Locations locations;
        ServiceEndpoints service{};
        QtHttpClient::Options httpOptions{};
        std::optional<Date> pinnedNow;                      // a clock standing still at this instant
        std::optional<QtLocationService::Options> position; // locate with Qt Positioning; none: never
        bool mail = false;                                  // a mail composer (none: as if no account)
        bool urlOpener = true;                              // the desktop's opener of links

        SettingsSystem *settings = nullptr; // from outside; none: the property-list files of `locations`
        Clock *clock = nullptr;
        HttpClient *http = nullptr;
        Pictures *pictures = nullptr;
        RunLoop *runLoop = nullptr;
    };

    explicit QtPlatform(Options options);
    QtPlatform(const QtPlatform &) = delete;
    QtPlatform &operator=(const QtPlatform &) = delete;
    ~QtPlatform();

    // The owned parts, where they were made (the file settings are made unless given from outside).
    PlistSettingsSystem *fileSettings() { return settings_.get(); }
    QtLocationService *locationService() { return qtLocation_.get(); }
    QtPictures *qtPictures() { return pictures_.get(); }

    NotificationCenter notifications;
    SystemRandom random;

private:
    // Each part: the owned one (when made) and the one handed out.
    std::unique_ptr<PlistSettingsSystem> settings_;
    SettingsSystem &settingsIn_;
    std::unique_ptr<RunLoop> runLoop_;
    RunLoop &runLoopIn_;
    std::unique_ptr<Clock> clock_;
    Clock &clockIn_;
    NoLocationService noLocation_;
    std::unique_ptr<QtLocationService> qtLocation_;
    LocationService &locationIn_;
    std::unique_ptr<HttpClient> http_;
    HttpClient &httpIn_;
    std::unique_ptr<QtPictures> pictures_;
    Pictures &picturesIn_;
    std::unique_ptr<QtUrlOpener> urlOpener_;
    std::unique_ptr<QtMailComposer> mail_;

public:
    Platform platform; // last: made of the parts above
};

} // namespace velmora
