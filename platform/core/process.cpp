// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/process.h"

#include "platform/core/posix_io.h"
#include "platform/core/text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace platform {

namespace {

const char kDefaultFileManager[] = "xdg-open";

std::mutex g_commandMutex;
std::string g_fileManagerCommand; // "" stands for kDefaultFileManager

std::mutex g_argumentsMutex;
std::optional<std::vector<std::string>> g_commandLineOverride;

std::mutex g_executableMutex;
std::optional<std::string> g_executableOverride;

std::mutex g_configHomeMutex;
std::optional<std::string> g_configHomeOverride;

std::string FileManagerCommand() {
    const std::lock_guard<std::mutex> lock(g_commandMutex);
    return g_fileManagerCommand.empty() ? kDefaultFileManager : g_fileManagerCommand;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

/// The file that exec would run for `program`, "" when there is none. Done
/// before fork(): the search allocates, which the child of a threaded program
/// may not do.
std::string ProgramFile(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return IsExecutableFile(program) ? program : std::string();
    const char* variable = std::getenv("PATH");
    const std::string path = variable != nullptr && *variable != '\0' ? variable : "/usr/bin:/bin";
    std::size_t begin = 0;
    for (;;) {
        const std::size_t colon = path.find(':', begin);
        const std::string folder =
            path.substr(begin, colon == std::string::npos ? std::string::npos : colon - begin);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (IsExecutableFile(candidate))
            return candidate;
        if (colon == std::string::npos)
            return {};
        begin = colon + 1;
    }
}

} // namespace

std::string ExecutablePath() {
    {
        const std::lock_guard<std::mutex> lock(g_executableMutex);
        if (g_executableOverride)
            return *g_executableOverride;
    }
    std::optional<std::string> path = ReadLink("/proc/self/exe");
    if (!path)
        return {};
    // An update that replaced or removed the file while we run makes the
    // kernel append " (deleted)"; the settings file still belongs beside the
    // path the program was started from.
    constexpr std::string_view kDeleted = " (deleted)";
    struct stat st;
    if (path->size() > kDeleted.size() &&
        std::string_view(*path).substr(path->size() - kDeleted.size()) == kDeleted &&
        ::lstat(path->c_str(), &st) != 0)
        path->resize(path->size() - kDeleted.size());
    return *path;
}

std::string IniPathFor(const std::string& exe) {
    const std::size_t nameStart = DirectoryPartLength(exe);
    const std::size_t dot = exe.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        return exe + ".ini";
    return exe.substr(0, dot) + ".ini";
}

std::string UserIniPathFor(const std::string& exe) {
    {
        const std::lock_guard<std::mutex> lock(g_configHomeMutex);
        if (g_configHomeOverride)
            return UserIniPathFor(exe, g_configHomeOverride->c_str(), std::getenv("HOME"));
    }
    return UserIniPathFor(exe, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

std::string UserIniPathFor(const std::string& exe, const char* configHome, const char* home) {
    // Only an absolute XDG_CONFIG_HOME counts; a relative one would put the
    // file wherever the program happens to run.
    std::string folder;
    if (configHome != nullptr && configHome[0] == '/') {
        folder = configHome;
    } else {
        std::string homeFolder = home != nullptr ? home : "";
        if (homeFolder.empty()) {
            const passwd* user = ::getpwuid(::geteuid());
            if (user != nullptr && user->pw_dir != nullptr)
                homeFolder = user->pw_dir;
        }
        if (homeFolder.empty())
            return {};
        folder = homeFolder + "/.config";
    }
    if (folder.back() != '/')
        folder += '/';
    return folder + IniPathFor(LastComponent(exe));
}

SettingsFile SettingsFileFor(const std::string& exe, const std::string& name) {
    if (exe.empty())
        return {UserIniPathFor(name), true};
    const std::string beside = IniPathFor(exe);
    struct stat st;
    const std::size_t folderLength = DirectoryPartLength(beside);
    const std::string folder = folderLength == 0 ? "." : beside.substr(0, folderLength);
    if (::lstat(beside.c_str(), &st) == 0 ||
        ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0)
        return {beside, false};
    return {UserIniPathFor(exe), true};
}

void MakeFoldersFor(const std::string& file) {
    const std::size_t folderLength = DirectoryPartLength(file);
    // Each level from the top down; an existing one is passed over.
    for (std::size_t slash = file.find('/', 1); slash != std::string::npos && slash < folderLength;
         slash = file.find('/', slash + 1))
        ::mkdir(file.substr(0, slash).c_str(), 0700);
}

std::string ApplicationTitle(const std::string& exe) {
    std::string title = LastComponent(exe);
    title.resize(std::min(title.size(), title.find('.')));
    // Bytes of a multi-byte UTF-8 character are all above 127 and stay.
    for (std::size_t i = 1; i < title.size(); ++i)
        title[i] = AsciiLower(title[i]);
    return title;
}

std::vector<std::string> CommandLineArguments() {
    {
        const std::lock_guard<std::mutex> lock(g_argumentsMutex);
        if (g_commandLineOverride)
            return *g_commandLineOverride;
    }
    const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // The file reports size 0: read until the end, however long it is.
    std::string text;
    ReadAll(fd, text); // a failed read keeps what came before it
    ::close(fd);

    // Every argument ends in a NUL, so an empty argument is a NUL of its own.
    // A last piece without its NUL (a process that rewrote its command line)
    // still counts.
    std::vector<std::string> args;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\0', begin);
        if (end == std::string::npos)
            end = text.size();
        args.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return args;
}

int ArgumentCount(const std::vector<std::string>& args) {
    std::size_t after = 1;
    while (after < args.size() && !args[after].empty())
        ++after;
    return args.empty() ? 0 : static_cast<int>(after - 1);
}

std::string FirstArgument(const std::vector<std::string>& args) {
    return ArgumentCount(args) >= 1 ? args[1] : std::string();
}

void StartFileManager(const std::string& folder) {
    std::string program = FileManagerCommand();
    const std::string file = ProgramFile(program);
    if (file.empty())
        return;
    // Everything the children need is made here: after fork() a child of a
    // threaded program may only make async-signal-safe calls.
    std::string argument = folder;
    char* const argv[] = {program.data(), argument.data(), nullptr};
    char** const env = environ;
    sigset_t noSignals;
    sigemptyset(&noSignals);
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);

    // Fork twice: the short-lived child is reaped at once, and the file
    // manager, orphaned, is adopted by init, so no zombie is left whatever it
    // does. setsid() keeps it from dying with our terminal or session.
    const pid_t child = ::fork();
    if (child < 0)
        return;
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        // Blocked and ignored signals would outlive exec.
        ::sigprocmask(SIG_SETMASK, &noSignals, nullptr);
        ::sigaction(SIGPIPE, &defaultAction, nullptr);
        ::execve(file.c_str(), argv, env);
        ::_exit(127);
    }
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

namespace testing {
void SetExecutablePath(std::optional<std::string> path) {
    const std::lock_guard<std::mutex> lock(g_executableMutex);
    g_executableOverride = std::move(path);
}

void SetFileManagerCommand(std::string program) {
    const std::lock_guard<std::mutex> lock(g_commandMutex);
    g_fileManagerCommand = std::move(program);
}

void SetCommandLineArguments(std::optional<std::vector<std::string>> args) {
    const std::lock_guard<std::mutex> lock(g_argumentsMutex);
    g_commandLineOverride = std::move(args);
}

void SetConfigHome(std::optional<std::string> folder) {
    const std::lock_guard<std::mutex> lock(g_configHomeMutex);
    g_configHomeOverride = std::move(folder);
}
} // namespace testing

} // namespace platform
