// SPDX-License-Identifier: GPL-3.0-or-later
// tidy_bench [--sizes N,N,...] [--reps N] [--reps-large N] [--only WHAT,...] [--work DIR]
//
// Measures the programs side by side with what the system itself needs for
// the same job, in one run, and prints a Markdown table of medians and ratios:
//   enter    pairscope entering a folder            vs  `ls -1` on it
//   execute  digitpeel's "Ausführung"               vs  a readdir + renameat2 loop, perl's rename
//   preview  digitpeel's "Vorschau"                 vs  the stripping rule in a loop
//   scissors pairscope's cut                        vs  the cut rule in a loop
//   start    each program up to its first window    vs  a bare Qt Widgets window
//   memory   peak memory with the folder shown, less the same program on an empty folder
// The window operations run in drivers (bench_pairscope, bench_digitpeel) on
// the offscreen platform; start and memory are real processes on the X
// display in $DISPLAY (run this under tools/with-xvfb). Every helper program
// is looked up beside this one. Program and reference take turns, so a
// disturbance on the machine hits both alike.

#include "collection.h"
#include "pair_table.h"
#include "platform/core/files.h"
#include "strip_number.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using bench::Median;
using bench::SecondsSince;
using Clock = std::chrono::steady_clock;

// What perl's rename is told to do: the stripping rule as a regular
// expression (digits, then one blank or hyphen, and something left behind).
constexpr const char* kPerlStrip = "s/^\\d*[ -](?=.)//s";
// What the cut takes out of the left column: the first zero of the number,
// which every numbered row holds, so nearly every row changes.
constexpr const char* kCutText = "0";

// The goals for the bare rules and for memory hold for the big folder: on a
// small one the fixed costs of a window (one paint, a few pages of memory)
// outweigh what a file costs, and the figure shows only that.
constexpr std::size_t kLargeFolder = 100000;
double GoalAtLarge(std::size_t n, double goal) {
    return n >= kLargeFolder ? goal : 0;
}

struct Options {
    std::vector<std::size_t> sizes{1000, 10000, 100000};
    int reps = 9;
    int repsLarge = 9; ///< for folders of 100,000 files and more
    std::set<std::string> only;
    std::string work;
    bool Wants(const std::string& what) const { return only.empty() || only.count(what) != 0; }
    int RepsFor(std::size_t size) const { return size >= kLargeFolder ? repsLarge : reps; }
};

std::string binDir;
std::string logPath;

void Progress(const char* format, auto... args) {
    std::fprintf(stderr, format, args...);
    std::fflush(stderr);
}

// ---------------------------------------------------------------------------
// Child processes

struct Child {
    Child(std::vector<std::string> args, std::string dir, std::string in = "/dev/null")
        : argv(std::move(args)), cwd(std::move(dir)), stdinPath(std::move(in)) {}

    std::vector<std::string> argv;
    std::string cwd;
    std::string stdinPath;
    std::map<std::string, std::string> env; ///< set on top of ours
    bool capture = true;                    ///< stdout to the caller, else to /dev/null
};

struct ChildResult {
    double seconds = 0; ///< from the spawn to the end of the wait
    std::string out;
};

// Runs `child` to its end. Its standard error goes to the log; a failure
// throws with the log's tail, so a broken driver is seen rather than timed.
ChildResult Run(const Child& child) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        if (child.env.count(key) == 0)
            envStrings.push_back(entry);
    }
    for (const auto& [key, value] : child.env)
        envStrings.push_back(key + "=" + value);
    std::vector<char*> envp, argv;
    for (std::string& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = child.argv;
    for (std::string& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    if (child.capture && pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, child.stdinPath.c_str(), O_RDONLY, 0);
    if (child.capture)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (!child.cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, child.cwd.c_str());

    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + child.argv[0] + ": " + std::strerror(spawned));
    ChildResult result;
    if (child.capture) {
        close(pipeFds[1]);
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            if (got > 0)
                result.out.append(buffer, static_cast<std::size_t>(got));
        }
        close(pipeFds[0]);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.seconds = SecondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream log(logPath);
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        if (text.size() > 2000)
            text = "..." + text.substr(text.size() - 2000);
        throw std::runtime_error(child.argv[0] + " failed (status " + std::to_string(status) +
                                 "):\n" + text);
    }
    return result;
}

