#pragma once
#include "platform/ColorUtilities.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QSvgRenderer;

namespace velmora {

// The application's pictures from Qt resources: "<name>.svg", "<name>.png" or the name as it stands
// ("Rain.png") under `root` (":/pictures" in the programs). A name without a file cannot be loaded,
// which the callers treat as "no picture", never as a failure.
class QtPictures final : public Pictures {
public:
    explicit QtPictures(QString root = QStringLiteral(":/pictures"));
    ~QtPictures() override;

    bool hasPicture(std::string_view name) const override;
    // Every pixel of the picture drawn at a fixed size, weighted by its own alpha; computed once per
    // name and kept, so the same picture always gives exactly the same colour. The build computes
    // them for the compiled-in pictures (`averagesFile` under the root, written by
    // `averagesTable`): the window then reads them instead of drawing each background once more.
    std::optional<Color> colorWithAverageColorFromImage(std::string_view name) const override;

    // The table of average colours of every picture under the root, one "name<TAB>red green blue"
    // line each, in the order of the names.
    QByteArray averagesTable() const;
    static constexpr const char *averagesFile = "averages.tsv";

    // What an image element shows for the picture: where its file lies ("qrc:/pictures/SunnyBG.svg"),
    // or "image://<provider>/SunnyBG" once `serveThrough` named a provider; empty when there is none.
    QUrl url(std::string_view name) const;
    // From now on `url` names the picture through the image provider `provider` of the layouts'
    // engine, which draws it with `fitting` (desktop/PictureProvider): no image plugin is loaded and
    // each picture is parsed once. Set it before the elements that show pictures are made.
    void serveThrough(QString provider) { provider_ = std::move(provider); }

    // From now on the SVG pictures drawn are kept in `folder` (a folder of the user's cache), one file
    // per picture with the pixels of its latest size: a later run that asks the same picture at the
    // same size reads the pixels back instead of parsing and drawing it again. A kept file answers
    // only for the same picture bytes drawn by the same Qt; a damaged one is drawn again and replaced.
    // Nothing is kept where the folder cannot be written.
    void keepDrawingsIn(QString folder);

    // The picture drawn at `size` (pixels), stretched to it; a null image when it cannot be loaded.
    // A drawing is parsed once per picture and kept: later sizes are drawn from it. One without a
    // transparent pixel comes as RGB32, the others as ARGB32 premultiplied.
    QImage image(std::string_view name, QSize size) const;
    // The picture at its own size (particle sprites); a null image when it cannot be loaded.
    QImage image(std::string_view name) const;
    // The picture's own size in pixels; an empty size when it cannot be loaded.
    QSize naturalSize(std::string_view name) const;
    // The size an image element asking for `requested` draws a picture of `natural` size at, as Qt
    // Quick's own image loading does for a picture that keeps its proportions (Image.PreserveAspectFit
    // and PreserveAspectCrop): scaled until it covers the asked box, the item then fits or crops it.
    // A side asked as 0 or less follows the other; nothing asked keeps the natural size.
    static QSize fitting(QSize natural, QSize requested);

private:
    std::optional<QString> path(std::string_view name) const;
    // The parsed drawing of an SVG picture, parsed at its first use; null when it is none or invalid.
    std::shared_ptr<QSvgRenderer> drawing(const QString &file) const;

    // A drawing kept on disk: the picture's own size, the size it was drawn at, where its file lies.
    struct Kept {
        QSize natural, drawn;
        bool opaque = false;
        QString file;
    };
    // The kept drawing of the SVG picture `file` (name `name`), when one of these very bytes is kept.
    std::optional<Kept> kept(std::string_view name, const QString &file) const;
    QImage readKept(const Kept &kept) const;
    void keep(std::string_view name, const QString &file, QSize natural, const QImage &drawn) const;
    QByteArray fingerprint(const QString &file) const;
    QString keptPath(std::string_view name) const;

    QString root_;
    QString provider_;
    // Image providers may be asked from Qt Quick's loading thread: the caches below are shared.
    mutable std::recursive_mutex mutex_;
    mutable std::map<std::string, std::optional<QString>, std::less<>> paths_;
    mutable std::map<QString, std::shared_ptr<QSvgRenderer>> drawings_;
    mutable std::map<std::string, std::optional<Color>, std::less<>> averages_;
    mutable bool builtAveragesRead_ = false;
    QString keptFolder_;
    mutable std::map<QString, QByteArray> fingerprints_;
    mutable std::map<std::string, std::optional<Kept>, std::less<>> kept_;
};

} // namespace velmora
