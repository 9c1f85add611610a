# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Instrument Monitor developers

# Run by CPack on the staged files before it packs them, for what a Debian package holds that a
# plain install does not: the licence as usr/share/doc/<package>/copyright (pointing to the
# system's copy of the GPL) instead of LICENSE, the changelog as changelog.Debian.gz (compressed
# without a time stamp), and executables stripped of the sections that only say which compiler
# made them, as Debian's own tools strip them.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docdir "${root}/${CPACK_MONITOR_DOCDIR}")
if(NOT IS_DIRECTORY "${docdir}")
    message(FATAL_ERROR "The staged documentation is not where it was expected: ${docdir}")
endif()

file(REMOVE "${docdir}/LICENSE")
file(COPY_FILE "${CPACK_MONITOR_DEBIAN_SOURCE_DIR}/copyright" "${docdir}/copyright")
execute_process(COMMAND gzip -9 -n -c "${CPACK_MONITOR_DEBIAN_SOURCE_DIR}/changelog"
                OUTPUT_FILE "${docdir}/changelog.Debian.gz"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Could not compress the Debian changelog: ${result}")
endif()
file(CHMOD "${docdir}/copyright" "${docdir}/changelog.Debian.gz"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

file(GLOB executables "${root}/${CPACK_MONITOR_BINDIR}/*")
foreach(executable IN LISTS executables)
    execute_process(COMMAND "${CPACK_MONITOR_STRIP}" --remove-section=.comment --remove-section=.note
                            "${executable}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Could not strip ${executable}: ${result}")
    endif()
endforeach()
