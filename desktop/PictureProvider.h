#pragma once
#include "platform/qt/QtPictures.h"

#include <QQuickImageProvider>

namespace velmora {

// The application's pictures for the layouts' image elements ("image://pictures/SunnyBG"): drawn
// by QtPictures from its once-parsed drawings at the size the element asks for, as Qt Quick's own
// loading would draw them (QtPictures::fitting). Qt's way through the image plugins would load every
// plugin to list the formats and parse each SVG anew for every size.
class PictureProvider final : public QQuickImageProvider {
public:
    static constexpr const char *id = "pictures";

    explicit PictureProvider(const QtPictures &pictures);

    QImage requestImage(const QString &name, QSize *size, const QSize &requestedSize) override;

private:
    const QtPictures &pictures_;
};

} // namespace velmora
