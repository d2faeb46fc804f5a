// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled into every test program that links the test support, so that each
// one watches for boxes no test expects from the moment its application is
// made. A source of its own rather than a part of the library: the linker
// would leave out an object that nothing calls.
#include "test_support.h"

#include <QCoreApplication>

namespace {

void StartWatching() {
    testsupport::FailOnUnexpectedBoxes();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartWatching)