// The figures a driver or meter printed (one line of numbers).
std::vector<double> Numbers(const std::string& out) {
    std::istringstream in(out);
    std::vector<double> numbers;
    double value = 0;
    while (in >> value)
        numbers.push_back(value);
    if (numbers.empty())
        throw std::runtime_error("no figure in the output: " + out);
    return numbers;
}

std::string Bin(const std::string& name) {
    return binDir + "/" + name;
}

struct DriverTiming {
    double total = 0;   ///< until the result is on the (offscreen) screen
    double handler = 0; ///< of which the handler, before the event loop took over
};

DriverTiming Driver(const std::vector<std::string>& args, const std::string& cwd) {
    Child child{args, cwd};
    child.env["QT_QPA_PLATFORM"] = "offscreen";
    const std::vector<double> figures = Numbers(Run(child).out);
    if (figures.size() != 2)
        throw std::runtime_error(args.front() + " printed no two figures");
    return {figures[0], figures[1]};
}

// ---------------------------------------------------------------------------
// References

std::vector<std::string> ListedFiles(const std::string& folder) {
    return platform::ListFolder(folder).files;
}

// The system-call limit of a rename run: list the folder, strip every name and
// rename those that change, refusing to replace anything.
double RenameLoop(const std::string& folder) {
    const Clock::time_point start = Clock::now();
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        throw std::runtime_error("cannot open " + folder);
    DIR* listing = fdopendir(dup(dir));
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    closedir(listing);
    for (const std::string& name : names) {
        const std::string stripped = StripLeadingNumber(name);
        if (stripped == name || IsConversionError(stripped, name))
            continue;
        // A refusal is not looked at here: the caller compares the folder
        // with what the renames must leave.
        renameat2(dir, name.c_str(), dir, stripped.c_str(), RENAME_NOREPLACE);
    }
    close(dir);
    return SecondsSince(start);
}

double PerlRename(const std::string& folder, const std::string& workDir) {
    // The names go in on standard input, written before the clock starts.
    const std::string listPath = workDir + "/perl-names";
    {
        std::ofstream list(listPath, std::ios::binary);
        for (const std::string& name : bench::SortedNames(folder))
            list << name << '\0';
    }
    Child child{{"rename", "-0", kPerlStrip}, folder, listPath};
    child.capture = false;
    const double seconds = Run(child).seconds;
    std::remove(listPath.c_str());
    return seconds;
}

double StripRuleLoop(const std::vector<std::string>& names) {
    const Clock::time_point start = Clock::now();
    std::vector<std::string> lines;
    lines.reserve(names.size());
    for (const std::string& name : names)
        lines.push_back(StripLeadingNumber(name));
    const double seconds = SecondsSince(start);
    if (lines.size() != names.size())
        std::abort(); // keeps the loop from being optimised away
    return seconds;
}

double CutRuleLoop(std::vector<PairRow> rows) {
    const Clock::time_point start = Clock::now();
    std::size_t changed = 0;
    for (PairRow& row : rows)
        changed += RemoveFirstOccurrence(row.Left, kCutText) ? 1 : 0;
    const double seconds = SecondsSince(start);
    if (changed > rows.size())
        std::abort();
    return seconds;
}

// ---------------------------------------------------------------------------
// The table

struct Row {
    std::string group; ///< rows of one group are printed together, smallest folder first
    std::string what;
    std::string files; ///< "-" where the folder plays no part
    std::string program;
    std::string reference;
    std::string ratio;
    std::string goal;
    bool missed = false;
};

std::vector<Row> rows;

std::string Ms(double seconds) {
    char text[32];
    if (seconds < 0.01)
        std::snprintf(text, sizeof text, "%.3f ms", seconds * 1000);
    else if (seconds < 1)
        std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000);
    else
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

std::string Ratio(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", ratio);
    return text;
}

std::string Grouped(std::size_t n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

void AddTimes(const std::string& what, const std::string& files, const std::vector<double>& program,
              const std::string& refName, const std::vector<double>& reference, double goal) {
    const double p = Median(program);
    const double r = Median(reference);
    const double ratio = r > 0 ? p / r : 0;
    Row row{what + refName, what, files, Ms(p), refName + " " + Ms(r), Ratio(ratio), "", false};
    if (goal > 0) {
        row.goal = "≤ " + Ratio(goal);
        row.missed = ratio > goal;
    }
    Progress("  %-40s %s vs %s = %s\n", what.c_str(), row.program.c_str(), row.reference.c_str(),
             row.ratio.c_str());
    rows.push_back(row);
}

void PrintTable() {
    std::map<std::string, std::size_t> firstSeen;
    for (const Row& row : rows)
        firstSeen.emplace(row.group, firstSeen.size());
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return firstSeen[a.group] < firstSeen[b.group];
    });
    std::printf("| Measurement | Files | Program (median) | Reference (median) | Ratio | Goal |\n");
    std::printf("|---|--:|--:|--:|--:|:-:|\n");
    for (const Row& row : rows) {
        std::printf("| %s | %s | %s | %s | %s | %s%s |\n", row.what.c_str(), row.files.c_str(),
                    row.program.c_str(), row.reference.c_str(), row.ratio.c_str(), row.goal.c_str(),
                    row.goal.empty() ? "" : (row.missed ? " missed" : " met"));
    }
}

