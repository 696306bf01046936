#include "QtPictures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <algorithm>

namespace velmora {

namespace {

// Large enough that a thin detail of a background still counts, small enough to take a few
// milliseconds per picture.
constexpr QSize averagingSize{90, 160};

// Reads `file` in the format its name says (PNG is Qt's own): a reader left to detect the format
// loads every image plugin (and libjpeg with them) to ask each whether it reads the file.
void readWithoutProbing(QImageReader &reader, const QString &file)
{
    reader.setFileName(file);
    reader.setFormat(QFileInfo(file).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
}

// A kept drawing's file: this header, then the pixels, rows packed (RGB32 when opaque, else ARGB32
// premultiplied).
struct KeptHeader {
    char magic[8];
    quint32 naturalWidth, naturalHeight, width, height;
    quint32 opaque; // 1: every pixel opaque (kept as RGB32), 0: ARGB32 premultiplied
    char fingerprint[20];
};
constexpr char keptMagic[8] = {'V', 'L', 'M', 'D', 'R', 'A', 'W', '2'};
constexpr QImage::Format keptFormat = QImage::Format_ARGB32_Premultiplied;
// Larger sides are not a drawing of ours: a header that says so is damaged.
constexpr quint32 largestKeptSide = 16384;

// A drawing with no transparent pixel is handed out as RGB32 (the same bytes, the alpha byte
// 0xff): Qt Quick then draws it without blending, in its opaque pass, which a software OpenGL
// (every machine without a GPU) fills at a fraction of the cost of a blended full-window picture.
void markIfOpaque(QImage &drawn)
{
    for (int y = 0; y < drawn.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
        for (int x = 0; x < drawn.width(); ++x)
            if (qAlpha(line[x]) != 0xff)
                return;
    }
    drawn.reinterpretAsFormat(QImage::Format_RGB32);
}

} // namespace

QtPictures::QtPictures(QString root) : root_(std::move(root)) {}

void QtPictures::keepDrawingsIn(QString folder)
{
    const std::lock_guard lock(mutex_);
    keptFolder_ = std::move(folder);
    kept_.clear();
}

QByteArray QtPictures::fingerprint(const QString &file) const
{
    // The picture's bytes and the Qt that draws them: another version may draw them otherwise.
    auto found = fingerprints_.find(file);
    if (found == fingerprints_.end()) {
        QFile source(file);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        hash.addData(qVersion());
        if (source.open(QIODevice::ReadOnly))
            hash.addData(&source);
        found = fingerprints_.emplace(file, hash.result()).first;
    }
    return found->second;
}

QString QtPictures::keptPath(std::string_view name) const
{
    return keptFolder_ + QLatin1Char('/') + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
        + QStringLiteral(".pixels");
}

std::optional<QtPictures::Kept> QtPictures::kept(std::string_view name, const QString &file) const
{
    if (keptFolder_.isEmpty())
        return std::nullopt;
    if (auto found = kept_.find(name); found != kept_.end())
        return found->second;
    std::optional<Kept> result;
    const QString keptFile = keptPath(name);
    QFile in(keptFile);
    KeptHeader header{};
    if (in.open(QIODevice::ReadOnly) && in.read(reinterpret_cast<char *>(&header), sizeof header) == sizeof header
        && std::equal(std::begin(keptMagic), std::end(keptMagic), header.magic)
        && QByteArray(header.fingerprint, sizeof header.fingerprint) == fingerprint(file) && header.width > 0
        && header.height > 0 && header.width <= largestKeptSide && header.height <= largestKeptSide
        && header.naturalWidth > 0 && header.naturalHeight > 0 && header.naturalWidth <= largestKeptSide
        && header.naturalHeight <= largestKeptSide && header.opaque <= 1
        && in.size() == qint64(sizeof header) + qint64(header.width) * header.height * 4)
        result = Kept{QSize(int(header.naturalWidth), int(header.naturalHeight)), QSize(int(header.width), int(header.height)),
                      header.opaque == 1, keptFile};
    kept_.emplace(std::string(name), result);
    return result;
}

QImage QtPictures::readKept(const Kept &kept) const
{
    QFile in(kept.file);
    QImage pixels(kept.drawn, kept.opaque ? QImage::Format_RGB32 : keptFormat);
    const qint64 row = qint64(kept.drawn.width()) * 4;
    if (pixels.isNull() || !in.open(QIODevice::ReadOnly) || !in.seek(sizeof(KeptHeader)))
        return {};
    for (int y = 0; y < pixels.height(); ++y)
        if (in.read(reinterpret_cast<char *>(pixels.scanLine(y)), row) != row)
            return {};
    return pixels;
}

void QtPictures::keep(std::string_view name, const QString &file, QSize natural, const QImage &drawn) const
{
    const bool opaque = drawn.format() == QImage::Format_RGB32;
    if (keptFolder_.isEmpty() || drawn.isNull() || (drawn.format() != keptFormat && !opaque) || natural.isEmpty())
        return;
    KeptHeader header{};
    std::copy(std::begin(keptMagic), std::end(keptMagic), header.magic);
    header.naturalWidth = quint32(natural.width());
    header.naturalHeight = quint32(natural.height());
    header.width = quint32(drawn.width());
    header.height = quint32(drawn.height());
    header.opaque = opaque ? 1 : 0;
    const QByteArray print = fingerprint(file);
    std::copy(print.begin(), print.end(), header.fingerprint);
    const QString keptFile = keptPath(name);
    // Written whole and renamed into place: another run reads an old drawing or the new one.
    QSaveFile out(keptFile);
    if (!QDir().mkpath(keptFolder_) || !out.open(QIODevice::WriteOnly))
        return;
    bool written = out.write(reinterpret_cast<const char *>(&header), sizeof header) == sizeof header;
    const qint64 row = qint64(drawn.width()) * 4;
    for (int y = 0; written && y < drawn.height(); ++y)
        written = out.write(reinterpret_cast<const char *>(drawn.constScanLine(y)), row) == row;
    if (written && out.commit())
        kept_[std::string(name)] = Kept{natural, drawn.size(), opaque, keptFile};
}

QtPictures::~QtPictures() = default;

std::optional<QString> QtPictures::path(std::string_view name) const
{
    if (name.empty())
        return std::nullopt;
    const std::lock_guard lock(mutex_);
    if (auto found = paths_.find(name); found != paths_.end())
        return found->second;
    const QString base = root_ + QLatin1Char('/') + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    std::optional<QString> result;
    for (const QString &candidate : {base + QStringLiteral(".svg"), base + QStringLiteral(".png"), base}) {
        // A name must not climb out of the picture folder.
        if (candidate.contains(QStringLiteral("..")) || !QFile::exists(candidate))
            continue;
        result = candidate;
        break;
    }
    paths_.emplace(std::string(name), result);
    return result;
}

bool QtPictures::hasPicture(std::string_view name) const
{
    return path(name).has_value();
}

QUrl QtPictures::url(std::string_view name) const
{
    const auto file = path(name);
    if (!file)
        return {};
    if (!provider_.isEmpty()) {
        QUrl served;
        served.setScheme(QStringLiteral("image"));
        served.setHost(provider_);
        served.setPath(QLatin1Char('/') + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        return served;
    }
    if (file->startsWith(QLatin1Char(':')))
        return QUrl(QStringLiteral("qrc") + *file);
    return QUrl::fromLocalFile(*file);
}

std::shared_ptr<QSvgRenderer> QtPictures::drawing(const QString &file) const
{
    const std::lock_guard lock(mutex_);
    auto found = drawings_.find(file);
    if (found == drawings_.end()) {
        auto parsed = std::make_shared<QSvgRenderer>(file);
        found = drawings_.emplace(file, parsed->isValid() ? std::move(parsed) : nullptr).first;
    }
    return found->second;
}

QImage QtPictures::image(std::string_view name, QSize size) const
{
    const auto file = path(name);
    if (!file || size.isEmpty())
        return {};
    if (file->endsWith(QStringLiteral(".svg"))) {
        const std::lock_guard lock(mutex_); // one drawing is not drawn by two threads at once
        if (const auto found = kept(name, *file); found && found->drawn == size)
            if (QImage pixels = readKept(*found); !pixels.isNull())
                return pixels;
        const auto renderer = drawing(*file);
        if (!renderer)
            return {};
        QImage out(size, keptFormat);
        out.fill(Qt::transparent);
        {
            QPainter painter(&out);
            renderer->render(&painter);
        }
        markIfOpaque(out);
        keep(name, *file, renderer->defaultSize(), out);
        return out;
    }
    QImageReader reader;
    readWithoutProbing(reader, *file);
    reader.setScaledSize(size);
    return reader.read();
}

QImage QtPictures::image(std::string_view name) const
{
    const auto file = path(name);
    if (!file)
        return {};
    if (file->endsWith(QStringLiteral(".svg")))
        return image(name, naturalSize(name));
    QImageReader reader;
    readWithoutProbing(reader, *file);
    return reader.read();
}

QSize QtPictures::naturalSize(std::string_view name) const
{
    const auto file = path(name);
    if (!file)
        return {};
    if (file->endsWith(QStringLiteral(".svg"))) {
        const std::lock_guard lock(mutex_);
        if (const auto found = kept(name, *file))
            return found->natural;
        const auto renderer = drawing(*file);
        return renderer ? renderer->defaultSize() : QSize();
    }
    QImageReader reader;
    readWithoutProbing(reader, *file);
    return reader.size();
}

QSize QtPictures::fitting(QSize natural, QSize requested)
{
    if (natural.isEmpty())
        return {};
    const double wide = requested.width() > 0 ? double(requested.width()) / natural.width() : 0.0;
    const double high = requested.height() > 0 ? double(requested.height()) / natural.height() : 0.0;
    const double scale = std::max(wide, high);
    if (scale <= 0.0)
        return natural;
    return {qRound(natural.width() * scale), qRound(natural.height() * scale)};
}

std::optional<Color> QtPictures::colorWithAverageColorFromImage(std::string_view name) const
{
    const std::lock_guard lock(mutex_);
    if (!builtAveragesRead_) {
        builtAveragesRead_ = true;
        QFile table(root_ + QLatin1Char('/') + QLatin1String(averagesFile));
        if (table.open(QIODevice::ReadOnly))
            for (const QByteArray &line : table.readAll().split('\n')) {
                const QList<QByteArray> fields = line.split('\t');
                const QList<QByteArray> rgb = fields.size() == 2 ? fields[1].split(' ') : QList<QByteArray>();
                bool ok = rgb.size() == 3;
                Color color{0, 0, 0, 1};
                for (int i = 0; ok && i < 3; ++i)
                    (i == 0 ? color.red : i == 1 ? color.green : color.blue) = rgb[i].toDouble(&ok);
                if (ok)
                    averages_.emplace(fields[0].toStdString(), color);
            }
    }
    if (auto found = averages_.find(name); found != averages_.end())
        return found->second;
    std::optional<Color> result;
    const QImage picture = image(name, averagingSize).convertToFormat(QImage::Format_ARGB32);
    if (!picture.isNull()) {
        double red = 0, green = 0, blue = 0, weight = 0;
        for (int y = 0; y < picture.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                const double a = qAlpha(line[x]) / 255.0;
                red += qRed(line[x]) / 255.0 * a;
                green += qGreen(line[x]) / 255.0 * a;
                blue += qBlue(line[x]) / 255.0 * a;
                weight += a;
            }
        }
        // A wholly transparent picture has no colour to speak of.
        if (weight > 0)
            result = Color{red / weight, green / weight, blue / weight, 1};
    }
    averages_.emplace(std::string(name), result);
    return result;
}

QByteArray QtPictures::averagesTable() const
{
    QStringList names;
    for (const QString &file : QDir(root_).entryList({QStringLiteral("*.svg"), QStringLiteral("*.png")}, QDir::Files))
        names << QFileInfo(file).completeBaseName();
    names.sort();
    names.removeDuplicates();
    QByteArray table;
    for (const QString &name : names) {
        const std::string key = name.toStdString();
        // A picture of no colour (wholly clear) has no line: the window finds none, as it would.
        if (const auto color = colorWithAverageColorFromImage(key))
            table += name.toUtf8() + '\t' + QByteArray::number(color->red, 'g', 17) + ' '
                + QByteArray::number(color->green, 'g', 17) + ' ' + QByteArray::number(color->blue, 'g', 17) + '\n';
    }
    return table;
}

} // namespace velmora
