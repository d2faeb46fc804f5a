# SPDX-License-Identifier: GPL-3.0-or-later
# Tests of the Qt-free core: rename, INI file, process helpers, errors, volumes,
# bulk memory.
tidy_add_test(NAME tst_rename SOURCES tst_rename.cpp LIBRARIES platform_core platform_testscratch)
tidy_add_test(NAME tst_ini_file SOURCES tst_ini_file.cpp LIBRARIES platform_core platform_testscratch)
tidy_add_test(NAME tst_process SOURCES tst_process.cpp LIBRARIES platform_core platform_testscratch)
tidy_add_test(NAME tst_core_text SOURCES tst_core_text.cpp LIBRARIES platform_core)
tidy_add_test(NAME tst_bulk_memory SOURCES tst_bulk_memory.cpp LIBRARIES platform_core)
tidy_add_test(NAME tst_volumes SOURCES tst_volumes.cpp LIBRARIES platform_core platform_testscratch)
