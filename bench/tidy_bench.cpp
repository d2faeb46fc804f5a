// SPDX-License-Identifier: GPL-3.0-or-later
// tidy_bench [--sizes N,N,...] [--reps N] [--reps-large N] [--only WHAT,...] [--work DIR]
//            [--cpu N]
//
// Measures the programs side by side with what the system itself needs for
// the same job, in one run, and prints a Markdown table of medians and ratios:
//   enter     pairscope entering a folder           vs  readdir + the same sort in process, `ls -1`
//   execute   digitpeel's "Ausführung"              vs  a renameat2 loop in name order, perl's rename
//   preview   digitpeel's "Vorschau"                vs  readdir + sort; the stripping rule in a loop
//   keystroke the first letter into digitpeel's memo vs  readdir + sort; the same letter into a
//             after "Vorschau"                          QPlainTextEdit that holds the same lines
//   scissors  pairscope's cut                       vs  readdir + sort; the cut rule in a loop
//   start     each program up to its first window   vs  a bare Qt window with one label, and without
//   memory    peak memory with the folder shown, less the same program on an empty folder;
//             for digitpeel also what "Ausführung" adds to the idle window
// The window operations run in drivers (bench_pairscope, bench_digitpeel) on
// the offscreen platform; start and memory are real processes on the X
// display in $DISPLAY (run this under tools/with-xvfb). Every helper program
// is looked up beside this one.
//
// Every figure is the median of its runs, program and reference taking turns
// so that a disturbance on the machine hits both alike; a ratio is the median
// of the ratios of the runs taken together, printed with the lowest and the
// highest of them. Everything measured runs on one CPU (`--cpu`, else the one
// the bench starts on), program and reference alike: the CPUs of a virtual
// machine need not be equally fast, and a pair split across two would compare
// the CPUs. Given a folder bigger than 100,000 files as well as that one, the
// table also sets the instructions per file of enter, Vorschau and Ausführung
// on the bigger one against that one's (counted once a size under callgrind),
// and the times per file for information. Each run's result is checked
// before its time counts: a program that did less than its reference (fewer
// rows, fewer lines, no renames, another folder) stops the bench. Rows marked
// "(former ...)" show a goal the steps were once held to; they are not judged.

#include "collection.h"
#include "huge_pages.h"
#include "pair_table.h"
#include "platform/core/bulk_memory.h"
#include "platform/core/ini_file.h"
#include "platform/core/listing.h"
#include "platform/core/process.h"
#include "platform/core/text.h"
#include "strip_number.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sched.h>
#include <set>
#include <span>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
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
// Where digitpeel's "Ausführung" lies in its window (the button's centre).
constexpr const char* kExecuteButton = "312,302";

// A goal's cell: "≤ 0.50x" judged, "(former ≤ 1.50x)" for information.
struct Goal {
    double limit = 0; ///< 0: no goal
    bool former = false;

    static Goal Now(double limit) { return {limit, false}; }
    static Goal Former(double limit) { return {limit, true}; }
};

// The goals for the bare rules and for memory hold for the big folder: on a
// small one the fixed costs of a window (one paint, a few pages of memory)
// outweigh what a file costs, and the figure shows only that.
constexpr std::size_t kLargeFolder = 100000;
Goal GoalAtLarge(std::size_t n, double goal) {
    return n >= kLargeFolder ? Goal::Now(goal) : Goal{};
}
// A goal the steps were held to before, shown for information.
Goal FormerAtLarge(std::size_t n, double goal) {
    return n >= kLargeFolder ? Goal::Former(goal) : Goal{};
}

struct Options {
    std::vector<std::size_t> sizes{1000, 10000, 100000};
    int reps = 9;
    int repsLarge = 9; ///< for folders of 100,000 files and more
    std::set<std::string> only;
    std::string work;
    int cpu = -1; ///< the CPU everything measured runs on; -1: the one the bench starts on
    bool Wants(const std::string& what) const { return only.empty() || only.count(what) != 0; }
    /// Whether the instructions of the steps are counted on a folder of
    /// `size` files: for the growth rows, which need the large folder and a
    /// bigger one in the same run.
    bool CountsFor(std::size_t size) const {
        const bool large = std::count(sizes.begin(), sizes.end(), kLargeFolder) > 0;
        const bool bigger = std::any_of(sizes.begin(), sizes.end(),
                                        [](std::size_t n) { return n > kLargeFolder; });
        return large && bigger && size >= kLargeFolder;
    }
    int RepsFor(std::size_t size) const { return size >= kLargeFolder ? repsLarge : reps; }
};

void Progress(const char* format, auto... args) {
    // A text without arguments is no format: the hardening flags refuse it as one.
    if constexpr (sizeof...(args) == 0)
        std::fputs(format, stderr);
    else
        std::fprintf(stderr, format, args...);
    std::fflush(stderr);
}

[[noreturn]] void Wrong(const std::string& what) {
    throw std::runtime_error(what);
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
    bool judged = true; ///< false for a former goal, shown for information only
};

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

// The runs' ratios, each run's program over the same run's reference: their
// median, and the lowest and highest as the spread.
struct Spread {
    double median = 0, lowest = 0, highest = 0;
};

Spread PairedRatio(const std::vector<double>& program, const std::vector<double>& reference) {
    if (program.size() != reference.size())
        Wrong("program and reference ran a different number of times");
    std::vector<double> ratios;
    for (std::size_t i = 0; i < program.size(); ++i) {
        if (reference[i] > 0)
            ratios.push_back(program[i] / reference[i]);
    }
    if (ratios.empty())
        return {};
    const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    return {Median(ratios), *lowest, *highest};
}

// "1.04x (0.98-1.11)": the median with the spread of the runs.
std::string RatioWithSpread(const Spread& spread) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2fx (%.2f-%.2f)", spread.median, spread.lowest,
                  spread.highest);
    return text;
}

std::string Faults(const std::vector<double>& faults) {
    return faults.empty() ? "" : ", " + Grouped(static_cast<std::size_t>(Median(faults))) + " faults";
}

class Table {
public:
    /// `faults` (optional) are the program's page faults in each run.
    void AddTimes(const std::string& what, const std::string& files,
                  const std::vector<double>& program, const std::string& refName,
                  const std::vector<double>& reference, Goal goal,
                  const std::vector<double>& faults = {}) {
        const Spread ratio = PairedRatio(program, reference);
        Add(Judged({what + refName, what, files, Ms(Median(program)) + Faults(faults),
                    refName + " " + Ms(Median(reference)), RatioWithSpread(ratio), "", false},
                   goal, Ratio(goal.limit), ratio.median));
    }

