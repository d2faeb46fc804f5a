// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/announcement.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QObject>
#include <QRect>
#include <QWidget>

namespace platform {

namespace {

// The notification's object: a child of the window, so that it goes with it,
// holding the last text announced.
class Announcement : public QObject {
public:
    explicit Announcement(QWidget* window) : QObject(window) {}

    static Announcement* For(QWidget* window) {
        for (QObject* child : window->children())
            if (auto* announcement = dynamic_cast<Announcement*>(child))
                return announcement;
        return new Announcement(window);
    }

    QString text;
};

// What a screen reader asks of it: a notification of the window, named by
// its text, with no place on the screen and nothing inside.
class AnnouncementInterface : public QAccessibleObject {
public:
    explicit AnnouncementInterface(Announcement* announcement) : QAccessibleObject(announcement) {}

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? static_cast<const Announcement*>(object())->text
                                      : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }
    QRect rect() const override { return {}; }
};

QAccessibleInterface* AnnouncementFactory(const QString&, QObject* object) {
    if (auto* announcement = dynamic_cast<Announcement*>(object))
        return new AnnouncementInterface(announcement);
    return nullptr;
}

} // namespace

void Announce(QWidget* window, const QString& text) {
    QAccessible::installFactory(AnnouncementFactory);
    Announcement* announcement = Announcement::For(window);
    announcement->text = text;
    if (!QAccessible::isActive())
        return;
    // Appearing is what a screen reader speaks a notification for.
    QAccessibleEvent shown(announcement, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace platform