// ---------------------------------------------------------------------------
// Measurements

void CheckRenamed(const std::string& who, const std::string& folder,
                  const std::vector<std::string>& expected) {
    if (bench::SortedNames(folder) != expected)
        throw std::runtime_error(who + " left other names in " + folder +
                                 " than stripping them gives");
}

// The drivers' figures: what the user waits for, and the handler's share.
struct DriverTimes {
    std::vector<double> total, handler;
    void Add(const DriverTiming& t) {
        total.push_back(t.total);
        handler.push_back(t.handler);
    }
};

void MeasureEnter(const Options& o, std::size_t n, const std::string& folder,
                  const std::string& warm) {
    DriverTimes program;
    std::vector<double> reference;
    for (int rep = 0; rep < o.RepsFor(n); ++rep) {
        program.Add(Driver({Bin("bench_pairscope"), "enter", folder, warm}, o.work));
        Child ls{{"ls", "-1", folder}, o.work};
        ls.capture = false;
        reference.push_back(Run(ls).seconds);
    }
    AddTimes("pairscope: enter the folder", Grouped(n), program.total, "`ls -1`", reference, 1.5);
}

// A folder to rename, its creation written out to the disk before any clock
// starts, so that no rename run shares the disk with the writeback of the
// files just made (the loop would start at once, the drivers only after
// starting Qt).
void MakeFreshCollection(const std::string& folder, std::size_t n) {
    bench::MakeCollection(folder, n);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
}

void MeasureExecute(const Options& o, std::size_t n, const std::string& warm) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i)
        names.push_back(bench::CollectionName(i));
    const std::vector<std::string> expected = bench::ExpectedAfterStrip(names);
    DriverTimes program;
    std::vector<double> loop, perl;
    const std::string folder = o.work + "/fresh";
    for (int rep = 0; rep < o.RepsFor(n); ++rep) {
        MakeFreshCollection(folder, n);
        program.Add(Driver({Bin("bench_digitpeel"), "execute", folder, warm}, o.work));
        CheckRenamed("digitpeel", folder, expected);
        bench::RemoveCollection(folder);

        MakeFreshCollection(folder, n);
        loop.push_back(RenameLoop(folder));
        CheckRenamed("the renameat2 loop", folder, expected);
        bench::RemoveCollection(folder);

        MakeFreshCollection(folder, n);
        perl.push_back(PerlRename(folder, o.work));
        CheckRenamed("perl's rename", folder, expected);
        bench::RemoveCollection(folder);
    }
    AddTimes("digitpeel: Ausführung", Grouped(n), program.total, "renameat2 loop", loop, 1.25);
    AddTimes("digitpeel: Ausführung, handler alone", Grouped(n), program.handler, "renameat2 loop",
             loop, 0);
    AddTimes("digitpeel: Ausführung", Grouped(n), program.total, "perl `rename`", perl, 0);
}

void MeasurePreview(const Options& o, std::size_t n, const std::string& folder,
                    const std::string& warm) {
    const std::vector<std::string> names = ListedFiles(folder);
    DriverTimes program;
    std::vector<double> reference;
    for (int rep = 0; rep < o.RepsFor(n); ++rep) {
        program.Add(Driver({Bin("bench_digitpeel"), "preview", folder, warm}, o.work));
        reference.push_back(StripRuleLoop(names));
    }
    AddTimes("digitpeel: Vorschau", Grouped(n), program.total, "rule loop", reference,
             GoalAtLarge(n, 3));
    AddTimes("digitpeel: Vorschau, handler alone", Grouped(n), program.handler, "rule loop",
             reference, 0);
}

