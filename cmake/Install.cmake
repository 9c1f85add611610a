# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Instrument Monitor developers

# What `cmake --install` puts into place besides the executables (whose own install() lines sit
# beside their targets), in the GNU layout: on Linux and the BSDs the desktop entry, the icon, the
# AppStream metadata, the manual pages and the systemd unit; everywhere the documentation.
#
# Included before the subdirectories: CMAKE_INSTALL_RPATH below must be in force when the
# executables are defined.

include(GNUInstallDirs)

# The documentation goes to share/doc/instrument-monitor (the package's name), not to the CMake
# project's name, unless CMAKE_INSTALL_DOCDIR was given.
if("$CACHE{CMAKE_INSTALL_DOCDIR}" STREQUAL "")
    set(CMAKE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/instrument-monitor")
    GNUInstallDirs_get_absolute_install_dir(CMAKE_INSTALL_FULL_DOCDIR CMAKE_INSTALL_DOCDIR DOCDIR)
endif()

# The project has no domain of its own, and must not take another's (the instrument's maker's, a
# code host's): ".invalid" is reserved for names that can never be registered (RFC 2606, RFC 6761),
# so the id and the maintainer address claim nobody's name.
set(MONITOR_APP_ID "invalid.instrument_monitor.InstrumentMonitor")
set(MONITOR_PREVIOUS_APP_ID "com.ardelis.InstrumentMonitor")

if(UNIX AND NOT APPLE)
    # qt_standard_project_setup() adds an install RPATH ($ORIGIN/../lib) for a Qt deployed beside
    # the executable. On these systems the monitor installs no library of its own and links the
    # system's, so that RPATH would find nothing and only makes a distribution package
    # non-conforming: only an RPATH given on the command line stays.
    set(CMAKE_INSTALL_RPATH "$CACHE{CMAKE_INSTALL_RPATH}")

    set(MONITOR_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
        "Where the systemd unit goes, relative to the prefix or absolute (systemd also reads /usr/local/lib/systemd/system)")
    option(MONITOR_INSTALL_SYSTEMD_UNIT "Install the systemd unit that runs one monitor per instrument without a window" ON)

    install(FILES packaging/linux/${MONITOR_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    # Earlier packages installed the desktop entry under an id in the instrument maker's domain.
    # Launchers and favourites that users pinned name that file, so it stays, as a copy of the
    # entry hidden from the menu: one menu entry, and the old pins still start the monitor.
    file(READ packaging/linux/${MONITOR_APP_ID}.desktop desktop_entry)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/linux/${MONITOR_PREVIOUS_APP_ID}.desktop
         CONTENT "${desktop_entry}NoDisplay=true\n" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/linux/${MONITOR_APP_ID}.desktop)
    install(FILES ${CMAKE_BINARY_DIR}/linux/${MONITOR_PREVIOUS_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES packaging/icons/${MONITOR_APP_ID}.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    install(FILES packaging/linux/${MONITOR_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

    # The manual pages carry the project's version, and are installed compressed (gzip -n: no name
    # or time in the header, so that the same sources give the same bytes).
    find_program(MONITOR_GZIP gzip REQUIRED)
    set(man_pages instrument-monitor.1 instrument-sim.1)
    set(compressed_man_pages)
    foreach(page IN LISTS man_pages)
        configure_file(packaging/man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
        add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
            COMMAND ${MONITOR_GZIP} -9 -n -f -k ${CMAKE_BINARY_DIR}/man/${page}
            DEPENDS ${CMAKE_BINARY_DIR}/man/${page}
            COMMENT "Compressing the manual page ${page}"
            VERBATIM)
        list(APPEND compressed_man_pages ${CMAKE_BINARY_DIR}/man/${page}.gz)
    endforeach()
    add_custom_target(man_pages ALL DEPENDS ${compressed_man_pages})
    install(FILES ${compressed_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

    if(MONITOR_INSTALL_SYSTEMD_UNIT)
        # The unit names the executable by its full path; the source names the packaged one.
        file(READ packaging/systemd/instrument-monitor@.service unit_text)
        string(REPLACE "/usr/bin/instrument-monitor" "${CMAKE_INSTALL_FULL_BINDIR}/instrument-monitor"
               unit_text "${unit_text}")
        file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/systemd/instrument-monitor@.service
             CONTENT "${unit_text}" @ONLY)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/systemd/instrument-monitor@.service)
        install(FILES ${CMAKE_BINARY_DIR}/systemd/instrument-monitor@.service
                DESTINATION ${MONITOR_SYSTEMD_UNIT_DIR})
    endif()
endif()

install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README shows docs/screenshot.png and links the pages of docs/: they keep their places.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
