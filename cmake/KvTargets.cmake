# Helpers shared by every folder's CMakeLists.txt.

# LP_NUM_THREADS=0 has llvmpipe rasterise on the drawing thread, whatever the
# machine's core count, so that the tests share the machine evenly (the
# programs use the driver's threads unless the environment says otherwise).
# The sanitizers' tracking of dynamic TLS misreads the blocks glibc 2.36
# allocates for dlopen'ed libraries (the GL driver's), and the leak checker then
# crashes scanning a made-up range: it is turned off; the leak checker itself
# stays on.
set(KV_HEADLESS_ENV
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LP_NUM_THREADS=0
  ASAN_OPTIONS=intercept_tls_get_addr=0)

# scripts/setup lists every Debian package that any configuration of the
# build, the sources' headers and the scripts' programs need.
if(KV_TESTS)
  add_test(NAME setup_packages
           COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/check-setup-packages.sh ${CMAKE_SOURCE_DIR}
                   ${CMAKE_BINARY_DIR}/setup-check ${CMAKE_CXX_COMPILER})
  set_tests_properties(setup_packages PROPERTIES LABELS unit SKIP_RETURN_CODE 77 TIMEOUT 300
                       RESOURCE_GROUPS cores:1)
endif()

# Adds every immediate sub-folder of DIR that has a CMakeLists.txt.
function(kv_add_subfolders dir)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/${dir}/*)
  foreach(child IN LISTS children)
    if(EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Header parsing is most of a test file's compile: the test programs share one
# precompiled header of GoogleTest and the standard headers most suites use,
# made by kv_test_main (kv_test_pch). It holds system headers only, so that a
# test file compiles to the same object in every checkout, which ccache sees
# through the header's digest (cmake/pch-launcher.sh). Only clang builds use
# it: GCC 12 warns (-Warray-bounds) about the standard library's code inlined
# from a precompiled header as if it were the suite's own.
option(KV_PCH "Precompile the headers the test programs share (clang)" ON)
set(KV_TEST_PCH OFF)
if(KV_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(KV_TEST_PCH ON)
  # The header is handed to clang as a plain path, which ccache rewrites
  # relative to its base_dir like every other (CMake wraps it in -Xclang,
  # hidden from ccache).
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include-pch <PCH_FILE>)
endif()
set(KV_TEST_PCH_HEADERS
  <gtest/gtest.h> <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio>
  <cstdlib> <cstring> <filesystem> <fstream> <functional> <map> <memory> <mutex>
  <set> <sstream> <string> <thread> <vector>)

# The header and every compile that uses it leave out its build time, which
# ccache would otherwise have to hash.
function(kv_test_pch_options name)
  target_compile_options(${name} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
endfunction()

# Makes NAME's precompiled header of KV_TEST_PCH_HEADERS, with its digest.
function(kv_test_pch name)
  if(KV_TEST_PCH)
    target_precompile_headers(${name} PRIVATE ${KV_TEST_PCH_HEADERS})
    kv_test_pch_options(${name})
    # Some suites get -pthread from pkg-config (GTK's), and clang refuses a
    # header made without it: every suite is compiled with it.
    target_compile_options(${name} PUBLIC -pthread)
    if(KV_CCACHE_LAUNCHER)
      set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER
        "sh;${CMAKE_SOURCE_DIR}/cmake/pch-launcher.sh;${KV_CCACHE_LAUNCHER}")
    endif()
  endif()
endfunction()

function(kv_reuse_test_pch name)
  if(KV_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM kv_test_main)
    kv_test_pch_options(${name})
  endif()
endfunction()

# CTest starts the costliest tests first, but it learns their cost only from
# earlier runs in the same tree: in a fresh one (CI) it keeps the order they
# were added in, and the suites that sit out the network's time-outs for
# minutes would start last and end alone. Their usual seconds in the
# sanitized trees:
set(KV_TEST_COSTS
  netplay_station_tests:220 netkit_session_tests:180 e2e_tests:140 netkit_cluster_tests:130
  demodata_race_tests:70 e2e_second_track:70 presentation_video_tests:50 netstation_tests:40
  netrace_menu_race:40 e2e_player_race:35 e2e_menus:30 e2e_wide_quit:110 e2e_start_end:45
  e2e_session_ten_races:110 netrace_game_races:170 netrace_game_joiner_killed:110 netrace_game_host_leaves:50
  netrace_game_stations_go:165)

# Gives the test NAME (of this folder) its cost from KV_TEST_COSTS.
function(kv_test_cost name)
  foreach(entry IN LISTS KV_TEST_COSTS)
    if(entry MATCHES "^${name}:(.*)$")
      set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()

# A unit test holds one of the machine's cores while it runs (or as many as
# its second argument says), when CTest is given a resource spec of them
# (scripts/test runs as many tests again as the suites that mostly wait,
# which hold none and so run beside the rest).
function(kv_claim_core name)
  set(cores 1)
  if(ARGC GREATER 1)
    set(cores ${ARGV1})
  endif()
  set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS cores:${cores})
endfunction()

# kv_add_tests(NAME SOURCES ... LIBS ... [TSAN] [XVFB] [WAITS])
# One GoogleTest binary registered as one CTest test. TSAN marks suites that
# the ThreadSanitizer build runs (target kv_tsan_tests builds them all). XVFB
# runs the suite on a virtual X display of its own (GTK windows). WAITS marks
# a suite that spends most of its time sitting out the network's time-outs
# (about a fifth of a core): it holds no core.
function(kv_add_tests name)
  if(NOT KV_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "TSAN;XVFB;WAITS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # The C++ run time is named first: a weak copy of one of its templates in an
  # archive member of ours (GCC emits them at -O2) would otherwise pull that
  # member, and all it needs, into a suite that links small doubles instead.
  target_link_libraries(${name} PRIVATE stdc++ ${T_LIBS} kv_test_main GTest::gtest GTest::gmock)
  kv_reuse_test_pch(${name})
  # A suite's fixtures live in its files' anonymous namespaces: GCC warns of
  # each test class built on one when the file is part of a batch.
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  set(command ${name} --gtest_brief=1)
  if(T_XVFB)
    find_program(KV_XVFB_RUN xvfb-run REQUIRED)
    set(command ${KV_XVFB_RUN} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:${name}> --gtest_brief=1)
  endif()
  add_test(NAME ${name} COMMAND ${command}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set(labels unit)
  if(T_TSAN)
    list(APPEND labels tsan)
    if(NOT TARGET kv_tsan_tests)
      add_custom_target(kv_tsan_tests)
    endif()
    add_dependencies(kv_tsan_tests ${name})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}"
                       ENVIRONMENT "${KV_HEADLESS_ENV}" TIMEOUT 600)
  kv_test_cost(${name})
  if(NOT T_WAITS)
    kv_claim_core(${name})
  endif()
endfunction()

# kv_add_bench(NAME SOURCES ... LIBS ...)
# The programs start in bench/BenchMain.cpp (headless drivers, printed with
# the figures) unless they bring a main of their own.
function(kv_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET kv_bench_main)
    add_library(kv_bench_main STATIC ${CMAKE_SOURCE_DIR}/bench/BenchMain.cpp)
    target_link_libraries(kv_bench_main PUBLIC benchmark::benchmark)
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark kv_bench_main)
  set_property(GLOBAL APPEND PROPERTY KV_BENCHMARKS ${name})
endfunction()

# kv_race_clock(NAME)
# The target's game keeps to a clock of the race's own (tests/lifetimes/RaceClock.h):
# the link sends the game's reads of the performance counter, and its sleeps,
# there.
function(kv_race_clock name)
  target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/lifetimes/RaceClock.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/lifetimes)
  # (platform/win keeps the counter out of link-time code, for the wrap.)
  target_link_options(${name} PRIVATE -Wl,--wrap=_Z23QueryPerformanceCounterP13LARGE_INTEGER -Wl,--wrap=_Z5Sleepj)
endfunction()

# kv_add_fuzzer(NAME SOURCES ... LIBS ... CORPUS dir)
# The CTest entry runs the target for KV_FUZZ_SECONDS on a copy of its seed corpus.
# Each input runs under an allocation bound that grows with its size
# (fuzz/support/AllocationBound.h): the link wraps the target's entry point.
set(KV_FUZZ_SECONDS 5 CACHE STRING "Seconds each fuzz target runs under CTest")
function(kv_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS} kv_fuzz_allocation_bound)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer -Wl,--wrap=LLVMFuzzerTestOneInput)
  if(NOT TARGET kv_fuzzers)
    add_custom_target(kv_fuzzers)
  endif()
  add_dependencies(kv_fuzzers ${name})
  add_test(NAME ${name}
           COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-fuzzer.sh $<TARGET_FILE:${name}>
                   ${CMAKE_CURRENT_SOURCE_DIR}/${F_CORPUS} ${KV_FUZZ_SECONDS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz)
endfunction()
