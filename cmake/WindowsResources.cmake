# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Instrument Monitor developers

# monitor_add_windows_resources(<target>)
# Gives a Windows executable its icon and version information. The .ico is drawn from the SVG at
# build time (rsvg-convert, then icotool to pack the sizes Explorer and the taskbar ask for), so
# there is one icon source for every system.
function(monitor_add_windows_resources target)
    find_program(MONITOR_RSVG_CONVERT rsvg-convert REQUIRED)
    find_program(MONITOR_ICOTOOL icotool REQUIRED)
    set(svg ${PROJECT_SOURCE_DIR}/packaging/icons/invalid.instrument_monitor.InstrumentMonitor.svg)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/windows-icon)
    set(pngs)
    foreach(size 16 24 32 48 64 256)
        set(png ${folder}/icon-${size}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
            COMMAND ${MONITOR_RSVG_CONVERT} --width=${size} --height=${size} --keep-aspect-ratio --output=${png} ${svg}
            DEPENDS ${svg}
            VERBATIM)
        list(APPEND pngs ${png})
    endforeach()
    set(MONITOR_WINDOWS_ICON ${folder}/instrument-monitor.ico)
    # The largest size stays PNG inside the .ico, as Windows expects at 256 pixels.
    list(POP_BACK pngs large_png)
    add_custom_command(OUTPUT ${MONITOR_WINDOWS_ICON}
        COMMAND ${MONITOR_ICOTOOL} --create --output=${MONITOR_WINDOWS_ICON} ${pngs} --raw=${large_png}
        DEPENDS ${pngs} ${large_png}
        VERBATIM)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/instrument-monitor.rc.in ${rc} @ONLY)
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${MONITOR_WINDOWS_ICON})
    target_sources(${target} PRIVATE ${rc} ${MONITOR_WINDOWS_ICON})
endfunction()
