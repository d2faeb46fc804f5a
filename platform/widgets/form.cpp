// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/form.h"

#include <QEvent>
#include <QFont>
#include <QLabel>

#include <optional>

namespace platform {

namespace {

int FrameWidth(const QWidget* window) {
    return window->frameGeometry().width() - window->geometry().width();
}

// A window sized before it is first shown has no frame yet: the window
// manager adds one only when it takes the mapped window into its own. This
// keeps the outer width asked for then and sets it once more as soon as a
// frame shows up; without a window manager none ever does, and the client
// width stays the width.
class PendingOuterWidth : public QObject {
public:
    explicit PendingOuterWidth(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }

    void Set(std::optional<int> width) { width_ = width; }

    static PendingOuterWidth* Of(QWidget* window) {
        for (QObject* child : window->children())
            if (auto* pending = dynamic_cast<PendingOuterWidth*>(child))
                return pending;
        return nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The window manager taking the window into its frame moves it (and
        // may resize it); by then the frame is known.
        const QEvent::Type type = event->type();
        if (!width_ || watched != window_ ||
            (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) ||
            !window_->isVisible())
            return false;
        const int frame = FrameWidth(window_);
        if (frame <= 0)
            return false;
        const int width = *width_;
        width_.reset();
        window_->resize(width - frame, window_->height());
        return false;
    }

private:
    QWidget* window_;
    std::optional<int> width_;
};

} // namespace

void ApplyFormFont(QApplication& app) {
    // 8 points at 96 dpi are 10.67 pixels; the designed pixel layouts assume
    // an 11-pixel face of that width, whatever dpi the screen reports.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    app.setFont(font);
}

void PrepareForm(QWidget* form, int left, int top) {
    const QList<QLabel*> labels = form->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        // A wrapping label's width is part of the design; it only grows down.
        if (label->wordWrap())
            continue;
        label->adjustSize(); // keeps the top-left corner of a child
    }
    form->move(left, top);
}

void SetOuterWidth(QWidget* window, int width) {
    const int frame = FrameWidth(window);
    PendingOuterWidth* pending = PendingOuterWidth::Of(window);
    if (frame > 0) {
        if (pending != nullptr)
            pending->Set(std::nullopt);
    } else {
        if (pending == nullptr)
            pending = new PendingOuterWidth(window);
        pending->Set(width);
    }
    window->resize(width - frame, window->height());
}

} // namespace platform
