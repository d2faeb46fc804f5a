// SPDX-License-Identifier: GPL-3.0-or-later
#include "renamer_window.h"

#include "platform/widgets/form.h"

int main(int, char** argv) {
    // The arguments are paths, read as raw bytes by the window itself; Qt
    // sees only the program name, so that a file named like one of its
    // options (-style, -display ...) is not taken for one.
    return platform::RunApplication<TForm1>(1, argv);
}
