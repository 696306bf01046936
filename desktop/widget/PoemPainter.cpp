#include "PoemPainter.h"

#include "widget/PoemPictures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <utility>

namespace velmora::PoemPainter {

namespace {

// Family → palette: pale sheets with dark ink, the wash in the season's or the weather's colour.
struct Row {
    std::string_view family;
    Palette palette;
};
const std::array<Row, 10> &palettes()
{
    static const std::array<Row, 10> table{{
        {"SunnySpringPoem", {QColor(0xf6f1e2), QColor(0xefe6cf), QColor(0x2e3f2a), QColor(0xe08a96)}}, // peach blossom
        {"RainySpringPoem", {QColor(0xe6ebe4), QColor(0xd6ded6), QColor(0x2f3d36), QColor(0x7fa592)}}, // wet willow
        {"SunnySummerPoem", {QColor(0xf7eed5), QColor(0xf1e0b8), QColor(0x3a2616), QColor(0x3f9a6c)}}, // lotus leaf
        {"RainySummerPoem", {QColor(0xdde6e4), QColor(0xc9d7d6), QColor(0x1e3535), QColor(0x3f7f86)}}, // storm over the lake
        {"SunnyAutumnPoem", {QColor(0xf4e6c8), QColor(0xeccf9e), QColor(0x47270f), QColor(0xc8642a)}}, // maple
        {"RainyAutumnPoem", {QColor(0xdedad0), QColor(0xcdc6b7), QColor(0x322d27), QColor(0x8c6a48)}}, // night rain
        {"SunnyWinterPoem", {QColor(0xf1f3f5), QColor(0xe3e8ee), QColor(0x1d2838), QColor(0xb4343a)}}, // plum in the cold
        {"SnowWinterPoem", {QColor(0xedf2f7), QColor(0xd9e3ee), QColor(0x203049), QColor(0x7c9cc4)}},  // snow light
        {"FoggyPoem", {QColor(0xe6e6e2), QColor(0xd6d6d1), QColor(0x44443f), QColor(0x9b9b93)}},       // mist
        {"SandPoem", {QColor(0xeedbb2), QColor(0xdcbd84), QColor(0x43301a), QColor(0xa86f2a)}},        // blown sand
    }};
    return table;
}

// The rows of a couplet line in its stored vertical form, one character each.
QStringList characters(const std::string &vertical)
{
    QStringList rows = QString::fromStdString(vertical).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &row : rows)
        row = row.trimmed();
    rows.removeAll(QString());
    return rows;
}

} // namespace

std::optional<Palette> paletteFor(std::string_view pictureName)
{
    if (!PoemPictures::coupletForPicture(pictureName))
        return std::nullopt;
    for (const auto &row : palettes())
        if (pictureName.starts_with(row.family))
            return row.palette;
    return std::nullopt;
}

QImage paint(std::string_view pictureName, QSize size, const QString &fontFamily)
{
    const auto couplet = PoemPictures::coupletForPicture(pictureName);
    const auto palette = paletteFor(pictureName);
    if (!couplet || !palette || size.isEmpty())
        return {};

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const qreal w = size.width();
    const qreal h = size.height();
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    QLinearGradient paper(0, 0, 0, h);
    paper.setColorAt(0, palette->paperTop);
    paper.setColorAt(1, palette->paperBottom);
    painter.fillRect(image.rect(), paper);

    // A soft wash of the family's colour rising from the foot of the sheet, like a distant range.
    QPainterPath hills;
    hills.moveTo(0, h);
    hills.lineTo(0, h * 0.80);
    hills.cubicTo(w * 0.22, h * 0.66, w * 0.38, h * 0.86, w * 0.58, h * 0.74);
    hills.cubicTo(w * 0.76, h * 0.63, w * 0.88, h * 0.78, w, h * 0.70);
    hills.lineTo(w, h);
    hills.closeSubpath();
    QLinearGradient wash(0, h * 0.62, 0, h);
    QColor washTop = palette->accent;
    washTop.setAlphaF(0.38f);
    QColor washFoot = palette->accent;
    washFoot.setAlphaF(0.08f);
    wash.setColorAt(0, washTop);
    wash.setColorAt(1, washFoot);
    painter.fillPath(hills, wash);

    // Two columns, read from the right: the first line, then the second a little lower, as couplets
    // hang on either side of a door seen from the reader's side.
    const QStringList first = characters(couplet->first);
    const QStringList second = characters(couplet->second);
    const qsizetype longest = std::max<qsizetype>({first.size(), second.size(), 1});
    const qreal margin = std::max<qreal>(3.0, h * 0.06);
    const qreal stagger = 0.35; // the second column starts this many characters lower
    const qreal cell = std::min((h - 2 * margin) / (static_cast<qreal>(longest) + stagger), (w - 2 * margin) / 2.6);
    QFont font(fontFamily);
    font.setPixelSize(std::max(1, static_cast<int>(cell * 0.88)));
    font.setWeight(QFont::DemiBold);
    font.setStyleStrategy(QFont::PreferAntialias);
    painter.setFont(font);
    painter.setPen(palette->ink);

    const qreal gap = cell * 0.45;
    const qreal rightColumn = w / 2 + gap / 2;
    const qreal leftColumn = w / 2 - gap / 2 - cell;
    const qreal columnHeight = cell * (static_cast<qreal>(longest) + stagger);
    const qreal top = (h - columnHeight) / 2;
    const auto column = [&](const QStringList &rows, qreal x, qreal y) {
        for (qsizetype i = 0; i < rows.size(); ++i)
            painter.drawText(QRectF(x, y + cell * static_cast<qreal>(i), cell, cell), Qt::AlignCenter, rows[i]);
    };
    column(first, rightColumn, top);
    column(second, leftColumn, top + cell * stagger);

    // A small red seal beside the foot of the second line, clear of the characters.
    const qreal seal = std::max<qreal>(4.0, cell * 0.5);
    const qreal secondFoot = top + cell * (static_cast<qreal>(second.size()) + stagger);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xb8, 0x2c, 0x25, 0xd8));
    painter.drawRoundedRect(QRectF(std::max<qreal>(1.0, leftColumn - seal - cell * 0.2), std::min(h - margin, secondFoot) - seal, seal, seal),
                            seal * 0.12, seal * 0.12);

    // A hairline frame keeps the sheet apart from the dark card.
    painter.setBrush(Qt::NoBrush);
    QColor frame = palette->ink;
    frame.setAlphaF(0.25f);
    painter.setPen(QPen(frame, 1.0));
    painter.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    return image;
}

} // namespace velmora::PoemPainter

namespace velmora {

PoemImageProvider::PoemImageProvider(QString fontFamily)
    : QQuickImageProvider(QQuickImageProvider::Image), fontFamily_(std::move(fontFamily))
{
}

QImage PoemImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QSize wanted = requestedSize;
    if (wanted.width() <= 0 && wanted.height() <= 0)
        wanted = defaultSize;
    else if (wanted.width() <= 0)
        wanted.setWidth(wanted.height() * defaultSize.width() / defaultSize.height());
    else if (wanted.height() <= 0)
        wanted.setHeight(wanted.width() * defaultSize.height() / defaultSize.width());
    // Bound the work a layout can ask for.
    wanted = wanted.boundedTo(QSize(2048, 2048));
    QImage image = PoemPainter::paint(id.toStdString(), wanted, fontFamily_);
    if (size)
        *size = image.size();
    return image;
}

} // namespace velmora
