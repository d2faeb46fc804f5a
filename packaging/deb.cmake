# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package of the three programs, made by CPack's DEB generator
# from the same install rules as any other install (tools/package drives it).
# Only a package build (TIDY_DEB) installs the Debian documentation: the
# copyright file, the changelog and the manual pages.

option(TIDY_DEB "Install the Debian documentation and configure CPack for a .deb" OFF)
if(NOT TIDY_DEB)
    return()
endif()

set(tidy_doc ${CMAKE_INSTALL_DATADIR}/doc/tidynames)
install(FILES debian/copyright DESTINATION ${tidy_doc})

# Debian wants its compressed documentation without a time stamp in the
# gzip header (-n), so that two builds give the same bytes.
set(tidy_gz_dir ${CMAKE_CURRENT_BINARY_DIR}/gz)
set(tidy_gz_files ${tidy_gz_dir}/changelog.gz)
add_custom_command(OUTPUT ${tidy_gz_dir}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${tidy_gz_dir}
    COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog > ${tidy_gz_dir}/changelog.gz
    DEPENDS debian/changelog VERBATIM)
install(FILES ${tidy_gz_dir}/changelog.gz DESTINATION ${tidy_doc})
foreach(app IN LISTS TIDY_APPS)
    add_custom_command(OUTPUT ${tidy_gz_dir}/${app}.1.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${tidy_gz_dir}
        COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/man/${app}.1 > ${tidy_gz_dir}/${app}.1.gz
        DEPENDS man/${app}.1 VERBATIM)
    list(APPEND tidy_gz_files ${tidy_gz_dir}/${app}.1.gz)
    install(FILES ${tidy_gz_dir}/${app}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(tidy_deb_docs ALL DEPENDS ${tidy_gz_files})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tidynames)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tidy the names of the files in one folder")
# CPack puts the summary first; this is the long description after it.
# Double quotes would not survive CPack's configuration file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Three small desktop programs with German user interfaces:
 - pairscope shows every file name holding ' - ' as a two-column table of
   the parts before and after it, copies texts to the clipboard, cuts a
   typed text from the left column and opens the folder in the file manager;
 - prefixdrop drops everything up to and including the first ' - ' of one
   file's name, also straight from a file manager's 'Open with';
 - digitpeel previews, then renames, every file of a folder without its
   leading number and one separator.
No rename ever replaces an existing file.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(TIDY_DEB_MAINTAINER "The tidynames developers <tidynames@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TIDY_DEB_MAINTAINER})
# The libraries the programs link come from dpkg-shlibdeps; what they only
# load or start at run time is named here: the form font, Qt's German texts
# (without them Qt's own menus and buttons are English, nothing fails), the
# Wayland platform plugin, and the file manager's opener.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, qt6-translations-l10n, qt6-wayland, xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