    /// A figure held against a limit of its own, the reference only shown
    /// beside it.
    void AddTimesWithin(const std::string& what, const std::string& files,
                        const std::vector<double>& program, const std::string& refName,
                        const std::vector<double>& reference, Goal limitSeconds) {
        const double median = Median(program);
        Add(Judged({what + refName, what, files, Ms(median), refName + " " + Ms(Median(reference)),
                    RatioWithSpread(PairedRatio(program, reference)), "", false},
                   limitSeconds, Ms(limitSeconds.limit), median));
    }

    void AddMemory(const std::string& what, const std::string& refName, std::size_t n,
                   const std::vector<double>& peakKiB, const std::vector<double>& baseKiB,
                   Goal goal) {
        if (peakKiB.size() != baseKiB.size())
            Wrong("memory runs of program and reference differ in number");
        std::vector<double> perFile;
        for (std::size_t i = 0; i < peakKiB.size(); ++i)
            perFile.push_back((peakKiB[i] - baseKiB[i]) * 1024 / static_cast<double>(n));
        const double bytes = Median(perFile);
        char program[64], reference[64], ratio[64], limit[64] = "";
        std::snprintf(program, sizeof program, "%.1f MiB", Median(peakKiB) / 1024);
        std::snprintf(reference, sizeof reference, "%s %.1f MiB", refName.c_str(),
                      Median(baseKiB) / 1024);
        std::snprintf(ratio, sizeof ratio, "%.0f B/file", bytes);
        if (goal.limit > 0)
            std::snprintf(limit, sizeof limit, "%.0f B/file", goal.limit);
        Add(Judged({what, what, Grouped(n), program, reference, ratio, "", false}, goal, limit,
                   bytes));
    }

    /// A figure without a reference of its own.
    void AddAlone(const std::string& what, const std::string& files,
                  const std::vector<double>& seconds) {
        Add({what, what, files, Ms(Median(seconds)), "-", "-", "", false});
    }

    /// Notes the program's median time on a folder of `n` files, so that
    /// AddGrowth can set the cost per file on a bigger folder against the
    /// large folder's.
    void NotePerFile(const std::string& what, std::size_t n, const std::vector<double>& seconds) {
        perFile_[what].program[n] = Median(seconds) / static_cast<double>(n);
    }

    /// As NotePerFile, for the reference of the row `what`: its growth is
    /// shown beside the program's, so that a cost the work itself adds per
    /// file on a bigger folder (the file system's own index, say) is told
    /// apart from one the program adds.
    void NoteReferencePerFile(const std::string& what, const std::string& reference,
                              std::size_t n, const std::vector<double>& seconds) {
        PerFile& costs = perFile_[what];
        costs.referenceName = reference;
        costs.reference[n] = Median(seconds) / static_cast<double>(n);
    }

    /// The instructions the operation `what` executed on a folder of `n`
    /// files, the program's and its reference's.
    void NoteInstructions(const std::string& what, const std::string& reference, std::size_t n,
                          double program, double referenceCount) {
        PerFile& costs = instructions_[what];
        costs.referenceName = reference;
        costs.program[n] = program / static_cast<double>(n);
        costs.reference[n] = referenceCount / static_cast<double>(n);
    }

    /// For every folder bigger than the large one measured in the same run:
    /// the cost per file there over the cost per file on the large folder. A
    /// step that grows faster than the folder (a sort, a layout, a scroll
    /// bar) shows here. Judged by instructions, which the run's state of the
    /// machine does not change; the times, which swing from run to run on a
    /// virtual machine, follow for information. Each row is followed by its
    /// reference's growth.
    void AddGrowth(double goal) {
        AddGrowthRows(instructions_, "instructions per file", Goal::Now(goal));
        AddGrowthRows(perFile_, "time per file", Goal::Former(goal));
    }

    void Print() {
        std::map<std::string, std::size_t> firstSeen;
        for (const Row& row : rows_)
            firstSeen.emplace(row.group, firstSeen.size());
        std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) {
            return firstSeen[a.group] < firstSeen[b.group];
        });
        std::printf(
            "| Measurement | Files | Program (median) | Reference (median) | Ratio | Goal |\n");
        std::printf("|---|--:|--:|--:|--:|:-:|\n");
        for (const Row& row : rows_) {
            std::printf("| %s | %s | %s | %s | %s | %s%s |\n", row.what.c_str(), row.files.c_str(),
                        row.program.c_str(), row.reference.c_str(), row.ratio.c_str(),
                        row.goal.c_str(),
                        row.goal.empty() || !row.judged ? "" : (row.missed ? " missed" : " met"));
        }
    }

private:
    using CostPerFile = std::map<std::size_t, double>; ///< a cost a file, by folder size

    struct PerFile {
        CostPerFile program;
        std::string referenceName; ///< empty where no reference growth is noted
        CostPerFile reference;
    };
    using Costs = std::map<std::string, PerFile>;

    /// `row` with the goal's cell: `limit` the limit as the row shows it,
    /// `figure` what is held against it.
    static Row Judged(Row row, Goal goal, const std::string& limit, double figure) {
        if (goal.limit <= 0)
            return row;
        row.goal = goal.former ? "(former ≤ " + limit + ")" : "≤ " + limit;
        row.judged = !goal.former;
        row.missed = figure > goal.limit;
        return row;
    }

    void AddGrowthRows(const Costs& all, const std::string& unit, Goal goal) {
        for (const auto& [what, costs] : all) {
            for (const auto& entry : costs.program) {
                const std::size_t n = entry.first;
                if (n <= kLargeFolder ||
                    !AddGrowthRow(what, what + ": " + unit, costs.program, n, unit, goal))
                    continue;
                if (!costs.referenceName.empty())
                    AddGrowthRow(what,
                                 costs.referenceName + " (reference of " + what + "): " + unit,
                                 costs.reference, n, unit, {});
            }
        }
    }

    /// The growth row of folder `n` against the large folder; false, and no
    /// row, unless both were measured.
    bool AddGrowthRow(const std::string& what, const std::string& label,
                      const CostPerFile& costs, std::size_t n, const std::string& unit,
                      Goal goal) {
        const auto large = costs.find(kLargeFolder);
        const auto big = costs.find(n);
        if (large == costs.end() || big == costs.end())
            return false;
        const double growth = big->second / large->second;
        const bool byTime = unit == "time per file";
        const auto cost = [&](double perFile) {
            char text[64];
            if (byTime)
                std::snprintf(text, sizeof text, "%.3f µs/file", perFile * 1e6);
            else
                std::snprintf(text, sizeof text, "%.0f instructions/file", perFile);
            return std::string(text);
        };
        Add(Judged({"growth " + what + unit, label, Grouped(n), cost(big->second),
                    "at " + Grouped(kLargeFolder) + ": " + cost(large->second), Ratio(growth), "",
                    false},
                   goal, Ratio(goal.limit), growth));
        return true;
    }

    void Add(const Row& row) {
        Progress("  %-52s %s vs %s = %s\n", row.what.c_str(), row.program.c_str(),
                 row.reference.c_str(), row.ratio.c_str());
        rows_.push_back(row);
    }

    std::vector<Row> rows_;
    Costs perFile_;
    Costs instructions_;
};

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

