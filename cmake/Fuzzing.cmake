# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Instrument Monitor developers

# A fuzzing build instruments the product's libraries for coverage and with AddressSanitizer and
# UndefinedBehaviorSanitizer, so that the fuzz targets in tools/fuzz can steer into new code and
# stop at the first memory or arithmetic fault. libFuzzer comes with Clang only.
if(MONITOR_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "MONITOR_FUZZ needs Clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
