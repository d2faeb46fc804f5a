// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the programs need to know about their own process, and the start of
// the desktop's file manager.

#include <optional>
#include <string>
#include <vector>

namespace platform {

/// The running executable's full path (from /proc/self/exe), "" when the
/// system does not tell.
std::string ExecutablePath();

/// `exe` with the extension of its file name replaced by ".ini", or ".ini"
/// appended when the file name has no ".".
std::string IniPathFor(const std::string& exe);

/// The user's own settings file for the program `exe`: its file name with
/// ".ini" (as IniPathFor) in $XDG_CONFIG_HOME when that is an absolute path,
/// else in ~/.config; "" when no home folder is known.
std::string UserIniPathFor(const std::string& exe);

/// UserIniPathFor with the values of XDG_CONFIG_HOME and HOME given
/// (nullptr for one that is not set) instead of read from the environment;
/// without a HOME, the home folder of the user's account.
std::string UserIniPathFor(const std::string& exe, const char* configHome, const char* home);

/// Where a program keeps its settings file.
struct SettingsFile {
    std::string path;
    bool perUser = false; ///< the user's own file (UserIniPathFor)
};

/// The settings file of the executable `exe`: beside it (IniPathFor) where a
/// file of that name lies or its folder can be written, as a program
/// installed for all users cannot; otherwise the user's own. When `exe` is
/// "" (the system does not tell), the user's own file of the program `name`.
SettingsFile SettingsFileFor(const std::string& exe, const std::string& name);

/// Creates the folders above `file` that are missing, for the user alone
/// (0700), as a configuration folder is. Silent: a write that follows reports
/// what went wrong.
void MakeFoldersFor(const std::string& file);

/// The application title: the file name of `exe` without its folder, cut
/// before its first ".", every character after the first in lower case.
std::string ApplicationTitle(const std::string& exe);

/// The process's command line as raw bytes, the program name first: the
/// arguments exactly as the process was started with them (from
/// /proc/self/cmdline), whatever the toolkit later takes out of argv. Empty
/// when the system does not tell.
std::vector<std::string> CommandLineArguments();

/// The number of arguments after the program name (`args` begins with the
/// program name), counted up to the first empty one.
int ArgumentCount(const std::vector<std::string>& args);

/// The first argument after the program name, or "" when ArgumentCount is 0.
std::string FirstArgument(const std::vector<std::string>& args);

/// Starts the desktop's file manager (xdg-open) on `folder`, passed as its one
/// argument without a shell. Does not wait; a failed start is silent. The
/// program runs in a session of its own and leaves no zombie behind.
void StartFileManager(const std::string& folder);

namespace testing {
/// Makes ExecutablePath return `path` instead of the running executable's;
/// std::nullopt restores the real one.
void SetExecutablePath(std::optional<std::string> path);

/// Makes StartFileManager run `program` (a path, or a name looked up in PATH)
/// instead of xdg-open; "" restores xdg-open.
void SetFileManagerCommand(std::string program);

/// Makes CommandLineArguments return `args` (program name first) instead of
/// the real command line; std::nullopt restores the real one.
void SetCommandLineArguments(std::optional<std::vector<std::string>> args);

/// Makes UserIniPathFor(exe) take `folder` as the value of XDG_CONFIG_HOME
/// instead of the environment's, so that a test need not write the
/// environment while other threads may read it; std::nullopt restores it.
void SetConfigHome(std::optional<std::string> folder);
} // namespace testing

} // namespace platform
