#pragma once
// The one Qt application of the integration test program, a bounded way to run its event loop, and
// the real platform its pages run on.
#include "platform/BuiltInPictures.h"
#include "platform/qt/QtPlatform.h"
#include "tests/support/SpinUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <filesystem>
#include <functional>

namespace velmora::test {

// One per process, whichever test file asks first.
inline QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "integration_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The real platform on files in `home`, asking `service`; requests time out after `timeout`. The
// pictures are the built-in table: no GUI here.
struct RealPlatform {
    RealPlatform(const std::filesystem::path &home, ServiceEndpoints service, std::chrono::milliseconds timeout)
        : qt(parts(home, std::move(service), timeout, pictures))
    {
    }

    static QtPlatform::Options parts(const std::filesystem::path &home, ServiceEndpoints service,
                                     std::chrono::milliseconds timeout, Pictures &pictures)
    {
        QtPlatform::Options parts;
        parts.locations = Locations{home, home};
        parts.service = std::move(service);
        parts.httpOptions = QtHttpClient::Options{timeout, QtHttpClient::Options{}.maxBodyBytes};
        parts.pictures = &pictures;
        parts.urlOpener = false;
        return parts;
    }

    BuiltInPictures pictures;
    QtPlatform qt;
};

} // namespace velmora::test
