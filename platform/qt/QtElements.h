#pragma once
#include "QtElement.h"

#include "platform/ui/ViewController.h"

#include <QHash>
#include <QString>

#include <string>

namespace velmora {

class QtPictures;

// A controller's elements as its layout reads them: one QtElement wrapper a name, made once, owned
// by `parent`. A city page, a screen and the widget card each hold one set.
class QtElements {
public:
    // `what` names the holder in the warning about a name that is not there ("page", "screen").
    QtElements(ViewController::Elements elements, const QtPictures &pictures, QObject *parent, const char *what);
    ~QtElements();
    QtElements(const QtElements &) = delete;
    QtElements &operator=(const QtElements &) = delete;

    // The wrapper for QML; a name the controller does not have is a fault of the layout: warned about.
    QtElement *wrapper(const QString &name) const;
    const QHash<QString, QtElement *> &wrappers() const { return wrappers_; }
    // When the last fade asked of any element ends (monotonic milliseconds).
    qint64 fadesEndAt() const;

    // The controller's element of that name and type, for the host's calls on it; none when there is
    // no such element.
    template <typename Element>
    Element *view(std::string_view name) const
    {
        for (const auto &[elementName, view] : elements_)
            if (elementName == name)
                return dynamic_cast<Element *>(view);
        return nullptr;
    }
    const ViewController::Elements &views() const { return elements_; }

    // Deletes the wrappers now: they listen to the controller's elements, which may go first.
    void clear();

private:
    ViewController::Elements elements_;
    QHash<QString, QtElement *> wrappers_;
    const char *what_;
};

} // namespace velmora
