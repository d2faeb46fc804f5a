// SPDX-License-Identifier: GPL-3.0-or-later
// The least a Qt Widgets program does before its first window shows: the
// yardstick for the programs' start.
//
// With --label the window holds one line of text. A window without any text
// never loads a font, and loading the first one (the font database, that is,
// fontconfig reading its configuration) is a good part of what every window
// with text costs; the variant shows how much.

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0)
        new QLabel(QStringLiteral("Verzeichnis"), &window);
    window.show();
    return app.exec();
}
