// SPDX-License-Identifier: GPL-3.0-or-later
#include "renamer_window.h"

#include "target_name.h"
#include "ui_renamer_window.h"

#include "platform/core/errors.h"
#include "platform/core/process.h"
#include "platform/core/rename.h"
#include "platform/widgets/dispatch.h"
#include "platform/widgets/form.h"
#include "platform/widgets/message_box.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include <string>
#include <vector>

using prefixdrop::TargetPath;

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    Ui::TForm1 form;
    form.setupUi(this);
    von = form.von;
    nach = form.nach;
    Label1 = form.Label1;
    Label2 = form.Label2;
    Button1 = form.Button1;

    // A close button, but nothing to minimise or maximise: the size is fixed
    // (the .ui sets minimum = maximum).
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    von->setFocus();
    platform::PrepareForm(this, 285, 229);
}

void TForm1::setVisible(bool visible) {
    if (visible && !showHandled_) {
        showHandled_ = true;
        FormShow();
        if (closed_) {
            // The run is over before anything reached the screen. The loop
            // that would end with the window's close has not started yet, so
            // ask it to end as soon as it starts.
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
            return;
        }
    }
    QWidget::setVisible(visible);
}

void TForm1::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted())
        closed_ = true;
}

void TForm1::Button1Click() {
    platform::Dispatch([&] {
        // Exactly what stands there: the user types the whole target path.
        const std::string newPath = nach->Bytes();
        const std::string oldPath = von->Bytes();
        if (!platform::RenameNoReplace(oldPath, newPath).ok)
            platform::ShowMessage(platform::kRenameFailed);
    });
    // One attempt per run, whatever came of it.
    close();
}

void TForm1::FormShow() {
    platform::Dispatch([&] {
        const std::vector<std::string> args = platform::CommandLineArguments();
        if (platform::ArgumentCount(args) == 0)
            return;
        von->SetBytes(platform::FirstArgument(args));
        DeriveTargetName();
        Button1Click();
    });
}

void TForm1::DeriveTargetName() {
    nach->SetBytes(TargetPath(von->Bytes()));
}
