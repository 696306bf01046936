// What the build prepares from the pictures once, so that the window's start does not:
//   velmora-build-pictures averages PICTURE_FOLDER OUTPUT
//     the table of the pictures' average colours (QtPictures::averagesTable), read instead of
//     drawing each background once more to average it;
//   velmora-build-pictures icon PICTURE SIZE OUTPUT
//     the picture drawn as a SIZE×SIZE PNG: the window's icon, which Qt then reads with its own PNG
//     reader instead of loading the SVG icon plugin and parsing the drawing at every start.
#include "platform/qt/QtPictures.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

namespace {

bool save(const QString &file, const QByteArray &bytes)
{
    QSaveFile out(file);
    return !bytes.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    // The same drawing as the window's, without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString what = arguments.value(1);
    if (what == QLatin1String("averages") && arguments.size() == 4) {
        if (save(arguments[3], velmora::QtPictures(arguments[2]).averagesTable()))
            return 0;
    } else if (what == QLatin1String("icon") && arguments.size() == 5) {
        const QFileInfo picture(arguments[2]);
        bool sized = false;
        const int size = arguments[3].toInt(&sized);
        const QImage drawn = sized && size > 0
            ? velmora::QtPictures(picture.absolutePath()).image(picture.completeBaseName().toStdString(), QSize(size, size))
            : QImage();
        QSaveFile out(arguments[4]);
        if (!drawn.isNull() && out.open(QIODevice::WriteOnly) && drawn.save(&out, "PNG") && out.commit())
            return 0;
    } else {
        std::fprintf(stderr, "usage: velmora-build-pictures averages PICTURE_FOLDER OUTPUT\n"
                             "       velmora-build-pictures icon PICTURE SIZE OUTPUT\n");
        return 2;
    }
    std::fprintf(stderr, "velmora-build-pictures: cannot write %s\n", qPrintable(arguments.last()));
    return 1;
}