void MeasureScissors(const Options& o, std::size_t n, const std::string& folder,
                     const std::string& warm) {
    const std::vector<PairRow> table = BuildPairTable(ListedFiles(folder)).Rows;
    DriverTimes program;
    std::vector<double> reference;
    for (int rep = 0; rep < o.RepsFor(n); ++rep) {
        program.Add(Driver({Bin("bench_pairscope"), "scissors", folder, warm, kCutText}, o.work));
        reference.push_back(CutRuleLoop(table));
    }
    AddTimes("pairscope: cut \"" + std::string(kCutText) + "\" from every row",
             Grouped(n) + " (" + Grouped(table.size()) + " rows)", program.total, "rule loop",
             reference, GoalAtLarge(n, 3));
}

// pairscope keeps its start folder beside its executable, so it runs from a
// copy of its own with an INI file that names the folder to show.
struct PairscopeCopy {
    std::string dir;
    std::string exe;

    explicit PairscopeCopy(const std::string& work) : dir(work + "/pairscope-copy") {
        bench::MakeFolder(dir);
        exe = dir + "/pairscope";
        std::ifstream in(Bin("pairscope"), std::ios::binary);
        std::ofstream out(exe, std::ios::binary);
        out << in.rdbuf();
        out.close();
        if (!in || !out || chmod(exe.c_str(), 0755) != 0)
            throw std::runtime_error("cannot copy pairscope to " + exe);
    }
    ~PairscopeCopy() {
        std::remove(exe.c_str());
        std::remove((dir + "/pairscope.ini").c_str());
        rmdir(dir.c_str());
    }
    void Show(const std::string& folder) const {
        std::ofstream ini(dir + "/pairscope.ini", std::ios::binary | std::ios::trunc);
        ini << "[Start]\nPath=" << folder << "\n";
    }
};

Child Meter(const std::vector<std::string>& program, const std::string& cwd, bool hwm,
            const std::string& work) {
    Child child{{Bin("bench_start_meter")}, work};
    if (hwm)
        child.argv.push_back("--hwm");
    child.argv.insert(child.argv.end(), {"--cwd", cwd, "--"});
    child.argv.insert(child.argv.end(), program.begin(), program.end());
    child.env["QT_QPA_PLATFORM"] = "xcb";
    return child;
}

double StartSeconds(const std::vector<std::string>& program, const std::string& cwd,
                    const std::string& work) {
    return Numbers(Run(Meter(program, cwd, false, work)).out).front();
}

void MeasureStart(const Options& o, const PairscopeCopy& pairscope, const std::string& empty) {
    pairscope.Show(empty);
    const int reps = std::max(o.reps, 11); // a start is short: more turns cost little
    const std::vector<std::string> bare{Bin("bench_bare_window")};
    const std::vector<std::string> labelled{Bin("bench_bare_window"), "--label"};
    std::vector<double> bareTimes, labelledTimes, ps, dp;
    for (int rep = 0; rep < reps; ++rep) {
        bareTimes.push_back(StartSeconds(bare, empty, o.work));
        ps.push_back(StartSeconds({pairscope.exe}, empty, o.work));
        labelledTimes.push_back(StartSeconds(labelled, empty, o.work));
        bareTimes.push_back(StartSeconds(bare, empty, o.work));
        dp.push_back(StartSeconds({Bin("digitpeel")}, empty, o.work));
    }
    AddTimes("pairscope: start to first window", "-", ps, "bare Qt window", bareTimes, 1.2);
    AddTimes("digitpeel: start to first window", "-", dp, "bare Qt window", bareTimes, 1.2);
    AddTimes("bare Qt window with one label: start", "-", labelledTimes, "bare Qt window",
             bareTimes, 0);
}

double PeakKiB(const Child& meter) {
    std::vector<double> peaks;
    for (int rep = 0; rep < 3; ++rep)
        peaks.push_back(Numbers(Run(meter).out).at(1));
    return Median(peaks);
}

void AddMemory(const std::string& what, std::size_t n, double peakKiB, double emptyKiB) {
    const double perFile = (peakKiB - emptyKiB) * 1024 / static_cast<double>(n);
    char program[64], reference[64], ratio[64];
    std::snprintf(program, sizeof program, "%.1f MiB", peakKiB / 1024);
    std::snprintf(reference, sizeof reference, "empty folder %.1f MiB", emptyKiB / 1024);
    std::snprintf(ratio, sizeof ratio, "%.0f B/file", perFile);
    Progress("  %-40s %s vs %s = %s\n", what.c_str(), program, reference, ratio);
    const bool goal = n >= kLargeFolder;
    rows.push_back({what, what, Grouped(n), program, reference, ratio, goal ? "≤ 300 B/file" : "",
                    goal && perFile > 300});
}

