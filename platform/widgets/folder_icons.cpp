// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/folder_icons.h"

#include <QImage>
#include <QPixmap>

#include <cstring>
#include <span>

namespace platform::icons {

namespace {

// The pictures are drawn in letters, one a pixel; "." is transparent. The
// folders share their outline, body and shade and differ only in "w": pale
// on the closed folder's front, white paper inside the open one.
constexpr QRgb kPale = qRgb(0xFB, 0xE3, 0xA0);
constexpr QRgb kWhite = qRgb(0xFF, 0xFF, 0xFF);

QRgb Colour(char letter, QRgb light) {
    switch (letter) {
    case 'k':
        return qRgb(0x5A, 0x4A, 0x10);
    case 'y':
        return qRgb(0xF2, 0xC1, 0x4E);
    case 'd':
        return qRgb(0xC9, 0x9A, 0x2E);
    case 'w':
        return light;
    default:
        return qRgba(0, 0, 0, 0);
    }
}

// `times` equal rows of a picture; a picture is its runs of rows, top down.
struct Rows {
    int times;
    const char* pixels;
};

// Kept as drawn: one run of rows a line.
// clang-format off
// A closed yellow folder.
constexpr Rows kClosed[] = {
    {2, "................"},
    {1, ".kkkkk.........."},
    {1, "kwwwwwk........."},
    {1, "kyyyyyykkkkkkk.."},
    {1, "kwwwwwwwwwwwwwk."},
    {6, "kyyyyyyyyyyyyyk."},
    {1, "kdddddddddddddk."},
    {1, ".kkkkkkkkkkkkk.."},
    {2, "................"},
};

// The same folder, open.
constexpr Rows kOpen[] = {
    {2, "................"},
    {1, ".kkkkk.........."},
    {1, "kdddddk........."},
    {1, "kdddddddkkkkkk.."},
    {1, "kdwwwwwwwwwwwdk."},
    {1, "kdwkkkkkkkkkkkkk"},
    {1, "kdwkyyyyyyyyyyyk"},
    {2, "kdkyyyyyyyyyyyk."},
    {2, "kkyyyyyyyyyyyk.."},
    {1, "kyyyyyyyyyyyyk.."},
    {1, ".kkkkkkkkkkkk..."},
    {2, "................"},
};

// The closed folder at twice the size.
constexpr Rows kClosed2x[] = {
    { 5, "................................"},
    { 1, ".kkkkkkkkkkkk..................."},
    { 2, ".kwwwwwwwwwwk..................."},
    { 1, "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk.."},
    { 3, "kwwwwwwwwwwwwwwwwwwwwwwwwwwwwk.."},
    {12, "kyyyyyyyyyyyyyyyyyyyyyyyyyyyyk.."},
    { 3, "kddddddddddddddddddddddddddddk.."},
    { 1, "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk.."},
    { 4, "................................"},
};

// The open folder at twice the size.
constexpr Rows kOpen2x[] = {
    {5, "................................"},
    {1, ".kkkkkkkkkkkk..................."},
    {2, ".kddddddddddk..................."},
    {1, "kkkkkkkkkkkkkkkkkkkkkkkkkkkk...."},
    {2, "kddddddddddddddddddddddddddk...."},
    {3, "kddwwwwwwwwwwwwwwwwwwwwwwwwk...."},
    {1, "kddkkkkkkkkkkkkkkkkkkkkkkkkkkkk."},
    {1, "kddkyyyyyyyyyyyyyyyyyyyyyyyyyyk."},
    {1, "kdkkyyyyyyyyyyyyyyyyyyyyyyyyykk."},
    {1, "kdkkyyyyyyyyyyyyyyyyyyyyyyyyyk.."},
    {1, "kdkyyyyyyyyyyyyyyyyyyyyyyyyyyk.."},
    {1, "kdkyyyyyyyyyyyyyyyyyyyyyyyyykk.."},
    {1, "kdkyyyyyyyyyyyyyyyyyyyyyyyyyk..."},
    {1, "kkkyyyyyyyyyyyyyyyyyyyyyyyyyk..."},
    {3, "kkyyyyyyyyyyyyyyyyyyyyyyyyyk...."},
    {1, "kkyyyyyyyyyyyyyyyyyyyyyyyykk...."},
    {1, "kyyyyyyyyyyyyyyyyyyyyyyyyykk...."},
    {1, "kkkkkkkkkkkkkkkkkkkkkkkkkkkk...."},
    {4, "................................"},
};

// clang-format on

// A square picture as wide as its rows.
QPixmap Draw(std::span<const Rows> rows, QRgb light) {
    const int size = static_cast<int>(std::strlen(rows.front().pixels));
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    int y = 0;
    for (const Rows& row : rows)
        for (int n = 0; n < row.times && y < size; ++n, ++y)
            for (int x = 0; x < size; ++x)
                image.setPixel(x, y, Colour(row.pixels[x], light));
    return QPixmap::fromImage(image);
}

// A scaled screen takes the large picture and draws it sharp.
QIcon TwoSizes(const QPixmap& small, const QPixmap& large) {
    QIcon icon{small};
    icon.addPixmap(large);
    return icon;
}

} // namespace

QIcon FolderClosed() {
    return TwoSizes(Draw(kClosed, kPale), Draw(kClosed2x, kPale));
}

QIcon FolderOpen() {
    return TwoSizes(Draw(kOpen, kWhite), Draw(kOpen2x, kWhite));
}

} // namespace platform::icons
