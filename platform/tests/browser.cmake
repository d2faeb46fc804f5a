# SPDX-License-Identifier: GPL-3.0-or-later
# Tests of the folder browser, the folder listing and the display decoding.
tidy_add_test(NAME tst_display SOURCES tst_display.cpp LIBRARIES platform_widgets)
tidy_add_test(NAME tst_listing SOURCES tst_listing.cpp hard_names.h
    LIBRARIES platform_core platform_testscratch)
tidy_add_test(NAME tst_folder_browser SOURCES tst_folder_browser.cpp hard_names.h
    LIBRARIES platform_widgets platform_testscratch)
