# SPDX-License-Identifier: GPL-3.0-or-later
# tidy_add_test(NAME <name> SOURCES <files...> LIBRARIES <targets...> [X11 | WAYLAND | A11Y])
#
# Builds one Qt Test executable into build/tests and registers it with CTest;
# every test sees the shared test headers of platform/tests/support.
# Widget tests run on the offscreen platform; X11 tests start a private Xvfb
# through tools/with-xvfb so that the real programs get a real display;
# WAYLAND tests start a private headless weston through tools/with-weston;
# A11Y tests run under Xvfb with Qt's accessibility on, over a private session
# bus with the accessibility bus (tools/with-a11y-bus), so that they see the
# events assistive technology gets (the offscreen platform has none). A
# test program that cannot run here at all ends with status 77
# (testsupport::SkipWholeProgram), which CTest lists as skipped, not passed.
#
# Every test runs in the C.UTF-8 locale, whatever the caller's is: the
# programs' German titles and names that are not ASCII reach xdotool and the
# other tools as UTF-8 only in a UTF-8 locale, and C.UTF-8 is there on every
# system without being generated.
#
# Qt Test's stack dump on a crash is turned off (QTEST_DISABLE_STACK_DUMP):
# after a heap corruption it can wait forever for the allocator's lock and
# hold a crashed test until its time limit. The trace of a crash comes from
# the ASan build, whose own handler prints it, or from running the test
# program again under gdb.
set(TIDY_TEST_LOCALE "LANG=C.UTF-8;LC_ALL=C.UTF-8")

# tidy_add_x11_run(NAME <name> TARGET <test program> [ARGS <arguments...>])
#
# Registers a run of a test program (some of its functions, given as ARGS) on
# a private Xvfb, as tidy_add_test does for an X11 test.
function(tidy_add_x11_run)
    cmake_parse_arguments(R "" "NAME;TARGET" "ARGS" ${ARGN})
    add_test(NAME ${R_NAME}
        COMMAND ${PROJECT_SOURCE_DIR}/tools/with-xvfb $<TARGET_FILE:${R_TARGET}> ${R_ARGS})
    set_tests_properties(${R_NAME} PROPERTIES
        LABELS x11
        ENVIRONMENT "${TIDY_TEST_LOCALE};TIDY_BIN_DIR=${PROJECT_BINARY_DIR}/bin;QT_QPA_PLATFORM=xcb;QTEST_DISABLE_STACK_DUMP=1"
        TIMEOUT 300
        SKIP_RETURN_CODE 77)
endfunction()

function(tidy_add_test)
    cmake_parse_arguments(T "X11;WAYLAND;A11Y" "NAME" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBRARIES})
    target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/platform/tests/support)
    set_target_properties(${T_NAME} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    if(T_X11)
        tidy_add_x11_run(NAME ${T_NAME} TARGET ${T_NAME})
    elseif(T_A11Y)
        add_test(NAME ${T_NAME}
            COMMAND ${PROJECT_SOURCE_DIR}/tools/with-xvfb ${PROJECT_SOURCE_DIR}/tools/with-a11y-bus
                $<TARGET_FILE:${T_NAME}>)
        set_tests_properties(${T_NAME} PROPERTIES
            LABELS x11
            ENVIRONMENT "${TIDY_TEST_LOCALE};QT_QPA_PLATFORM=xcb;QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1;QTEST_DISABLE_STACK_DUMP=1"
            TIMEOUT 300
            SKIP_RETURN_CODE 77)
    elseif(T_WAYLAND)
        add_test(NAME ${T_NAME}
            COMMAND ${PROJECT_SOURCE_DIR}/tools/with-weston $<TARGET_FILE:${T_NAME}>)
        set_tests_properties(${T_NAME} PROPERTIES
            LABELS wayland
            ENVIRONMENT "${TIDY_TEST_LOCALE};TIDY_BIN_DIR=${PROJECT_BINARY_DIR}/bin;QTEST_DISABLE_STACK_DUMP=1"
            TIMEOUT 300
            SKIP_RETURN_CODE 77)
    else()
        add_test(NAME ${T_NAME} COMMAND ${T_NAME})
        set_tests_properties(${T_NAME} PROPERTIES
            ENVIRONMENT "${TIDY_TEST_LOCALE};QT_QPA_PLATFORM=offscreen;TIDY_BIN_DIR=${PROJECT_BINARY_DIR}/bin;QTEST_DISABLE_STACK_DUMP=1"
            TIMEOUT 300
            SKIP_RETURN_CODE 77)
    endif()
endfunction()
