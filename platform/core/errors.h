// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The errors that platform operations raise. Handlers let them escape; the
// place that dispatched the event catches them and shows the error box.

#include <stdexcept>
#include <string>

namespace platform {

/// What a refused rename is reported with, by the renamer's message box and
/// in the stripper's memo.
inline constexpr char kRenameFailed[] = "Fehler beim Umbenennen!";

/// A failure of a platform operation; what() is the German text the user sees.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

/// The in/out error: a system error code and its German message.
class InOutError : public Error {
public:
    explicit InOutError(int code);
    int code() const noexcept { return code_; }

    /// The in/out error of a failed system call, its code from
    /// InOutCodeFromErrno. An errno that this does not map is named by its
    /// number, also where the number is a code of the table: EIO (5) gives
    /// "E/A-Fehler 5", not "Dateizugriff verweigert".
    static InOutError FromErrno(int err);

private:
    InOutError(int code, const std::string& message);

    int code_;
};

/// The message of an in/out error code: 2 "Datei nicht gefunden", ... and
/// "E/A-Fehler <code>" for a code outside the table.
std::string InOutMessage(int code);

/// The in/out code that InOutError::FromErrno gives an errno: ENOENT 2, ENOTDIR 3,
/// EMFILE/ENFILE 4, EACCES/EPERM 5; any other errno is passed through as is.
int InOutCodeFromErrno(int err);

} // namespace platform
