#include "QtElement.h"

#include "QtPictures.h"

#include "platform/BuiltInPictures.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableView.h"

#include <QElapsedTimer>

namespace velmora {

qint64 elementClockMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

namespace {

QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const char *transitionName(Transition::Kind kind)
{
    switch (kind) {
    case Transition::Kind::flipFromBottom:
        return "flipFromBottom";
    case Transition::Kind::flipFromTop:
        return "flipFromTop";
    case Transition::Kind::crossDissolve:
        break;
    }
    return "crossDissolve";
}

} // namespace

QColor toQColor(const Color &color)
{
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

QtElement::QtElement(QString name, View &view, const QtPictures *pictures, QObject *parent)
    : QObject(parent), kind_(QString::fromLatin1(view.kind())), name_(std::move(name)), pictures_(pictures)
{
    copy(view);
    opacity_ = view.alpha();
    // The lambdas run only while `view` emits, so it is alive whenever they touch it; the tokens end
    // the connections when this wrapper goes first.
    connections_.push_back(view.changed.connect([this, &view] {
        copy(view);
        Q_EMIT changed();
        if (view.alpha() != opacity_) {
            opacity_ = view.alpha();
            fadeEnd_ = 0; // set outright: no fade is under way any more
            Q_EMIT opacitySet();
        }
    }));
    connections_.push_back(view.faded.connect([this](const Fade &fade) {
        // The alpha the fade ends on is the element's value from now on; the layout animates to it.
        fadeFrom_ = opacity_;
        fadeTo_ = fade.to;
        fadeStart_ = elementClockMs() + static_cast<qint64>(fade.delay * 1000);
        fadeEnd_ = fadeStart_ + static_cast<qint64>(fade.duration * 1000);
        opacity_ = fade.to;
        fadesEndAt_ = std::max(fadesEndAt_, fadeEnd_);
        Q_EMIT faded(fade.to, fade.duration, fade.delay);
    }));
    connections_.push_back(view.transitioned.connect([this](const Transition &transition) {
        Q_EMIT transitioned(QString::fromLatin1(transitionName(transition.kind)), transition.duration);
    }));
}

QVariantMap QtElement::fadeInProgress() const
{
    const qint64 now = elementClockMs();
    if (fadeEnd_ == 0 || now >= fadeEnd_)
        return {{QStringLiteral("running"), false}};
    const qint64 length = fadeEnd_ - fadeStart_;
    const double done = now <= fadeStart_ || length <= 0 ? 0.0 : static_cast<double>(now - fadeStart_) / static_cast<double>(length);
    return {{QStringLiteral("running"), true},
            {QStringLiteral("at"), fadeFrom_ + (fadeTo_ - fadeFrom_) * done},
            {QStringLiteral("to"), fadeTo_},
            {QStringLiteral("wait"), std::max<qint64>(0, fadeStart_ - now)},
            {QStringLiteral("left"), fadeEnd_ - std::max(now, fadeStart_)}};
}

void QtElement::copy(const View &view)
{
    visible_ = !view.hidden();
    background_ = view.backgroundColor() ? toQColor(*view.backgroundColor()) : QColor(Qt::transparent);
    if (const auto *label = dynamic_cast<const Label *>(&view)) {
        text_ = fromStd(label->text());
        color_ = toQColor(label->textColor());
        fontFamily_ = fromStd(label->font().family);
        fontSize_ = label->font().pointSize;
    }
    std::string picture;
    if (const auto *imageView = dynamic_cast<const ImageView *>(&view))
        picture = imageView->imageName();
    if (const auto *button = dynamic_cast<const Button *>(&view)) {
        text_ = fromStd(button->title());
        picture = button->imageName();
    }
    if (image_ != fromStd(picture)) {
        image_ = fromStd(picture);
        source_ = pictures_ ? pictures_->url(picture) : QUrl();
        // Until a picture's file exists, its place shows a plain block of its known colour.
        static const BuiltInPictures known;
        const auto average = source_.isEmpty() ? known.colorWithAverageColorFromImage(picture) : std::nullopt;
        placeholder_ = average ? toQColor(*average) : QColor(Qt::transparent);
    }
    if (const auto *header = dynamic_cast<const RefreshHeader *>(&view)) {
        switch (header->state()) {
        case RefreshHeader::State::idle:
            state_ = QStringLiteral("idle");
            break;
        case RefreshHeader::State::pulling:
            state_ = QStringLiteral("pulling");
            break;
        case RefreshHeader::State::refreshing:
            state_ = QStringLiteral("refreshing");
            break;
        }
    }
    if (const auto *table = dynamic_cast<const TableView *>(&view))
        rowHeight_ = table->rowHeight();
}

} // namespace velmora
