// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Byte strings in Qt Test, for every test: std::string (and a vector of them)
// as a column of a _data() table, and Bytes() and Join() to compare them as
// QByteArray, which QCOMPARE prints in full, odd bytes escaped, when they
// differ.

#include <QByteArray>
#include <QMetaType>

#include <string>
#include <string_view>
#include <vector>

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace testsupport {

inline QByteArray Bytes(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

/// A list of names compared whole: each name's bytes followed by "|".
/// Takes any range of byte names: strings, or the views a list hands out.
template <class Names> QByteArray Join(const Names& names) {
    QByteArray out;
    for (const std::string_view name : names)
        out += Bytes(name) + '|';
    return out;
}

} // namespace testsupport
