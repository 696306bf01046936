#pragma once
#include "Clock.h"
#include "ColorUtilities.h"
#include "Http.h"
#include "LocationService.h"
#include "Locations.h"
#include "MailComposer.h"
#include "NotificationCenter.h"
#include "Random.h"
#include "ReverseGeocoder.h"
#include "RunLoop.h"
#include "ServiceEndpoints.h"
#include "SettingsStore.h"
#include "UrlOpener.h"

namespace velmora {

// Everything the logic asks of the outside world, handed to controllers by whoever starts them:
// the real programs fill it with platform/qt and the file stores, tests with platform/fake.
struct Platform {
    SettingsSystem &settings;
    NotificationCenter &notifications;
    RunLoop &runLoop;
    Clock &clock;
    RandomSource &random;
    LocationService &location;
    HttpClient &http;
    Pictures &pictures;
    Locations locations;
    ServiceEndpoints service{};
    UrlOpener *urlOpener = nullptr; // none where nothing can open a URL (a bare terminal)
    MailComposer *mailComposer = nullptr; // none where no mail can be written: as if no account were set up
    ReverseGeocoder *geocoder = nullptr; // none where positions cannot be named: every locate fails
};

} // namespace velmora