// What the bench passes around: where its helpers are, where it works, and
// the table it fills.
struct Bench {
    Options o;
    std::string binDir;
    std::string logPath; ///< every child's standard error
    Table table;

    std::string Bin(const std::string& name) const { return binDir + "/" + name; }

    // Runs `child` to its end. Its standard error goes to the log; a failure
    // throws with the log's tail, so a broken driver is seen rather than timed.
    ChildResult Run(const Child& child) const {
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
            Wrong("pipe failed");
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
        const int spawned =
            posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            Wrong("cannot start " + child.argv[0] + ": " + std::strerror(spawned));
        ChildResult result;
        if (child.capture) {
            close(pipeFds[1]);
            char buffer[65536];
            ssize_t got = 0;
            while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0 ||
                   (got < 0 && errno == EINTR)) {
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
            std::string text((std::istreambuf_iterator<char>(log)),
                             std::istreambuf_iterator<char>());
            if (text.size() > 2000)
                text = "..." + text.substr(text.size() - 2000);
            Wrong(child.argv[0] + " failed (status " + std::to_string(status) + "):\n" + text);
        }
        return result;
    }
};

// The figures a driver or meter printed (one line of numbers).
std::vector<double> Numbers(const std::string& out) {
    std::istringstream in(out);
    std::vector<double> numbers;
    double value = 0;
    while (in >> value)
        numbers.push_back(value);
    if (numbers.empty())
        Wrong("no figure in the output: " + out);
    return numbers;
}

struct DriverRun {
    double total = 0;   ///< until the result is on the (offscreen) screen
    double handler = 0; ///< of which the handler, before the event loop took over
    long faults = 0;    ///< page faults in the process meanwhile
    std::vector<long> results;
};

Child DriverChild(const Bench& b, const std::vector<std::string>& args) {
    Child child{args, b.o.work};
    child.env["QT_QPA_PLATFORM"] = "offscreen";
    return child;
}

// A driver's line: its two times and its page faults, then `results` figures
// of what it did.
DriverRun ParseDriver(const std::string& who, const std::string& out, std::size_t results) {
    const std::vector<double> figures = Numbers(out);
    if (figures.size() != 3 + results)
        Wrong(who + " printed " + std::to_string(figures.size()) + " figures, not " +
              std::to_string(3 + results));
    DriverRun run{figures[0], figures[1], static_cast<long>(figures[2]), {}};
    for (std::size_t i = 3; i < figures.size(); ++i)
        run.results.push_back(static_cast<long>(figures[i]));
    return run;
}

DriverRun Driver(const Bench& b, const std::vector<std::string>& args, std::size_t results) {
    return ParseDriver(args.front(), b.Run(DriverChild(b, args)).out, results);
}

void Expect(const std::string& who, const std::string& what, long got, long expected) {
    if (got != expected)
        Wrong(who + " left " + std::to_string(got) + " " + what + ", not " +
              std::to_string(expected));
}

// The drivers' figures: what the user waits for, and the handler's share.
struct DriverTimes {
    std::vector<double> total, handler, faults;
    void Add(const DriverRun& run) {
        total.push_back(run.total);
        handler.push_back(run.handler);
        faults.push_back(static_cast<double>(run.faults));
    }
};

// The user-space instructions `child` executes while `function` runs (a
// driver's bench::Timed, a reference's loop), counted by callgrind: Qt's
// start, the window's warm-up and the listing before the clock are left out.
// A count does not change with how busy the machine is or how dear its fresh
// pages are that minute, as a time does, so the growth from one folder to a
// bigger one is judged by it. (`perf stat -e instructions:u` counts the same
// where the machine has a performance counter, but for the whole process.)
// `out` gets what the child printed, to be checked as a timed run's is.
double Instructions(const Bench& b, Child child, const std::string& function,
                    std::string* out = nullptr) {
    const std::string file = b.o.work + "/callgrind.out";
    std::vector<std::string> argv{"valgrind", "--tool=callgrind", "--collect-atstart=no",
                                  "--toggle-collect=" + function,
                                  "--callgrind-out-file=" + file};
    argv.insert(argv.end(), child.argv.begin(), child.argv.end());
    child.argv = std::move(argv);
    const ChildResult result = b.Run(child);
    if (out != nullptr)
        *out = result.out;
    std::ifstream in(file);
    std::string line;
    double count = -1;
    while (std::getline(in, line)) {
        for (const char* key : {"totals:", "summary:"}) {
            if (line.rfind(key, 0) == 0)
                count = std::strtod(line.c_str() + std::strlen(key), nullptr);
        }
    }
    in.close();
    std::remove(file.c_str());
    if (count <= 0)
        Wrong("callgrind counted nothing in " + function + " of " + child.argv.back());
    return count;
}

// A driver's operation under callgrind, its figures checked as Driver's are.
double DriverInstructions(const Bench& b, const std::vector<std::string>& args, std::size_t results,
                          std::vector<long>& left) {
    std::string out;
    const double count = Instructions(b, DriverChild(b, args), "*bench::Timed*", &out);
    left = ParseDriver(args.front() + " under callgrind", out, results).results;
    return count;
}

// What a reference child printed (ReferenceChild): its seconds, and the
// texts it produced, by which its work is checked.
struct ReferenceRun {
    double seconds = 0;
    long count = 0;
};

ReferenceRun ParseReference(const std::string& who, const std::string& out) {
    const std::vector<double> figures = Numbers(out);
    if (figures.size() != 2)
        Wrong(who + " printed no count");
    return {figures[0], static_cast<long>(figures[1])};
}

