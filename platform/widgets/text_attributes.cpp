// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/text_attributes.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>
#include <QtMath>

#include <algorithm>

namespace platform {

namespace {

// Turns a box's font and palette into one string of "name:value;" entries, and finds from a line's
// characters which way it is written. The string is built in order on each call and nothing is
// kept between calls; the direction comes in as a flag that adds a single entry.
QString Rgb(const QColor& color) {
    return QStringLiteral("rgb(%1,%2,%3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

} // namespace

QString PlainTextAttributes(const QWidget& box, bool rightToLeft) {
    const QFont font = box.font();
    // The backslash has to be escaped first: done later, it would double the ones just put before
    // the other characters. A;B\C becomes A\;B\\C.
    QString family = font.families().value(0, font.family());
    // The separators of the list and of name and value, escaped as the
    // accessibility bridge reads them.
    for (const QChar c : {QLatin1Char('\\'), QLatin1Char(':'), QLatin1Char(','), QLatin1Char('='),
                          QLatin1Char(';'), QLatin1Char('"')})
        family.replace(c, QLatin1Char('\\') + c);
    // The bridge reads the size in points; a font set in pixels has none.
    const qreal points = font.pointSizeF() > 0
                             ? font.pointSizeF()
                             : font.pixelSize() * 72.0 / std::max(1, box.logicalDpiY());
    // A font of 16 pixels at 96 dpi gives 16 * 72 / 96 = 12pt. A weight below Bold, semi-bold too,
    // is told as normal.
    QString attributes =
        QStringLiteral("font-family:\"%1\";font-size:%2pt;font-weight:%3;"
                       "font-style:%4;")
            .arg(family)
            .arg(qRound(points))
            .arg(font.weight() >= QFont::Bold ? QLatin1String("bold") : QLatin1String("normal"))
            .arg(font.style() == QFont::StyleItalic    ? QLatin1String("italic")
                 : font.style() == QFont::StyleOblique ? QLatin1String("oblique")
                                                       : QLatin1String("normal"));
    if (rightToLeft)
        attributes += QLatin1String("writing-mode:rl;");
    attributes += QStringLiteral("text-position:baseline;color:%1;background-color:%2;"
                                 "text-align:left;")
                      .arg(Rgb(box.palette().color(QPalette::Text)),
                           Rgb(box.palette().color(QPalette::Base)));
    return attributes;
}

// Decoding to UCS-4 joins surrogate pairs, so a letter outside the basic plane is judged whole.
// Digits, blanks and isolate marks decide nothing.
bool WrittenRightToLeft(const QString& line) {
    const QList<uint> characters = line.toUcs4();
    for (const uint c : characters) {
        switch (QChar::direction(c)) {
        case QChar::DirL:
            return false;
        case QChar::DirR:
        case QChar::DirAL:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace platform
