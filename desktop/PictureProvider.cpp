#include "PictureProvider.h"

namespace velmora {

PictureProvider::PictureProvider(const QtPictures &pictures)
    : QQuickImageProvider(QQuickImageProvider::Image), pictures_(pictures)
{
}

QImage PictureProvider::requestImage(const QString &name, QSize *size, const QSize &requestedSize)
{
    const std::string key = name.toStdString();
    const QSize natural = pictures_.naturalSize(key);
    if (size)
        *size = natural;
    const QSize drawn = QtPictures::fitting(natural, requestedSize);
    // A picture kept at its own size (a sprite, an icon asked without a size) is read as it is.
    return drawn == natural ? pictures_.image(key) : pictures_.image(key, drawn);
}

} // namespace velmora
