# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Instrument Monitor developers

# Packages made with CPack from what `cmake --install` puts into place. On Linux, `cpack -G DEB`
# in the build folder makes instrument-monitor_<version>-<release>_<arch>.deb; scripts/package
# builds a release for it and checks it with lintian.

set(CPACK_PACKAGE_NAME "instrument-monitor")
set(CPACK_PACKAGE_VENDOR "The Instrument Monitor developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitor for a measuring instrument on a serial port")
set(CPACK_PACKAGE_CONTACT "The Instrument Monitor developers <developers@instrument-monitor.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_PACKAGE_CHECKSUM SHA256)
# Debian requires stripped executables; the debugging information stays in the build folder.
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "TGZ")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(CPACK_GENERATOR "DEB")
endif()

# The Debian package. Its revision counts packagings of the same version, and must match the
# newest entry of packaging/debian/changelog.
set(MONITOR_DEBIAN_REVISION 1)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MONITOR_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# The extended description under the summary; CPack indents it and marks its empty lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Instrument Monitor watches one microcontroller-based instrument on a serial
port. It finds the instrument by asking for its application name, asks it for
readings at the interval you set, and shows up to eight channel values under
your own labels. A coloured status line reports every line the instrument
sends, the progress of the search and any port problem.

Readings and events are recorded in one CSV file per day, plotted over time in
a trend window, and can be published to an MQTT broker. Without a window the
monitor runs as a systemd service, one per instrument.

The package also contains instrument-sim, a simulated instrument on a
pseudo-terminal, for training and demonstrations without hardware.")
# The libraries the executables link, as dpkg-shlibdeps finds them, plus what is loaded at run
# time, which it cannot see: the MQTT client library (loaded when something first publishes), the
# SVG plugins that draw the icon, and the faces the window's layout is measured in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libmosquitto1, libqt6svg6, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mosquitto-clients")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${PROJECT_SOURCE_DIR}/packaging/debian/prerm;${PROJECT_SOURCE_DIR}/packaging/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The Debian copyright file and changelog replace LICENSE in the package's documentation, and the
# executables lose their compiler notes.
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/DebianStaging.cmake")
set(CPACK_MONITOR_STRIP "${CMAKE_STRIP}")
set(CPACK_MONITOR_BINDIR "${CMAKE_INSTALL_BINDIR}")
set(MONITOR_DEBIAN_SOURCE_DIR "${PROJECT_SOURCE_DIR}/packaging/debian")
# For that script, which sees only the CPACK_ variables.
set(CPACK_MONITOR_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_MONITOR_DEBIAN_SOURCE_DIR "${MONITOR_DEBIAN_SOURCE_DIR}")

file(STRINGS "${MONITOR_DEBIAN_SOURCE_DIR}/changelog" newest_entry LIMIT_COUNT 1)
set(expected_entry "instrument-monitor (${PROJECT_VERSION}-${MONITOR_DEBIAN_REVISION})")
string(FIND "${newest_entry}" "${expected_entry}" at)
if(NOT at EQUAL 0)
    message(FATAL_ERROR "packaging/debian/changelog starts with \"${newest_entry}\": its newest entry "
                        "must be for ${expected_entry}, the version being built")
endif()

include(CPack)
