// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/message_box.h"

#include "platform/core/process.h"
#include "platform/widgets/display.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <cstdio>

namespace platform {

namespace {

QString BoxCaption() {
    try {
        return ToDisplay(ApplicationTitle(ExecutablePath()));
    } catch (...) {
        // A caption is not worth losing the message over.
        return QString();
    }
}

// Shows `box` application-modal with the application title, `text` as plain
// text and one "OK" that Enter and Esc both press; returns when it is closed.
void Run(QMessageBox& box, QMessageBox::Icon icon, const std::string& text) {
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(icon);
    box.setWindowTitle(BoxCaption());
    box.setTextFormat(Qt::PlainText);
    box.setText(ToDisplay(text));
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

// A message box that puts itself in the middle of the screen's work area once
// it knows its own size; QMessageBox only settles its size while being shown.
class ScreenCentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr || event->spontaneous())
            return;
        const QRect area = screen->availableGeometry();
        const QSize outer = frameGeometry().size();
        move(area.x() + (area.width() - outer.width()) / 2,
             area.y() + (area.height() - outer.height()) / 2);
    }
};

} // namespace

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

void ShowErrorBox(const std::string& message) noexcept {
    const std::string text = ErrorBoxText(message);
    try {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
            QMessageBox box(QApplication::activeWindow());
            Run(box, QMessageBox::Critical, text);
            return;
        }
    } catch (...) {
        // Fall through to the plain report: the message must not be lost.
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

void ShowMessage(const std::string& text) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::printf("%s\n", text.c_str());
        return;
    }
    // No parent: the box belongs to the screen, not to whatever window is up.
    ScreenCentredBox box;
    Run(box, QMessageBox::NoIcon, text);
}

} // namespace platform
