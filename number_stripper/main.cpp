// SPDX-License-Identifier: GPL-3.0-or-later
#include "stripper_window.h"

#include "platform/widgets/form.h"

// Runs the application with TForm1 as its form type; the result becomes the process's exit status.
int main(int argc, char** argv) {
    return platform::RunApplication<TForm1>(argc, argv);
}
