#pragma once
#include <QColor>
#include <QImage>
#include <QQuickImageProvider>
#include <QString>

#include <optional>
#include <string_view>

namespace velmora {

// The widget's poem pictures are drawn, not shipped: the couplet of a picture name written in two
// columns from right to left on a sheet whose colours follow the family's season and weather.
namespace PoemPainter {

struct Palette {
    QColor paperTop, paperBottom; // the sheet, washed from top to bottom
    QColor ink;                   // the characters
    QColor accent;                // the wash at the foot of the sheet
};

// The palette of a picture name's family ("SunnySpringPoem7" → spring sun); nothing for a name that
// is not a poem picture.
std::optional<Palette> paletteFor(std::string_view pictureName);

// The picture at `size` pixels; a null image for a name that is not a poem picture or an empty size.
QImage paint(std::string_view pictureName, QSize size, const QString &fontFamily);

} // namespace PoemPainter

// "image://poem/<name>" for the layouts; drawn when asked, at the size asked.
class PoemImageProvider final : public QQuickImageProvider {
public:
    explicit PoemImageProvider(QString fontFamily);
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    static constexpr QSize defaultSize{96, 120};

private:
    QString fontFamily_;
};

} // namespace velmora
