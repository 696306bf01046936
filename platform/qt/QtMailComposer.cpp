#include "QtMailComposer.h"

#include "platform/Log.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace velmora {

namespace {

std::string encoded(const std::string &text, const QByteArray &keep = {})
{
    return QUrl::toPercentEncoding(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), keep).toStdString();
}

bool desktopOpen(const std::string &url)
{
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

// Asks the desktop which program takes mailto: links; without xdg-mime we cannot tell and let the
// desktop try.
bool desktopHasMailProgram()
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return true;
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
    if (!query.waitForFinished(2000)) {
        query.kill();
        query.waitForFinished(500);
        return true;
    }
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

QtMailComposer::QtMailComposer(RunLoop &runLoop, Opener open, Available available)
    : runLoop_(runLoop), open_(open ? std::move(open) : Opener(desktopOpen)),
      available_(available ? std::move(available) : Available(desktopHasMailProgram))
{
}

std::string QtMailComposer::mailtoURL(const MailMessage &message)
{
    std::string url = "mailto:";
    for (std::size_t i = 0; i < message.toRecipients.size(); ++i) {
        if (i > 0)
            url += ',';
        url += encoded(message.toRecipients[i], "@");
    }
    std::string query;
    if (!message.subject.empty())
        query += "subject=" + encoded(message.subject);
    if (!message.body.empty())
        query += std::string(query.empty() ? "" : "&") + "body=" + encoded(message.body);
    if (!query.empty())
        url += "?" + query;
    return url;
}

bool QtMailComposer::canSendMail() const
{
    return available_();
}

void QtMailComposer::present(const MailMessage &message, Completion finished)
{
    const bool opened = open_(mailtoURL(message));
    if (!opened)
        logLine("the desktop could not open a mail program");
    // The composer's contract: the result arrives later, on the main loop.
    runLoop_.post([finished = std::move(finished), opened] {
        if (finished)
            finished(opened ? handedOver : MailComposeResult::failed);
    });
}

} // namespace velmora
