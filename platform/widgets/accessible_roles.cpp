// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/accessible_roles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QLatin1StringView>
#include <QString>
#include <QWidget>

namespace platform {

namespace {

// Qt asks every factory for each class name from the object's own class up
// to QObject and takes the first interface it gets: a class Qt knows better,
// such as a list or a label (both QFrames), is answered by Qt before the walk
// reaches "QFrame" or "QWidget".
QAccessibleInterface* FormRoles(const QString& classname, QObject* object) {
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (classname == QLatin1StringView("QFrame")) {
        // A QFrame that is a window of its own, such as a combo box's popup,
        // is a window to a screen reader too, as Qt's role tells.
        if (widget->isWindow())
            return nullptr;
        const QFrame::Shape shape = static_cast<QFrame*>(widget)->frameShape();
        const bool line = shape == QFrame::HLine || shape == QFrame::VLine;
        return new QAccessibleWidget(widget, line ? QAccessible::Separator : QAccessible::Pane);
    }
    // A widget being destroyed reports QWidget's own class from its
    // destructor, and an interface made for it then would outlive it in Qt's
    // cache; the windows are all of a class with a meta-object of its own.
    if (classname == QLatin1StringView("QWidget") && widget->isWindow() &&
        widget->metaObject() != &QWidget::staticMetaObject)
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

void InstallAccessibleRoles() {
    QAccessible::installFactory(FormRoles);
}

} // namespace platform
