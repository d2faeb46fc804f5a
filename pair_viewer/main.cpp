// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/form.h"
#include "viewer_window.h"

// Hands both arguments to the platform's runner for `TForm1`; its result becomes the exit status.
int main(int argc, char** argv) {
    return platform::RunApplication<TForm1>(argc, argv);
}
