// SPDX-License-Identifier: GPL-3.0-or-later
// bench_pairscope enter FOLDER WARM
// bench_pairscope scissors FOLDER WARM CUT
//
// Drives pairscope's window on the offscreen platform and prints the seconds
// one operation took, its layout and paint included, then the grid's rows and
// (for scissors) how many left cells the cut changed:
//   enter     the folder list enters FOLDER (listing, folder list, file list,
//             DirlistChange and its rebuild of the table, the window's width);
//   scissors  with FOLDER shown and CUT typed into `cut`, the scissors button
//             (SpeedButton1Click) over every row.
// The window has first shown WARM, a small folder, so that fonts and the
// code's first-time work are not counted.

#include "driver.h"
#include "platform/widgets/edit_box.h"
#include "platform/widgets/folder_browser.h"
#include "platform/widgets/string_grid.h"
#include "viewer_window.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (bench::AskedForVersion(argc, argv))
        return 0;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "enter" && argc == 4) || (mode == "scissors" && argc == 5))) {
        std::fprintf(stderr, "usage: bench_pairscope enter FOLDER WARM\n"
                             "       bench_pairscope scissors FOLDER WARM CUT\n");
        return 2;
    }
    const std::string folder = argv[2];
    const std::string warm = argv[3];

    QApplication app(argc, argv);
    platform::ApplyFormFont(app);
    // Never the settings of an installed pairscope: a file that is not there
    // reads as "no start folder", and the window is never closed, so nothing
    // is written.
    TForm1::SetIniPathForTesting(warm + "/.bench-pairscope.ini");
    TForm1 form;
    form.show();
    form.Dirlist->SetDirectory(warm);
    bench::Settle();

    platform::StringGrid& grid = *form.gitter;
    if (mode == "enter") {
        const bench::Timing timing = bench::Timed([&] { form.Dirlist->SetDirectory(folder); });
        return bench::Report(timing, {grid.RowCount()});
    }

    form.cut->SetBytes(argv[4]);
    form.SpeedButton1Click();
    form.Dirlist->SetDirectory(folder);
    bench::Settle();
    std::vector<std::string> before;
    for (int r = 0; r < grid.RowCount(); ++r)
        before.emplace_back(grid.Cell(0, r));
    const bench::Timing timing = bench::Timed([&] { form.SpeedButton1Click(); });
    long changed = 0;
    for (int r = 0; r < grid.RowCount(); ++r)
        changed += grid.Cell(0, r) != before[static_cast<std::size_t>(r)] ? 1 : 0;
    return bench::Report(timing, {grid.RowCount(), changed});
}
