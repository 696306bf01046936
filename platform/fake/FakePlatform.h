#pragma once
#include "FakeClock.h"
#include "FakeLocationService.h"
#include "FakeRandom.h"
#include "FakeRunLoop.h"
#include "MemorySettings.h"
#include "platform/Platform.h"

#include <filesystem>

namespace velmora::fake {

// Owns one fake of every platform interface; `platform` hands them out. Files go under `home`,
// which the test chooses (usually a fresh temporary folder).
struct FakePlatform {
    explicit FakePlatform(const std::filesystem::path &home = std::filesystem::temp_directory_path() / "velmora-fake")
        : platform{settings, notifications, runLoop, clock, random, location, Locations{home, home}}
    {
    }
    FakePlatform(const FakePlatform &) = delete;
    FakePlatform &operator=(const FakePlatform &) = delete;

    FakeClock clock;
    FakeRunLoop runLoop{clock};
    FakeRandom random;
    MemorySettingsSystem settings;
    NotificationCenter notifications;
    FakeLocationService location;
    Platform platform;
};

} // namespace velmora::fake
