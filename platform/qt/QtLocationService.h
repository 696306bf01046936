#pragma once
#include "platform/Clock.h"
#include "platform/LocationService.h"
#include "platform/RunLoop.h"
#include "platform/SettingsStore.h"
#include "platform/ui/Alert.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QGeoPositionInfoSource;

namespace velmora {

// The device's position on the desktop: a fixed position from the configuration
// (VELMORA_POSITION=lat,lon) when one is given, else the system's positioning service through
// QtPositioning (GeoClue) when the system offers one that can position, else none (location
// services "disabled").
//
// The permission is the application's own: asked through an in-app consent dialog and kept in the
// standard store under "LocationAuthorization" (the platform's numeric states). A refusal holds
// across runs; only a new request (the user turning the location on again) asks again.
class QtLocationService final : public QObject, public LocationService {
    Q_OBJECT

public:
    static constexpr std::string_view permissionKey = "LocationAuthorization";
    // A configured position is as exact as the user wrote it; a city needs no better.
    static constexpr double fixedAccuracy = 10.0;
    // A system fix without an accuracy still names a city: it counts as city-sized.
    static constexpr double unknownAccuracy = 3000.0;

    struct Options {
        std::optional<Coordinate> fixedPosition;
        bool useSystemSource = true; // off: only the fixed position (tests)
        // How GeoClue names the application to the user when it asks for the position.
        std::string desktopId = "com.tallowmere.Velmora";
    };

    QtLocationService(SettingsStore &store, RunLoop &runLoop, const Clock &clock, Options options, QObject *parent = nullptr);
    ~QtLocationService() override;

    // "30.27,120.15" (degrees, latitude first, spaces allowed); none when malformed or out of range.
    static std::optional<Coordinate> parsePosition(std::string_view text);

    // Shows the consent question; until it is set the permission cannot be asked.
    void setConsentPresenter(std::function<void(const Alert &)> present) { present_ = std::move(present); }
    static Alert consentAlert(std::function<void()> allow, std::function<void()> refuse);

    AuthorizationStatus authorizationStatus() const override;
    bool locationServicesEnabled() const override;
    void requestWhenInUseAuthorization() override;
    void setDesiredAccuracy(double metres) override;
    void startUpdatingLocation() override;
    void stopUpdatingLocation() override;

    bool updating() const { return updating_; }
    bool usesSystemSource() const { return const_cast<QtLocationService *>(this)->source() != nullptr; }

private:
    QGeoPositionInfoSource *source();
    void answer(AuthorizationStatus status);
    void deliverFixedPosition();

    SettingsStore &store_;
    RunLoop &runLoop_;
    const Clock &clock_;
    std::optional<Coordinate> fixed_;
    QGeoPositionInfoSource *source_ = nullptr;
    bool systemSourceWanted_; // and not made yet
    std::function<void(const Alert &)> present_;
    std::string desktopId_;
    bool asking_ = false;
    mutable bool probing_ = false; // a source's complaint while asked what it can do is no failure of a locate
    bool updating_ = false;
    unsigned generation_ = 0; // a stop ends the fixes a start had posted
};

} // namespace velmora
