#include "QtLocationService.h"

#include "platform/Log.h"

#include <QGeoPositionInfoSource>

#include <charconv>
#include <cmath>
#include <string>

namespace velmora {

namespace {

std::optional<double> parseNumber(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    if (text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<AuthorizationStatus> statusFromStored(std::int64_t value)
{
    switch (value) {
    case 0:
        return AuthorizationStatus::notDetermined;
    case 1:
        return AuthorizationStatus::restricted;
    case 2:
        return AuthorizationStatus::denied;
    case 3:
        return AuthorizationStatus::authorizedAlways;
    case 4:
        return AuthorizationStatus::authorizedWhenInUse;
    default:
        return std::nullopt;
    }
}

int errorCode(QGeoPositionInfoSource::Error error)
{
    switch (error) {
    case QGeoPositionInfoSource::AccessError:
        return locationError::denied;
    case QGeoPositionInfoSource::UpdateTimeoutError:
        return locationError::locationUnknown; // no fix yet; the source keeps trying
    case QGeoPositionInfoSource::ClosedError:
    case QGeoPositionInfoSource::UnknownSourceError:
    case QGeoPositionInfoSource::NoError:
        break;
    }
    return locationError::network;
}

} // namespace

QtLocationService::QtLocationService(SettingsStore &store, RunLoop &runLoop, const Clock &clock, Options options,
                                     QObject *parent)
    : QObject(parent), store_(store), runLoop_(runLoop), clock_(clock), fixed_(options.fixedPosition),
      systemSourceWanted_(!fixed_ && options.useSystemSource), desktopId_(std::move(options.desktopId))
{
}

QGeoPositionInfoSource *QtLocationService::source()
{
    // Made when first needed: loading the positioning plugin (and its system bus connection) is
    // work a window whose user never allowed locating should not do while it starts.
    if (!systemSourceWanted_)
        return source_;
    systemSourceWanted_ = false;
    QVariantMap parameters;
    if (!desktopId_.empty())
        parameters.insert(QStringLiteral("desktopId"), QString::fromStdString(desktopId_));
    source_ = QGeoPositionInfoSource::createDefaultSource(parameters, this);
    if (!source_)
        return nullptr;
    connect(source_, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
        if (!updating_ || !info.isValid())
            return;
        const double accuracy = info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
            ? info.attribute(QGeoPositionInfo::HorizontalAccuracy)
            : unknownAccuracy;
        const Date timestamp = info.timestamp().isValid()
            ? Date(std::chrono::milliseconds(info.timestamp().toMSecsSinceEpoch()))
            : clock_.now();
        const QGeoCoordinate where = info.coordinate();
        locationsUpdated.emit({Position{{where.latitude(), where.longitude()}, accuracy, timestamp}});
    });
    connect(source_, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        if (error == QGeoPositionInfoSource::NoError || !updating_ || probing_)
            return;
        logLine("the system's positioning failed (" + std::to_string(static_cast<int>(error)) + ")");
        failed.emit(errorCode(error));
    });
    return source_;
}

QtLocationService::~QtLocationService() = default;

std::optional<Coordinate> QtLocationService::parsePosition(std::string_view text)
{
    const auto comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    const auto latitude = parseNumber(text.substr(0, comma));
    const auto longitude = parseNumber(text.substr(comma + 1));
    if (!latitude || !longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180)
        return std::nullopt;
    return Coordinate{*latitude, *longitude};
}

Alert QtLocationService::consentAlert(std::function<void()> allow, std::function<void()> refuse)
{
    return Alert{"允许“澄岚”使用您的位置？",
                 "澄岚在本机把您的位置换算成所在的城市，并把该城市放在城市列表的最前面。",
                 {Alert::Action{"不允许", Alert::Action::Style::cancel, std::move(refuse)},
                  Alert::Action{"允许", Alert::Action::Style::defaultStyle, std::move(allow)}}};
}

AuthorizationStatus QtLocationService::authorizationStatus() const
{
    const auto stored = store_.storedValue(permissionKey);
    const auto *value = stored ? std::get_if<std::int64_t>(&*stored) : nullptr;
    // A value we never write is no answer of the user's: ask again.
    const auto status = value ? statusFromStored(*value) : std::nullopt;
    return status.value_or(AuthorizationStatus::notDetermined);
}

bool QtLocationService::locationServicesEnabled() const
{
    if (fixed_)
        return true;
    QGeoPositionInfoSource *system = const_cast<QtLocationService *>(this)->source();
    if (!system)
        return false;
    // The GeoClue plugin loads whether or not GeoClue runs; what it can do tells. Without GeoClue on
    // the system bus (or with every GeoClue source off) it can do nothing.
    probing_ = true;
    const bool canPosition = system->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
    probing_ = false;
    return canPosition;
}

void QtLocationService::requestWhenInUseAuthorization()
{
    // A refusal is asked again when the user turns the location on again: the desktop has no
    // system setting to send them to. One question on screen is enough.
    if (authorizationStatus() == AuthorizationStatus::authorizedWhenInUse || asking_)
        return;
    if (!present_) {
        logLine("no dialog to ask for the location permission");
        return;
    }
    asking_ = true;
    present_(consentAlert([this] { answer(AuthorizationStatus::authorizedWhenInUse); },
                          [this] { answer(AuthorizationStatus::denied); }));
}

void QtLocationService::answer(AuthorizationStatus status)
{
    asking_ = false;
    store_.setValue(permissionKey, static_cast<std::int64_t>(status));
    if (!store_.synchronize())
        logLine("could not save the location permission");
    authorizationChanged.emit(status);
}

void QtLocationService::setDesiredAccuracy(double metres)
{
    // A city's accuracy needs no satellites.
    if (QGeoPositionInfoSource *system = source())
        system->setPreferredPositioningMethods(metres >= 1000 ? QGeoPositionInfoSource::NonSatellitePositioningMethods
                                                                 : QGeoPositionInfoSource::AllPositioningMethods);
}

void QtLocationService::startUpdatingLocation()
{
    updating_ = true;
    ++generation_;
    if (fixed_) {
        // Like a real service: the fix arrives later, never inside the call.
        runLoop_.post([this, generation = generation_] {
            if (updating_ && generation == generation_)
                deliverFixedPosition();
        });
        return;
    }
    if (QGeoPositionInfoSource *system = source())
        system->startUpdates();
}

void QtLocationService::deliverFixedPosition()
{
    locationsUpdated.emit({Position{*fixed_, fixedAccuracy, clock_.now()}});
}

void QtLocationService::stopUpdatingLocation()
{
    updating_ = false;
    ++generation_;
    if (source_)
        source_->stopUpdates();
}

} // namespace velmora
