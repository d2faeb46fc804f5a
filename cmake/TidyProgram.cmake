# SPDX-License-Identifier: GPL-3.0-or-later
# tidy_add_program(<program> RULE <files...> WINDOW <files...>)
#
# One of the three programs, from the folder that calls it:
#  - <program>_rule: its text rule, plain C++ over platform_core, without Qt,
#    so that the fuzz targets and the bench take it alone;
#  - <program>_window: its window (Qt Designer form, class, resources) over
#    the rule and platform_widgets, shared by the program, its tests and the
#    bench;
#  - the executable <program> from main.cpp, into build/bin, and its install;
#  - the folder's tests/, when testing is on.
function(tidy_add_program program)
    cmake_parse_arguments(P "" "" "RULE;WINDOW" ${ARGN})
    if(NOT P_RULE OR NOT P_WINDOW OR P_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "tidy_add_program(${program}): give RULE and WINDOW files, nothing else")
    endif()

    add_library(${program}_rule STATIC ${P_RULE})
    target_include_directories(${program}_rule PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${program}_rule PUBLIC platform_core)
    set_target_properties(${program}_rule PROPERTIES AUTOMOC OFF AUTOUIC OFF)

    add_library(${program}_window STATIC ${P_WINDOW})
    target_include_directories(${program}_window PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${program}_window PUBLIC ${program}_rule platform_widgets)
    set_target_properties(${program}_window PROPERTIES AUTORCC ON)

    qt_add_executable(${program} main.cpp)
    target_link_libraries(${program} PRIVATE ${program}_window)
    set_target_properties(${program} PROPERTIES WIN32_EXECUTABLE OFF)
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

    if(BUILD_TESTING)
        add_subdirectory(tests)
    endif()
endfunction()
