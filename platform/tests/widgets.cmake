# SPDX-License-Identifier: GPL-3.0-or-later
# Tests of the grid, memo, edit box, boxes and dispatch, and the form helpers,
# and of the test support that the programs' tests share.
foreach(name tst_dispatch tst_string_grid tst_memo tst_edit_box tst_form tst_test_support)
    tidy_add_test(NAME ${name} SOURCES ${name}.cpp
        LIBRARIES platform_widgets platform_testsupport)
endforeach()