// A reference run in a child of its own (`tidy_bench --MODE FOLDER`), under
// callgrind, counting `function`; the child must have produced `expected`
// of `what`, as a timed run must.
double ReferenceInstructions(const Bench& b, const std::vector<std::string>& mode,
                             const std::string& function, const std::string& what, long expected) {
    Child child{{b.Bin("tidy_bench")}, b.o.work};
    child.argv.insert(child.argv.end(), mode.begin(), mode.end());
    std::string out;
    const double count = Instructions(b, child, function, &out);
    std::string who = "tidy_bench";
    for (std::size_t i = 0; i + 1 < mode.size(); ++i)
        who += " " + mode[i];
    who += " under callgrind";
    Expect(who, what, ParseReference(who, out).count, expected);
    return count;
}

// ---------------------------------------------------------------------------
// References

// The order the folder list shows names in: ASCII letters without case, ties
// by bytes; the same order as the program's, written here on its own so that
// the reference does not lean on the code it is measured against.
bool ListOrder(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(platform::AsciiLower(a[i]));
        const auto y = static_cast<unsigned char>(platform::AsciiLower(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// A name's first eight bytes, ASCII letters lowered, as one integer that
// orders names as ListOrder does as far as it reaches (the first byte in the
// highest place; a short name is padded with zeros, which no name holds).
std::uint64_t SortKey(std::string_view name) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        key <<= 8;
        if (i < name.size())
            key |= static_cast<unsigned char>(platform::AsciiLower(name[i]));
    }
    return key;
}

// What entering a folder needs at least: read it, keep the names, sort them
// as the list does. The best known way on this machine: the names go back to
// back into blocks reserved in huge pages (no allocation of their own, a page
// fault per 2 MiB), and are sorted as views carrying an integer key of their
// first eight bytes, so that nearly every comparison is one integer
// comparison and a step moves 24 bytes, not a string; the views' index is
// reserved from the folder's size at once. Returns the seconds;
// `count` gets the names found.
[[gnu::noinline]] double ReaddirSorted(const std::string& folder, std::size_t& count) {
    struct Keyed {
        std::uint64_t key;
        std::string_view name;
    };
    const Clock::time_point start = Clock::now();
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        Wrong("cannot open " + folder);
    std::vector<platform::BulkBlock> blocks;
    char* free = nullptr;
    std::size_t left = 0;
    std::vector<Keyed, bench::HugePageAllocator<Keyed>> names;
    // Room for as many entries as the folder's size can hold (12 bytes at
    // least each), so that the index never grows by copying.
    struct stat st;
    if (fstat(dirfd(dir), &st) == 0 && st.st_size > 0)
        names.reserve(static_cast<std::size_t>(st.st_size) / 12);
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::size_t size = std::strlen(entry->d_name);
        if (size > left) {
            free = blocks.emplace_back(platform::kHugePageBytes).data();
            left = platform::kHugePageBytes;
        }
        std::memcpy(free, entry->d_name, size);
        const std::string_view name(free, size);
        free += size;
        left -= size;
        names.push_back({SortKey(name), name});
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), [](const Keyed& a, const Keyed& b) {
        return a.key != b.key ? a.key < b.key : ListOrder(a.name, b.name);
    });
    const double seconds = SecondsSince(start);
    count = names.size();
    return seconds;
}

// The system-call limit of a rename run over names already listed, as the
// program has them once it shows the folder: strip every name and rename
// those that change, in the list's order, refusing to replace anything. The
// clock covers what the program's handler does, nothing before.
[[gnu::noinline]] double RenameLoop(const std::string& folder,
                                    const std::vector<std::string>& names) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        Wrong("cannot open " + folder);
    const Clock::time_point start = Clock::now();
    for (const std::string& name : names) {
        const std::string stripped = digitpeel::StripLeadingNumber(name);
        if (stripped == name || digitpeel::IsConversionError(stripped, name))
            continue;
        // A refusal is not looked at here: the caller compares the folder
        // with what the renames must leave.
        renameat2(dir, name.c_str(), dir, stripped.c_str(), RENAME_NOREPLACE);
    }
    const double seconds = SecondsSince(start);
    close(dir);
    return seconds;
}

// perl's rename fed `listPath` (names, each ended by a zero byte) in `folder`.
double PerlRename(const Bench& b, const std::string& folder, const std::string& listPath) {
    Child child{{"rename", "-0", kPerlStrip}, folder, listPath};
    child.capture = false;
    return b.Run(child).seconds;
}

// The least a preview of the names can do: the rule over each name where it
// is stored, as a view of the part it keeps (no copy, no buffer), that part
// appended to one block reserved for all of them, and where each line lies in
// one reserved index. Block and index are fresh memory in huge pages each
// run, as a fresh program's are, so that no run finds its pages already
// touched by an earlier one.
[[gnu::noinline]] double StripRuleLoop(std::span<const std::string_view> names,
                                       std::size_t& changed) {
    using Index = std::vector<std::string_view, bench::HugePageAllocator<std::string_view>>;
    const Clock::time_point start = Clock::now();
    std::size_t bytes = 0;
    for (const std::string_view name : names)
        bytes += name.size();
    const platform::BulkBlock store(std::max<std::size_t>(bytes, 1));
    Index lines;
    lines.reserve(names.size());
    char* free = store.data();
    for (const std::string_view name : names) {
        const std::string_view kept = digitpeel::StrippedPart(name);
        // Only a name that strips to nothing needs the error text; the
        // collections hold none.
        if (kept.empty())
            Wrong("the rule left nothing of " + std::string(name));
        std::memcpy(free, kept.data(), kept.size());
        lines.emplace_back(free, kept.size());
        free += kept.size();
    }
    const double seconds = SecondsSince(start);
    changed = 0;
    for (std::size_t i = 0; i < names.size(); ++i)
        changed += lines[i] != names[i] ? 1 : 0;
    return seconds;
}

double CutRuleLoop(std::vector<std::string> lefts, std::size_t& changed) {
    const Clock::time_point start = Clock::now();
    std::size_t count = 0;
    for (std::string& left : lefts)
        count += pairscope::RemoveCutText(left, kCutText) ? 1 : 0;
    const double seconds = SecondsSince(start);
    changed = count;
    return seconds;
}

// The left texts of the pair table of `names`.
std::vector<std::string> PairLefts(std::span<const std::string_view> names) {
    std::vector<std::string> lefts;
    pairscope::BuildPairTable(
        names, [&](pairscope::PairRow&& row) { lefts.emplace_back(row.Left); });
    return lefts;
}

