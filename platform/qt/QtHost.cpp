#include "QtHost.h"

#include "platform/Log.h"

namespace velmora {

namespace {

QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QtHost::QtHost(Size screenSize, ShownPage isShownPage, QObject *parent)
    : QObject(parent), screenSize_(screenSize), isShownPage_(std::move(isShownPage))
{
}

void QtHost::present(const Alert &alert)
{
    alerts_.push_back(alert);
    if (alerts_.size() == 1)
        Q_EMIT alertChanged();
}

void QtHost::performSegue(ViewController &from, const std::string &identifier)
{
    if (segueHandler_ && segueHandler_(from, identifier))
        return;
    logLine("no screen for the transition " + identifier);
    Q_EMIT segueRequested(fromStd(identifier));
}

bool QtHost::isTopViewInWindow(const ViewController &controller) const
{
    return alerts_.empty() && isShownPage_ && isShownPage_(controller);
}

void QtHost::dismiss(bool animated)
{
    Q_EMIT dismissRequested(animated);
}

QString QtHost::alertTitle() const
{
    return alerts_.empty() ? QString() : fromStd(alerts_.front().title);
}

QString QtHost::alertMessage() const
{
    return alerts_.empty() ? QString() : fromStd(alerts_.front().message);
}

QStringList QtHost::alertButtons() const
{
    QStringList titles;
    if (!alerts_.empty())
        for (const auto &action : alerts_.front().actions)
            titles << fromStd(action.title);
    // An alert without buttons could never be closed.
    if (!alerts_.empty() && titles.isEmpty())
        titles << QStringLiteral("确认");
    return titles;
}

void QtHost::alertButtonTapped(int index)
{
    if (alerts_.empty())
        return;
    Alert shown = std::move(alerts_.front());
    alerts_.pop_front();
    Q_EMIT alertChanged();
    if (index >= 0 && static_cast<std::size_t>(index) < shown.actions.size() && shown.actions[static_cast<std::size_t>(index)].handler)
        shown.actions[static_cast<std::size_t>(index)].handler();
}

} // namespace velmora
