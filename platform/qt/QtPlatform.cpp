#include "QtPlatform.h"

namespace velmora {

namespace {

// The part from outside when there is one; else the owned one, made by `make` and kept in `owned`.
template <typename Interface, typename Owned, typename Make>
Interface &pick(Interface *given, std::unique_ptr<Owned> &owned, Make make)
{
    if (given)
        return *given;
    owned = make();
    return *owned;
}

} // namespace

QtPlatform::QtPlatform(Options options)
    : settingsIn_(pick<SettingsSystem>(options.settings, settings_,
                                       [&] { return std::make_unique<PlistSettingsSystem>(options.locations.configRoot); })),
      runLoopIn_(pick<RunLoop>(options.runLoop, runLoop_, [] { return std::make_unique<QtRunLoop>(); })),
      clockIn_(pick<Clock>(options.clock, clock_,
                           [&]() -> std::unique_ptr<Clock> {
                               if (options.pinnedNow)
                                   return std::make_unique<FixedClock>(*options.pinnedNow);
                               return std::make_unique<SystemClock>();
                           })),
      locationIn_(options.position ? static_cast<LocationService &>(*(qtLocation_ = std::make_unique<QtLocationService>(
                                         settingsIn_.standard(), runLoopIn_, clockIn_, *options.position)))
                                   : noLocation_),
      httpIn_(pick<HttpClient>(options.http, http_, [&] { return std::make_unique<QtHttpClient>(options.httpOptions); })),
      picturesIn_(pick<Pictures>(options.pictures, pictures_, [] { return std::make_unique<QtPictures>(); })),
      platform{settingsIn_, notifications, runLoopIn_, clockIn_, random, locationIn_, httpIn_, picturesIn_,
               options.locations, std::move(options.service)}
{
    if (options.urlOpener) {
        urlOpener_ = std::make_unique<QtUrlOpener>();
        platform.urlOpener = urlOpener_.get();
    }
    if (options.mail) {
        mail_ = std::make_unique<QtMailComposer>(platform.runLoop);
        platform.mailComposer = mail_.get();
    }
}

QtPlatform::~QtPlatform() = default;

} // namespace velmora