// ---------------------------------------------------------------------------
// Measurements

void CheckRenamed(const std::string& who, const std::string& folder,
                  const std::vector<std::string>& expected) {
    if (bench::SortedNames(folder) != expected)
        Wrong(who + " left other names in " + folder + " than stripping them gives");
}

platform::NameList ListedNames(const std::string& folder) {
    return std::move(platform::ListFolder(folder).files);
}

std::vector<std::string> ListedFiles(const std::string& folder) {
    const platform::NameList names = ListedNames(folder);
    return {names.begin(), names.end()};
}

// The listing in process, the yardstick of the interactive steps: what
// follows a listing may cost at most half of it.
double Listing(const std::string& folder, std::size_t n) {
    std::size_t found = 0;
    const double seconds = ReaddirSorted(folder, found);
    Expect("readdir", "names", static_cast<long>(found), static_cast<long>(n));
    return seconds;
}

void MeasureEnter(Bench& b, std::size_t n, const std::string& folder, const std::string& warm) {
    const long pairs = static_cast<long>(PairLefts(ListedNames(folder).Views()).size());
    DriverTimes program;
    std::vector<double> readdirTimes, lsTimes;
    for (int rep = 0; rep < b.o.RepsFor(n); ++rep) {
        const DriverRun run = Driver(b, {b.Bin("bench_pairscope"), "enter", folder, warm}, 1);
        Expect("pairscope's enter", "rows", run.results[0], pairs);
        program.Add(run);

        readdirTimes.push_back(Listing(folder, n));

        const ChildResult ls = b.Run(Child{{"ls", "-1", folder}, b.o.work});
        Expect("ls -1", "lines", std::count(ls.out.begin(), ls.out.end(), '\n'),
               static_cast<long>(n));
        lsTimes.push_back(ls.seconds);
    }
    b.table.AddTimes("pairscope: enter the folder", Grouped(n), program.total,
                     "readdir + sort in process", readdirTimes, GoalAtLarge(n, 1.5),
                     program.faults);
    b.table.NotePerFile("pairscope: enter the folder", n, program.total);
    b.table.NoteReferencePerFile("pairscope: enter the folder", "readdir + sort in process", n,
                                 readdirTimes);
    b.table.AddTimes("pairscope: enter the folder", Grouped(n), program.total, "`ls -1`", lsTimes,
                     {});
    if (b.o.CountsFor(n)) {
        std::vector<long> left;
        const double counted =
            DriverInstructions(b, {b.Bin("bench_pairscope"), "enter", folder, warm}, 1, left);
        Expect("pairscope's enter under callgrind", "rows", left.at(0), pairs);
        b.table.NoteInstructions(
            "pairscope: enter the folder", "readdir + sort in process", n, counted,
            ReferenceInstructions(b, {"--readdir-sort", folder}, "*ReaddirSorted*", "names",
                                  static_cast<long>(n)));
    }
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

std::vector<std::string> CollectionNames(std::size_t n) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i)
        names.push_back(bench::CollectionName(i));
    return names;
}

void MeasureExecute(Bench& b, std::size_t n, const std::string& warm) {
    const std::vector<std::string> expected = bench::ExpectedAfterStrip(CollectionNames(n));
    const std::string folder = b.o.work + "/fresh";
    const std::string listPath = b.o.work + "/perl-names";
    DriverTimes program;
    std::vector<double> loop, perl, perlStart;
    for (int rep = 0; rep < b.o.RepsFor(n); ++rep) {
        MakeFreshCollection(folder, n);
        const DriverRun run = Driver(b, {b.Bin("bench_digitpeel"), "execute", folder, warm}, 1);
        Expect("digitpeel's Ausführung", "memo lines", run.results[0], static_cast<long>(n));
        CheckRenamed("digitpeel", folder, expected);
        program.Add(run);
        bench::RemoveCollection(folder);

        MakeFreshCollection(folder, n);
        // Listed and in the list's order before the clock starts, as the
        // program has them when its handler starts.
        const std::vector<std::string> names = ListedFiles(folder);
        loop.push_back(RenameLoop(folder, names));
        CheckRenamed("the renameat2 loop", folder, expected);
        bench::RemoveCollection(folder);

        MakeFreshCollection(folder, n);
        {
            std::ofstream list(listPath, std::ios::binary | std::ios::trunc);
            for (const std::string& name : ListedFiles(folder))
                list << name << '\0';
        }
        perl.push_back(PerlRename(b, folder, listPath));
        CheckRenamed("perl's rename", folder, expected);
        // The interpreter and the script starting, given no name.
        perlStart.push_back(PerlRename(b, folder, "/dev/null"));
        CheckRenamed("perl's rename without names", folder, expected);
        bench::RemoveCollection(folder);
    }
    std::remove(listPath.c_str());
    std::vector<double> perlWork;
    for (std::size_t i = 0; i < perl.size(); ++i)
        perlWork.push_back(std::max(perl[i] - perlStart[i], 1e-9));
    const std::string files = Grouped(n);
    b.table.AddTimes("digitpeel: Ausführung, renames and lines on screen", files, program.total,
                     "renameat2 loop in name order", loop, GoalAtLarge(n, 1.05), program.faults);
    b.table.NotePerFile("digitpeel: Ausführung", n, program.total);
    b.table.NoteReferencePerFile("digitpeel: Ausführung", "renameat2 loop", n, loop);
    b.table.AddTimes("digitpeel: Ausführung, handler alone", files, program.handler,
                     "renameat2 loop in name order", loop, {});
    b.table.AddTimes("digitpeel: Ausführung, renames and lines on screen", files, program.total,
                     "perl `rename`", perl, {});
    b.table.AddTimes("digitpeel: Ausführung, renames and lines on screen", files, program.total,
                     "perl `rename` less its start", perlWork, {});
    if (b.o.CountsFor(n)) {
        MakeFreshCollection(folder, n);
        std::vector<long> left;
        const double counted =
            DriverInstructions(b, {b.Bin("bench_digitpeel"), "execute", folder, warm}, 1, left);
        Expect("digitpeel's Ausführung under callgrind", "memo lines", left.at(0),
               static_cast<long>(n));
        CheckRenamed("digitpeel under callgrind", folder, expected);
        bench::RemoveCollection(folder);
        MakeFreshCollection(folder, n);
        const double reference = ReferenceInstructions(b, {"--rename-loop", folder}, "*RenameLoop*",
                                                       "names", static_cast<long>(n));
        CheckRenamed("the renameat2 loop under callgrind", folder, expected);
        bench::RemoveCollection(folder);
        b.table.NoteInstructions("digitpeel: Ausführung", "renameat2 loop", n, counted, reference);
    }
    b.table.AddAlone("perl `rename`: start, no names", files, perlStart);
}

