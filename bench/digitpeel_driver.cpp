// SPDX-License-Identifier: GPL-3.0-or-later
// bench_digitpeel preview FOLDER WARM
// bench_digitpeel execute FOLDER WARM
//
// Drives digitpeel's window on the offscreen platform and prints the seconds
// one button took, the memo's lines on the screen included, and then the
// memo's line count:
//   preview  "Vorschau" (Button1Click) over FOLDER's files;
//   execute  "Ausführung" (Button2Click): FOLDER's files renamed (so FOLDER
//            must be a fresh copy each time).
// FOLDER is entered before the clock starts. The window has first previewed
// WARM, a small folder, so that fonts and the code's first-time work are not
// counted.

#include "driver.h"
#include "platform/widgets/folder_browser.h"
#include "platform/widgets/memo/memo.h"
#include "stripper_window.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (bench::AskedForVersion(argc, argv))
        return 0;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc != 4 || (mode != "preview" && mode != "execute")) {
        std::fprintf(stderr, "usage: bench_digitpeel preview|execute FOLDER WARM\n");
        return 2;
    }
    const std::string folder = argv[2];
    const std::string warm = argv[3];

    QApplication app(argc, argv);
    platform::ApplyFormFont(app);
    TForm1 form;
    form.show();
    form.Dirlist->SetDirectory(warm);
    bench::Settle();
    form.Button1Click();
    bench::Settle();

    form.Dirlist->SetDirectory(folder);
    bench::Settle();
    const bench::Timing timing = bench::Timed([&] {
        if (mode == "preview")
            form.Button1Click();
        else
            form.Button2Click();
    });
    return bench::Report(timing, {form.Memo->LineCount()});
}
