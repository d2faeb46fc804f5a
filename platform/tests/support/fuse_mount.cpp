// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuse_mount.h"

#include <vector>

namespace testsupport {

// Builds the argument list for the tidy_testfs driver, with -o only when options are given, and
// lets RealMount start it and wait up to 5 s; a build without TIDY_TESTFS only records a reason.
FuseMount::FuseMount(const std::string& backing, const std::string& options) {
#ifndef TIDY_TESTFS
    (void)backing;
    (void)options;
    Fail("built without libfuse3 (install libfuse3-dev and fuse3: tools/deps)");
#else
    std::vector<const char*> argv = {TIDY_TESTFS, backing.c_str(), point_.c_str(), "-f"};
    if (!options.empty()) {
        argv.push_back("-o");
        argv.push_back(options.c_str());
    }
    argv.push_back(nullptr);
    Mount(argv.data(), "tidy_testfs", 5);
#endif
}

} // namespace testsupport
