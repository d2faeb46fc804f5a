// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/errors.h"

#include <cerrno>
#include <optional>

namespace platform {

namespace {

std::string NumberedMessage(int code) {
    return "E/A-Fehler " + std::to_string(code);
}

/// The in/out code that stands for `err`, none for an errno outside the table.
std::optional<int> MappedCode(int err) {
    switch (err) {
    case ENOENT:
        return 2;
    case ENOTDIR:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
        return 5;
    default:
        return std::nullopt;
    }
}

} // namespace

std::string InOutMessage(int code) {
    switch (code) {
    case 2:
        return "Datei nicht gefunden";
    case 3:
        return "Ungültiger Dateiname";
    case 4:
        return "Zu viele geöffnete Dateien";
    case 5:
        return "Dateizugriff verweigert";
    case 100:
        return "Versuch hinter dem Dateiende zu lesen";
    case 101:
        return "Zu wenig Speicherplatz";
    case 106:
        return "Ungültige numerische Eingabe";
    default:
        return NumberedMessage(code);
    }
}

InOutError::InOutError(int code) : Error(InOutMessage(code)), code_(code) {}

InOutError::InOutError(int code, const std::string& message) : Error(message), code_(code) {}

InOutError InOutError::FromErrno(int err) {
    // A passed-through errno may equal a code of the table (EIO is 5): its
    // message must not be that code's.
    if (const std::optional<int> code = MappedCode(err))
        return InOutError(*code);
    return InOutError(err, NumberedMessage(err));
}

int InOutCodeFromErrno(int err) {
    return MappedCode(err).value_or(err);
}

} // namespace platform
