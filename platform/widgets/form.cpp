#include "platform/widgets/form.h"

#include <QFont>
#include <QLabel>

namespace platform {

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
    const int frame = window->frameGeometry().width() - window->geometry().width();
    window->resize(width - frame, window->height());
}

} // namespace platform
