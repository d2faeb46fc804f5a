// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/form.h"

#include "platform/widgets/accessible_roles.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLibraryInfo>
#include <QTranslator>

#include <optional>

namespace platform {

namespace {

// What the window manager draws around the client area, as far as it has
// told; zero without a frame.
QSize FrameSize(const QWidget* window) {
    return window->frameGeometry().size() - window->geometry().size();
}

bool HasFrame(const QWidget* window) {
    const QSize frame = FrameSize(window);
    return frame.width() > 0 || frame.height() > 0;
}

// A window sized before it is first shown has no frame yet: the window
// manager adds one only when it takes the mapped window into its own. This
// keeps the outer width and height asked for then and sets them once more as
// soon as a frame shows up; without a window manager none ever does, and the
// client size stays the size.
class PendingOuterSize : public QObject {
public:
    explicit PendingOuterSize(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }

    void SetWidth(std::optional<int> width) { width_ = width; }
    void SetHeight(std::optional<int> height) { height_ = height; }

    static PendingOuterSize* Of(QWidget* window) {
        for (QObject* child : window->children())
            if (auto* pending = dynamic_cast<PendingOuterSize*>(child))
                return pending;
        return nullptr;
    }

    static PendingOuterSize* For(QWidget* window) {
        PendingOuterSize* pending = Of(window);
        return pending != nullptr ? pending : new PendingOuterSize(window);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The window manager taking the window into its frame moves it (and
        // may resize it); by then the frame is known.
        const QEvent::Type type = event->type();
        if ((!width_ && !height_) || watched != window_ ||
            (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) ||
            !window_->isVisible() || !HasFrame(window_))
            return false;
        const QSize frame = FrameSize(window_);
        const int width = width_ ? *width_ - frame.width() : window_->width();
        const int height = height_ ? *height_ - frame.height() : window_->height();
        width_.reset();
        height_.reset();
        window_->resize(width, height);
        return false;
    }

private:
    QWidget* window_;
    std::optional<int> width_;
    std::optional<int> height_;
};

// The outer width, and the outer height when one is given; without a height
// the client height stays, and so does a height still pending from before.
void ResizeOuter(QWidget* window, int width, std::optional<int> height) {
    if (HasFrame(window)) {
        if (PendingOuterSize* pending = PendingOuterSize::Of(window)) {
            pending->SetWidth(std::nullopt);
            if (height)
                pending->SetHeight(std::nullopt);
        }
    } else {
        PendingOuterSize* pending = PendingOuterSize::For(window);
        pending->SetWidth(width);
        if (height)
            pending->SetHeight(height);
    }
    const QSize frame = FrameSize(window);
    window->resize(width - frame.width(), height ? *height - frame.height() : window->height());
}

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

bool LoadQtGermanTexts(QApplication& app) {
    // Owned by the application, so it lives exactly as long as the texts it
    // translates can be asked for.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_de"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void PrepareApplication(QApplication& app) {
    ApplyFormFont(app);
    LoadQtGermanTexts(app);
    InstallAccessibleRoles();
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
    ResizeOuter(window, width, std::nullopt);
}

void SetOuterSize(QWidget* window, int width, int height) {
    ResizeOuter(window, width, height);
}

} // namespace platform
