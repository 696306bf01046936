#include "QtElements.h"

#include <QDebug>

#include <algorithm>

namespace velmora {

QtElements::QtElements(ViewController::Elements elements, const QtPictures &pictures, QObject *parent, const char *what)
    : elements_(std::move(elements)), what_(what)
{
    for (const auto &[name, view] : elements_) {
        const QString key = QString::fromStdString(name);
        wrappers_.insert(key, new QtElement(key, *view, &pictures, parent));
    }
}

QtElements::~QtElements()
{
    clear();
}

QtElement *QtElements::wrapper(const QString &name) const
{
    QtElement *element = wrappers_.value(name);
    if (!element)
        qWarning() << "no" << what_ << "element" << name;
    return element;
}

qint64 QtElements::fadesEndAt() const
{
    qint64 end = 0;
    for (const QtElement *element : wrappers_)
        end = std::max(end, element->fadesEndAt());
    return end;
}

void QtElements::clear()
{
    qDeleteAll(wrappers_);
    wrappers_.clear();
    elements_.clear();
}

} // namespace velmora