// ---------------------------------------------------------------------------

std::vector<std::size_t> ParseSizes(const std::string& text) {
    std::vector<std::size_t> sizes;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        sizes.push_back(std::stoul(item));
    return sizes;
}

std::string FirstLineOf(const std::string& path, const std::string& prefix) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) {
            const std::size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    }
    return "unknown";
}

std::string QtVersion() {
    std::string qt = Run(Child{{Bin("bench_digitpeel"), "version"}, "/"}).out;
    qt.erase(qt.find_last_not_of("\n ") + 1);
    return qt;
}

void PrintMachine(const std::string& qt) {
    utsname name{};
    uname(&name);
    std::printf("Machine: %ld cores (nproc), %s, Linux %s, Qt %s\n\n",
                sysconf(_SC_NPROCESSORS_ONLN), FirstLineOf("/proc/cpuinfo", "model name").c_str(),
                name.release, qt.c_str());
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--sizes" && hasValue) {
            o.sizes = ParseSizes(argv[++i]);
        } else if (arg == "--reps" && hasValue) {
            o.reps = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--reps-large" && hasValue) {
            o.repsLarge = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--only" && hasValue) {
            std::istringstream in(argv[++i]);
            std::string item;
            while (std::getline(in, item, ','))
                o.only.insert(item);
        } else if (arg == "--work" && hasValue) {
            o.work = argv[++i];
        } else {
            std::fprintf(stderr, "usage: tidy_bench [--sizes N,N,...] [--reps N] [--reps-large N] "
                                 "[--only enter,execute,preview,scissors,start,memory] "
                                 "[--work DIR]\n");
            return 2;
        }
    }
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "tidy_bench: cannot find its own folder\n");
        return 1;
    }
    binDir.assign(self, static_cast<std::size_t>(length));
    binDir.erase(binDir.rfind('/'));
    if (o.work.empty())
        o.work = binDir + "/../bench-folders";

    std::string qt;
    try {
        bench::RemoveCollection(o.work + "/fresh");
        mkdir(o.work.c_str(), 0755);
        logPath = o.work + "/child.log";
        qt = QtVersion();
        const std::string warm = o.work + "/warm";
        const std::string empty = o.work + "/empty";
        bench::RemoveCollection(warm);
        bench::RemoveCollection(empty);
        bench::MakeCollection(warm, 40);
        bench::MakeFolder(empty);

        for (std::size_t n : o.sizes) {
            const std::string folder = o.work + "/collection-" + std::to_string(n);
            Progress("%s files: making the folder\n", Grouped(n).c_str());
            bench::RemoveCollection(folder);
            bench::MakeCollection(folder, n);
            if (o.Wants("enter"))
                MeasureEnter(o, n, folder, warm);
            if (o.Wants("execute"))
                MeasureExecute(o, n, warm);
            if (o.Wants("preview"))
                MeasurePreview(o, n, folder, warm);
            if (o.Wants("scissors"))
                MeasureScissors(o, n, folder, warm);
            if (o.Wants("memory")) {
                const PairscopeCopy pairscope(o.work);
                pairscope.Show(empty);
                const double psEmpty = PeakKiB(Meter({pairscope.exe}, empty, true, o.work));
                pairscope.Show(folder);
                const double psFull = PeakKiB(Meter({pairscope.exe}, empty, true, o.work));
                AddMemory("pairscope: peak memory, folder shown", n, psFull, psEmpty);
                const double dpEmpty = PeakKiB(Meter({Bin("digitpeel")}, empty, true, o.work));
                const double dpFull = PeakKiB(Meter({Bin("digitpeel")}, folder, true, o.work));
                AddMemory("digitpeel: peak memory, folder shown", n, dpFull, dpEmpty);
            }
            bench::RemoveCollection(folder);
        }
        if (o.Wants("start")) {
            Progress("start-up\n");
            const PairscopeCopy pairscope(o.work);
            MeasureStart(o, pairscope, empty);
        }
        bench::RemoveCollection(warm);
        bench::RemoveCollection(empty);
        std::remove(logPath.c_str());
        rmdir(o.work.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tidy_bench: %s\n", e.what());
        return 1;
    }

    PrintMachine(qt);
    PrintTable();
    return 0;
}