// A reference run alone in a fresh process, printing its seconds and how
// many texts it produced:
//   tidy_bench --rule-loop preview|cut FOLDER   a rule loop over FOLDER's
//                                               names; the texts it changed
//   tidy_bench --readdir-sort FOLDER            the listing; the names found
//   tidy_bench --rename-loop FOLDER             the renameat2 loop; the names
// The names a loop works on are listed before its clock. A rule loop runs so
// even when timed: run again and again in one process, it would find the
// memory, and the pages behind it, that its previous run had just given up,
// and measure warmer than any program can be.
int ReferenceChild(const std::vector<std::string>& args) {
    double seconds = 0;
    std::size_t count = 0;
    if (args.size() == 3 && args[0] == "--rule-loop" && args[1] == "preview") {
        const platform::NameList names = ListedNames(args[2]);
        seconds = StripRuleLoop(names.Views(), count);
    } else if (args.size() == 3 && args[0] == "--rule-loop" && args[1] == "cut") {
        seconds = CutRuleLoop(PairLefts(ListedNames(args[2]).Views()), count);
    } else if (args.size() == 2 && args[0] == "--readdir-sort") {
        seconds = ReaddirSorted(args[1], count);
    } else if (args.size() == 2 && args[0] == "--rename-loop") {
        const std::vector<std::string> names = ListedFiles(args[1]);
        count = names.size();
        seconds = RenameLoop(args[1], names);
    } else {
        return 2;
    }
    std::printf("%.9f %zu\n", seconds, count);
    return 0;
}

double RuleLoop(const Bench& b, const std::string& what, const std::string& folder,
                std::size_t& changed) {
    const ReferenceRun run = ParseReference(
        "the " + what + " rule loop",
        b.Run(Child{{b.Bin("tidy_bench"), "--rule-loop", what, folder}, b.o.work}).out);
    changed = static_cast<std::size_t>(run.count);
    return run.seconds;
}

void MeasurePreview(Bench& b, std::size_t n, const std::string& folder, const std::string& warm) {
    DriverTimes program;
    std::vector<double> reference, listing;
    // What comes after the handler does not grow with the folder: the lines
    // in view, the scroll bar. Qt's own text box showing a page of lines it
    // has not shown before tells how little that can cost. Its text is built
    // before its clock starts, which takes long past 100,000 lines.
    const bool withPlain = n <= kLargeFolder;
    std::vector<double> after;
    std::vector<double> plainPage;
    std::size_t changed = 0; // by the timed rule loops, which the counted one must match
    for (int rep = 0; rep < b.o.RepsFor(n); ++rep) {
        const DriverRun run = Driver(b, {b.Bin("bench_digitpeel"), "preview", folder, warm}, 1);
        Expect("digitpeel's Vorschau", "memo lines", run.results[0], static_cast<long>(n));
        program.Add(run);
        reference.push_back(RuleLoop(b, "preview", folder, changed));
        if (changed == 0)
            Wrong("the rule loop changed no name");
        listing.push_back(Listing(folder, n));
        if (withPlain) {
            after.push_back(run.total - run.handler);
            const DriverRun plain =
                Driver(b, {b.Bin("bench_digitpeel"), "page-plain", folder, warm}, 2);
            Expect("the QPlainTextEdit", "lines", plain.results[0], static_cast<long>(n));
            Expect("the QPlainTextEdit", "scrolled to its middle", plain.results[1], 1);
            plainPage.push_back(plain.total);
        }
    }
    b.table.AddTimes("digitpeel: Vorschau, lines on screen", Grouped(n), program.total,
                     "readdir + sort in process", listing, GoalAtLarge(n, 0.5), program.faults);
    b.table.AddTimes("digitpeel: Vorschau, lines on screen", Grouped(n), program.total, "rule loop",
                     reference, FormerAtLarge(n, 1.5));
    b.table.NotePerFile("digitpeel: Vorschau", n, program.total);
    b.table.NoteReferencePerFile("digitpeel: Vorschau", "rule loop", n, reference);
    b.table.AddTimes("digitpeel: Vorschau, handler alone", Grouped(n), program.handler, "rule loop",
                     reference, {});
    if (withPlain)
        b.table.AddTimes("digitpeel: Vorschau, after the handler", Grouped(n), after,
                         "QPlainTextEdit: a page of new lines", plainPage, {});
    if (b.o.CountsFor(n)) {
        std::vector<long> left;
        const double counted =
            DriverInstructions(b, {b.Bin("bench_digitpeel"), "preview", folder, warm}, 1, left);
        Expect("digitpeel's Vorschau under callgrind", "memo lines", left.at(0),
               static_cast<long>(n));
        b.table.NoteInstructions("digitpeel: Vorschau", "rule loop", n, counted,
                                 ReferenceInstructions(b, {"--rule-loop", "preview", folder},
                                                       "*StripRuleLoop*", "changed texts",
                                                       static_cast<long>(changed)));
    }
}

void MeasureKeystroke(Bench& b, std::size_t n, const std::string& folder, const std::string& warm) {
    DriverTimes program;
    std::vector<double> reference, listing;
    for (int rep = 0; rep < b.o.RepsFor(n); ++rep) {
        const DriverRun run = Driver(b, {b.Bin("bench_digitpeel"), "keystroke", folder, warm}, 2);
        Expect("digitpeel's memo", "lines", run.results[0], static_cast<long>(n));
        Expect("digitpeel's memo", "characters more after one key", run.results[1], 1);
        program.Add(run);
        const DriverRun plain =
            Driver(b, {b.Bin("bench_digitpeel"), "keystroke-plain", folder, warm}, 2);
        Expect("the QPlainTextEdit", "characters more after one key", plain.results[1], 1);
        reference.push_back(plain.total);
        listing.push_back(Listing(folder, n));
    }
    b.table.AddTimes("digitpeel: first keystroke into the memo, on screen", Grouped(n),
                     program.total, "readdir + sort in process", listing, GoalAtLarge(n, 0.5),
                     program.faults);
    b.table.AddTimesWithin("digitpeel: first keystroke into the memo, on screen", Grouped(n),
                           program.total, "QPlainTextEdit", reference, Goal::Former(0.050));
}

