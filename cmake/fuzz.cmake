include_guard(GLOBAL)

# Fuzz drivers: each parser of outside input has one `<name>_fuzz.cpp` with
# `LLVMFuzzerTestOneInput`, beside its tests, and a seed corpus.
#
# kelvo_fuzz(<name> SOURCES ... LIBS ... CORPUS <folder relative to the caller>)
#
# In the test build the driver is linked with our own runner (fuzz/laeufer.cpp)
# and runs as ctest `fuzz_<name>` (label `fuzz`) over its corpus and then for
# KELVO_FUZZ_SEKUNDEN seconds on inputs built from it. The seed of those
# inputs is fixed per driver (from its name), so a test run that passed once
# passes again on the same code; `make fuzz` keeps looking with fresh ones.
# With KELVO_FUZZ=ON
# (`make fuzz`, compiled by afl-g++) the same executables are built without
# the tests and listed in fuzz-treiber.txt for scripts/fuzz.sh.

option(KELVO_FUZZ "Build the fuzz drivers without the tests (make fuzz)" OFF)
set(KELVO_FUZZ_SEKUNDEN 3 CACHE STRING "Seconds each fuzz driver runs in the test suite")

set(KELVO_FUZZ_LISTE ${CMAKE_BINARY_DIR}/fuzz-treiber.txt)
file(WRITE ${KELVO_FUZZ_LISTE} "")

if(KELVO_TESTS OR KELVO_FUZZ)
  find_package(ZLIB REQUIRED)
  find_package(Threads REQUIRED)
  add_library(kelvo_fuzz_laeufer STATIC ${CMAKE_CURRENT_LIST_DIR}/../fuzz/laeufer.cpp)
  target_link_libraries(kelvo_fuzz_laeufer PUBLIC ZLIB::ZLIB Threads::Threads)
  add_custom_target(fuzz_treiber)
endif()

function(kelvo_fuzz name)
  if(NOT KELVO_TESTS AND NOT KELVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_CORPUS)
    message(FATAL_ERROR "kelvo_fuzz(${name}): CORPUS fehlt")
  endif()
  set(korpus ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_CORPUS})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS} kelvo_fuzz_laeufer)
  # Each run starts a process under AFL++: load only the libraries it uses.
  target_link_options(fuzz_${name} PRIVATE -Wl,--as-needed)
  add_dependencies(fuzz_treiber fuzz_${name})
  file(APPEND ${KELVO_FUZZ_LISTE} "${name}\t${CMAKE_CURRENT_BINARY_DIR}/fuzz_${name}\t${korpus}\n")
  if(KELVO_TESTS)
    string(MD5 streuwert "fuzz_${name}")
    string(SUBSTRING "${streuwert}" 0 8 streuwert)
    math(EXPR saat "0x${streuwert}" OUTPUT_FORMAT DECIMAL)
    add_test(NAME fuzz_${name}
             COMMAND fuzz_${name} --sekunden ${KELVO_FUZZ_SEKUNDEN} --saat ${saat} ${korpus}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz)
  endif()
endfunction()
