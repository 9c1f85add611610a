# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Instrument Monitor developers

# A sanitizer build instruments every target of the project, tests and tools included.
if(MONITOR_SANITIZE)
    if(MSVC)
        message(FATAL_ERROR "MONITOR_SANITIZE is supported with GCC and Clang only")
    endif()
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