void MeasureScissors(Bench& b, std::size_t n, const std::string& folder, const std::string& warm) {
    const std::vector<std::string> lefts = PairLefts(ListedNames(folder).Views());
    std::size_t expectedChanged = 0;
    CutRuleLoop(lefts, expectedChanged);
    DriverTimes program;
    std::vector<double> reference, listing;
    for (int rep = 0; rep < b.o.RepsFor(n); ++rep) {
        const DriverRun run =
            Driver(b, {b.Bin("bench_pairscope"), "scissors", folder, warm, kCutText}, 2);
        Expect("pairscope's cut", "rows", run.results[0], static_cast<long>(lefts.size()));
        Expect("pairscope's cut", "changed cells", run.results[1],
               static_cast<long>(expectedChanged));
        program.Add(run);
        std::size_t changed = 0;
        reference.push_back(RuleLoop(b, "cut", folder, changed));
        Expect("the cut loop", "changed texts", static_cast<long>(changed),
               static_cast<long>(expectedChanged));
        listing.push_back(Listing(folder, n));
    }
    const std::string what = "pairscope: cut \"" + std::string(kCutText) + "\" from every row";
    const std::string files = Grouped(n) + " (" + Grouped(lefts.size()) + " rows)";
    b.table.AddTimes(what, files, program.total, "readdir + sort in process", listing,
                     GoalAtLarge(n, 0.5), program.faults);
    b.table.AddTimes(what, files, program.total, "rule loop", reference, FormerAtLarge(n, 2));
}

// pairscope keeps its start folder beside its executable, so it runs from a
// copy of its own with an INI file that names the folder to show.
struct PairscopeCopy {
    std::string dir;
    std::string exe;

    explicit PairscopeCopy(const Bench& b) : dir(b.o.work + "/pairscope-copy") {
        bench::MakeFolder(dir);
        exe = dir + "/pairscope";
        std::ifstream in(b.Bin("pairscope"), std::ios::binary);
        std::ofstream out(exe, std::ios::binary);
        out << in.rdbuf();
        out.close();
        if (!in || !out || chmod(exe.c_str(), 0755) != 0)
            Wrong("cannot copy pairscope to " + exe);
    }
    ~PairscopeCopy() {
        std::remove(exe.c_str());
        std::remove(Ini().c_str());
        rmdir(dir.c_str());
    }
    PairscopeCopy(const PairscopeCopy&) = delete;
    PairscopeCopy& operator=(const PairscopeCopy&) = delete;

    std::string Ini() const { return dir + "/pairscope.ini"; }
    void Show(const std::string& folder) const {
        std::ofstream ini(Ini(), std::ios::binary | std::ios::trunc);
        ini << "[Start]\nPath=" << folder << "\n";
    }
    // What the window stored when it was closed: the folder it showed.
    std::string Shown() const { return platform::IniFile(Ini()).ReadString("Start", "Path", ""); }
};

// `files`: how many files the program shows; the meter waits a minute, and a
// millisecond more for each file (a million files take many seconds to list,
// and many more to rename), before it gives the program up.
Child Meter(const Bench& b, const std::vector<std::string>& program, const std::string& cwd,
            const std::vector<std::string>& options, std::size_t files = 0) {
    Child child{{b.Bin("bench_start_meter")}, b.o.work};
    child.argv.insert(child.argv.end(), options.begin(), options.end());
    child.argv.insert(child.argv.end(),
                      {"--timeout", std::to_string(60 + static_cast<double>(files) / 1000)});
    child.argv.insert(child.argv.end(), {"--cwd", cwd, "--"});
    child.argv.insert(child.argv.end(), program.begin(), program.end());
    child.env["QT_QPA_PLATFORM"] = "xcb";
    return child;
}

double StartSeconds(const Bench& b, const std::vector<std::string>& program,
                    const std::string& cwd) {
    return Numbers(b.Run(Meter(b, program, cwd, {})).out).front();
}

void MeasureStart(Bench& b, const PairscopeCopy& pairscope, const std::string& empty) {
    pairscope.Show(empty);
    // A start is a new process each time, mapping Qt, the fonts and the
    // display connection afresh: its spread is wide, and only many turns
    // give a median that holds from one run of the bench to the next. A
    // turn is short, so they cost little.
    const int reps = std::max(b.o.reps, 41);
    const std::vector<std::string> bare{b.Bin("bench_bare_window")};
    const std::vector<std::string> labelled{b.Bin("bench_bare_window"), "--label"};
    std::vector<double> bareTimes, labelledTimes, ps, dp;
    const std::vector<std::string> pairscopeExe{pairscope.exe};
    const std::vector<std::string> digitpeelExe{b.Bin("digitpeel")};
    const std::vector<std::string>* commands[] = {&bare, &labelled, &pairscopeExe, &digitpeelExe};
    std::vector<double>* times[] = {&bareTimes, &labelledTimes, &ps, &dp};
    for (int rep = 0; rep < reps; ++rep) {
        // Each turn starts with another of the four, so that each takes every
        // place in a turn in turn, and none is always the first, with cold
        // libraries, or the one after it.
        for (int k = 0; k < 4; ++k) {
            const int which = (rep + k) % 4;
            times[which]->push_back(StartSeconds(b, *commands[which], empty));
        }
    }
    b.table.AddTimes("pairscope: start to first window", "-", ps, "Qt window with one label",
                     labelledTimes, Goal::Now(1.1));
    b.table.AddTimes("digitpeel: start to first window", "-", dp, "Qt window with one label",
                     labelledTimes, Goal::Now(1.1));
    b.table.AddTimes("pairscope: start to first window", "-", ps, "bare Qt window", bareTimes, {});
    b.table.AddTimes("digitpeel: start to first window", "-", dp, "bare Qt window", bareTimes, {});
    b.table.AddTimes("Qt window with one label: start", "-", labelledTimes, "bare Qt window",
                     bareTimes, {});
}

// Peak memory of pairscope showing `folder`, closed afterwards: what it
// stores on closing is the folder it showed, which must be the one asked for.
double PairscopePeak(const Bench& b, const PairscopeCopy& pairscope, const std::string& folder,
                     const std::string& cwd, std::size_t files) {
    pairscope.Show(folder);
    const double peak =
        Numbers(b.Run(Meter(b, {pairscope.exe}, cwd, {"--hwm", "--close"}, files)).out).at(1);
    if (pairscope.Shown() != folder)
        Wrong("pairscope showed " + pairscope.Shown() + " instead of " + folder);
    return peak;
}

