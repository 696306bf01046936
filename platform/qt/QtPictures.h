#pragma once
#include "platform/ColorUtilities.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <map>
#include <optional>
#include <string>

namespace velmora {

// The application's pictures from Qt resources: "<name>.svg", "<name>.png" or the name as it stands
// ("Rain.png") under `root` (":/pictures" in the programs). A name without a file cannot be loaded,
// which the callers treat as "no picture", never as a failure.
class QtPictures final : public Pictures {
public:
    explicit QtPictures(QString root = QStringLiteral(":/pictures"));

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

    // Where the picture's file lies, for an image element ("qrc:/pictures/SunnyBG.svg"); empty when none.
    QUrl url(std::string_view name) const;
    // The picture drawn at `size` (pixels); a null image when it cannot be loaded.
    QImage image(std::string_view name, QSize size) const;
    // The picture at its own size (particle sprites); a null image when it cannot be loaded.
    QImage image(std::string_view name) const;

private:
    std::optional<QString> path(std::string_view name) const;

    QString root_;
    mutable std::map<std::string, std::optional<QString>, std::less<>> paths_;
    mutable std::map<std::string, std::optional<Color>, std::less<>> averages_;
    mutable bool builtAveragesRead_ = false;
};

} // namespace velmora
