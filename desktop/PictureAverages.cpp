// Writes the table of the pictures' average colours (QtPictures::averagesTable) that the build
// compiles in beside the pictures, so that the window reads each background's colour instead of
// drawing the background once more to average it.
// usage: velmora-picture-averages PICTURE_FOLDER OUTPUT
#include "platform/qt/QtPictures.h"

#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The same drawing as the window's, without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora-picture-averages PICTURE_FOLDER OUTPUT\n");
        return 2;
    }
    const QByteArray table = velmora::QtPictures(QString::fromLocal8Bit(argv[1])).averagesTable();
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (table.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(table) != table.size() || !out.commit()) {
        std::fprintf(stderr, "velmora-picture-averages: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