void MeasureMemory(Bench& b, std::size_t n, const std::string& folder, const std::string& empty) {
    const int reps = b.o.RepsFor(n);
    {
        const PairscopeCopy pairscope(b);
        std::vector<double> emptyPeaks, fullPeaks;
        for (int rep = 0; rep < reps; ++rep) {
            emptyPeaks.push_back(PairscopePeak(b, pairscope, empty, empty, 0));
            fullPeaks.push_back(PairscopePeak(b, pairscope, folder, empty, n));
        }
        b.table.AddMemory("pairscope: peak memory, folder shown", "empty folder", n, fullPeaks,
                          emptyPeaks, GoalAtLarge(n, 300));
    }

    // digitpeel shows the folder it starts in; clicking "Ausführung" then
    // renames every file, which shows that the folder was there to rename.
    const std::vector<std::string> expected = bench::ExpectedAfterStrip(CollectionNames(n));
    const std::string fresh = b.o.work + "/fresh";
    std::vector<double> emptyPeaks, idlePeaks, executedPeaks;
    for (int rep = 0; rep < reps; ++rep) {
        emptyPeaks.push_back(
            Numbers(b.Run(Meter(b, {b.Bin("digitpeel")}, empty, {"--hwm"})).out).at(1));
        MakeFreshCollection(fresh, n);
        const std::vector<double> figures =
            Numbers(b.Run(Meter(b, {b.Bin("digitpeel")}, fresh, {"--click", kExecuteButton}, n)).out);
        if (figures.size() != 3)
            Wrong("bench_start_meter printed no peak after the click");
        CheckRenamed("digitpeel's Ausführung on the screen", fresh, expected);
        bench::RemoveCollection(fresh);
        idlePeaks.push_back(figures[1]);
        executedPeaks.push_back(figures[2]);
    }
    b.table.AddMemory("digitpeel: peak memory, folder shown", "empty folder", n, idlePeaks,
                      emptyPeaks, GoalAtLarge(n, 300));
    b.table.AddMemory("digitpeel: peak memory that Ausführung adds", "idle window", n,
                      executedPeaks, idlePeaks, GoalAtLarge(n, 150));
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

std::string QtVersion(const Bench& b) {
    std::string qt = b.Run(Child{{b.Bin("bench_digitpeel"), "version"}, "/"}).out;
    qt.erase(qt.find_last_not_of("\n ") + 1);
    return qt;
}

void PrintMachine(const std::string& qt, int cpu) {
    utsname name{};
    uname(&name);
    std::printf("Machine: %ld cores (nproc), %s, Linux %s, Qt %s; measured on CPU %d\n\n",
                sysconf(_SC_NPROCESSORS_ONLN), FirstLineOf("/proc/cpuinfo", "model name").c_str(),
                name.release, qt.c_str(), cpu);
}

// Keeps this process, and so every process it starts, on one CPU: the CPUs of
// a virtual machine need not be equally fast, and a program measured on one
// and its reference on another would compare the CPUs (bench/README.md).
int PinToOneCpu(int cpu) {
    if (cpu < 0)
        cpu = sched_getcpu();
    if (cpu < 0)
        Wrong("cannot tell which CPU the bench runs on: " + std::string(std::strerror(errno)));
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        Wrong("cannot keep the bench on CPU " + std::to_string(cpu) + ": " +
              std::strerror(errno));
    return cpu;
}

bool ParseOptions(int argc, char** argv, Options& o) {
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
        } else if (arg == "--cpu" && hasValue) {
            o.cpu = std::atoi(argv[++i]);
            if (o.cpu < 0 || o.cpu >= CPU_SETSIZE)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--rule-loop" || first == "--readdir-sort" || first == "--rename-loop")
        return ReferenceChild(std::vector<std::string>(argv + 1, argv + argc));
    Bench b;
    if (!ParseOptions(argc, argv, b.o)) {
        std::fprintf(stderr, "usage: tidy_bench [--sizes N,N,...] [--reps N] [--reps-large N] "
                             "[--only enter,execute,preview,keystroke,scissors,start,memory] "
                             "[--work DIR] [--cpu N]\n");
        return 2;
    }
    const std::string self = platform::ExecutablePath();
    if (self.empty()) {
        std::fprintf(stderr, "tidy_bench: cannot find its own folder\n");
        return 1;
    }
    b.binDir = self.substr(0, self.rfind('/'));
    if (b.o.work.empty())
        b.o.work = b.binDir + "/../bench-folders";

    std::string qt;
    int cpu = -1;
    try {
        cpu = PinToOneCpu(b.o.cpu);
        bench::RemoveCollection(b.o.work + "/fresh");
        mkdir(b.o.work.c_str(), 0755);
        // The programs show and store folders by their real path.
        if (char* real = realpath(b.o.work.c_str(), nullptr)) {
            b.o.work = real;
            std::free(real);
        }
        b.logPath = b.o.work + "/child.log";
        qt = QtVersion(b);
        const std::string warm = b.o.work + "/warm";
        const std::string empty = b.o.work + "/empty";
        bench::RemoveCollection(warm);
        bench::RemoveCollection(empty);
        bench::MakeCollection(warm, 40);
        bench::MakeFolder(empty);

        for (std::size_t n : b.o.sizes) {
            const std::string folder = b.o.work + "/collection-" + std::to_string(n);
            Progress("%s files: making the folder\n", Grouped(n).c_str());
            bench::RemoveCollection(folder);
            bench::MakeCollection(folder, n);
            if (b.o.Wants("enter"))
                MeasureEnter(b, n, folder, warm);
            if (b.o.Wants("execute"))
                MeasureExecute(b, n, warm);
            if (b.o.Wants("preview"))
                MeasurePreview(b, n, folder, warm);
            if (b.o.Wants("keystroke"))
                MeasureKeystroke(b, n, folder, warm);
            if (b.o.Wants("scissors"))
                MeasureScissors(b, n, folder, warm);
            if (b.o.Wants("memory"))
                MeasureMemory(b, n, folder, empty);
            bench::RemoveCollection(folder);
        }
        if (b.o.Wants("start")) {
            Progress("start-up\n");
            const PairscopeCopy pairscope(b);
            MeasureStart(b, pairscope, empty);
        }
        bench::RemoveCollection(warm);
        bench::RemoveCollection(empty);
        std::remove(b.logPath.c_str());
        rmdir(b.o.work.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tidy_bench: %s\n", e.what());
        return 1;
    }

    b.table.AddGrowth(1.2);
    PrintMachine(qt, cpu);
    b.table.Print();
    return 0;
}
