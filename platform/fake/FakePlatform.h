#pragma once
#include "FakeClock.h"
#include "FakeHttp.h"
#include "FakeLocationService.h"
#include "FakeMailComposer.h"
#include "FakePictures.h"
#include "FakeRandom.h"
#include "FakeReverseGeocoder.h"
#include "FakeRunLoop.h"
#include "FakeUrlOpener.h"
#include "MemorySettings.h"
#include "platform/Platform.h"

#include <filesystem>

namespace velmora::fake {

// Owns one fake of every platform interface; `platform` hands them out. Files go under `home`,
// which the test chooses (usually a fresh temporary folder).
struct FakePlatform {
    explicit FakePlatform(const std::filesystem::path &home = std::filesystem::temp_directory_path() / "velmora-fake")
        : platform{settings, notifications, runLoop, clock, random, location, http, pictures, Locations{home, home}, testService()}
    {
        platform.urlOpener = &urlOpener;
        platform.mailComposer = &mailComposer;
        platform.geocoder = &geocoder;
    }
    FakePlatform(const FakePlatform &) = delete;
    FakePlatform &operator=(const FakePlatform &) = delete;

    FakeClock clock;
    FakeRunLoop runLoop{clock};
    FakeRandom random;
    MemorySettingsSystem settings;
    NotificationCenter notifications;
    FakeLocationService location;
    FakeHttp http{runLoop};
    FakePictures pictures;
    FakeUrlOpener urlOpener;
    FakeMailComposer mailComposer;
    FakeReverseGeocoder geocoder;
    Platform platform;

    // Hosts of their own, so a test sees that requests use the configured addresses; the keys are the
    // built-in ones.
    static ServiceEndpoints testService()
    {
        return {"https://primary.test/x3/weather", "3f9c2a7d5e1b4c8a9d0e6f2b7a4c1d95",
                "http://backup.test/heweather/pro/weather", "b6e1d4a8c2f7095e3d1a6b4c8f2e7d03"};
    }
};

} // namespace velmora::fake
