#include "WidgetCard.h"

#include "widget/PoemPictures.h"
#include "widget/StatusLine.h"

#include <QFontDatabase>

namespace velmora {

WidgetCard::WidgetCard(const Platform &platform, const QtPictures &pictures, QString songFamily, QObject *parent)
    : QObject(parent), songFamily_(std::move(songFamily)), controller_(platform, *this),
      margins_(controller_.widgetMarginInsetsForProposedMarginInsets(proposedMargins)),
      elements_(controller_.elements(), pictures, this, "card")
{
    for (const auto &[name, view] : elements_.views())
        watches_.push_back(view->changed.connect([this] { Q_EMIT shownChanged(); }));
    watches_.push_back(controller_.problemLabel.changed.connect([this] { Q_EMIT shownChanged(); }));
    controller_.viewDidLoad();
}

WidgetCard::~WidgetCard() = default;

void WidgetCard::setPreferredContentSize(Size size)
{
    // A width of 0 leaves the width to the host; heights below one pixel make no window.
    preferredWidth_ = size.width > 0 ? static_cast<int>(size.width) : defaultWidth;
    preferredHeight_ = size.height >= 1 ? static_cast<int>(size.height) : preferredHeight_;
    Q_EMIT preferredSizeChanged();
}

QObject *WidgetCard::el(const QString &name) const
{
    return elements_.wrapper(name);
}

void WidgetCard::appeared()
{
    controller_.viewWillAppear();
}

void WidgetCard::tap()
{
    controller_.button.tap();
}

void WidgetCard::stillInView()
{
    controller_.stillInView();
}

void WidgetCard::settingsChanged()
{
    // Only another widget city matters: the card's own cache writes change the same file.
    if (controller_.widgetCityChanged())
        controller_.stillInView();
}

void WidgetCard::close()
{
    Q_EMIT closeRequested();
}

QString WidgetCard::temperature() const
{
    return QString::fromStdString(StatusLine::degrees(controller_.tempNowLabel.text()));
}

QString WidgetCard::range() const
{
    return QString::fromStdString(StatusLine::degreeRange(controller_.tempTodayLabel.text()));
}

QString WidgetCard::problem() const
{
    return QString::fromStdString(controller_.problemLabel.text());
}

QUrl WidgetCard::poemSource() const
{
    const std::string &name = controller_.poemImageView.imageName();
    if (!PoemPictures::coupletForPicture(name))
        return {};
    return QUrl(QStringLiteral("image://poem/") + QString::fromStdString(name));
}

QString WidgetCard::installedSongFamily()
{
    static const QStringList faces = {QStringLiteral("LiSongPro"), QStringLiteral("AR PL UMing CN"),
                                      QStringLiteral("AR PL UMing TW"), QStringLiteral("Noto Serif CJK SC"),
                                      QStringLiteral("Noto Serif CJK TC"), QStringLiteral("Noto Serif CJK JP")};
    const QStringList installed = QFontDatabase::families();
    for (const QString &face : faces)
        if (installed.contains(face))
            return face;
    return QStringLiteral("serif");
}

} // namespace velmora
