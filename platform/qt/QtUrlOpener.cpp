#include "QtUrlOpener.h"

#include "platform/Log.h"

#include <QDesktopServices>
#include <QUrl>

namespace velmora {

void QtUrlOpener::open(const std::string &url)
{
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    // A relative or broken address would be read as a local file name by the desktop's opener.
    if (!parsed.isValid() || parsed.scheme().isEmpty()) {
        logLine("cannot open an address that is not a whole URL");
        return;
    }
    if (!QDesktopServices::openUrl(parsed))
        logLine("the desktop found nothing to open " + parsed.scheme().toStdString() + " addresses with");
}

} // namespace velmora
