include_guard(GLOBAL)

# kelvo_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One library per folder; headers are included as "<folder>/<file>.hpp". Static in the
# program; shared in the sanitizer build, where each of the 86 test executables otherwise
# carried its own copy of nearly all the code and the build folder took 35 GB.
function(kelvo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(KELVO_SANITIZE)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  if(KELVO_SANITIZE)
    # Links as the static library did: whoever links it also links its private libraries
    # (tests reach into them), without their headers.
    foreach(lib IN LISTS ARG_PRIVATE_LIBS)
      target_link_libraries(${name} INTERFACE $<LINK_ONLY:${lib}>)
    endforeach()
  endif()
endfunction()

# kelvo_test(<name> SOURCES ... LIBS ... [PROPERTIES ...])
# A GoogleTest executable whose cases CTest runs one by one, in parallel.
function(kelvo_test name)
  if(NOT KELVO_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  include(GoogleTest)
  # Listing a large sanitizer program's tests takes more than the default 5 s on a loaded machine.
  # Discovery hands each element of PROPERTIES on as a value of its own: a property's value must
  # be no list (a second ENVIRONMENT entry shifted the properties after it; testeigenschaften).
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "KELVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${ARG_PROPERTIES})
endfunction()

# kelvo_folder(<target> [PARTS ...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [TEST_LIBS ...]
#              [TEST_SOURCES ...] [TEST_PROPERTIES ...])
# The library of one folder from its *.cpp files, and its test program
# <target>_test from its *_test.cpp files (when there are any) and the test
# helpers of other folders it names in TEST_SOURCES. PARTS are
# subfolders that belong to the same library, as with kelvo_folder_part; a
# folder whose root holds only its frame names its rooms here. Fuzz drivers
# (*_fuzz.cpp) are built by kelvo_fuzz alone.
function(kelvo_folder target)
  cmake_parse_arguments(ARG "" "" "PARTS;PUBLIC_LIBS;PRIVATE_LIBS;TEST_LIBS;TEST_SOURCES;TEST_PROPERTIES" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(part IN LISTS ARG_PARTS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${part}/*.cpp)
  endforeach()
  file(GLOB all_sources CONFIGURE_DEPENDS ${globs})
  set(lib_sources ${all_sources})
  list(FILTER lib_sources EXCLUDE REGEX "(_test|_fuzz|/main)\\.cpp$")
  set(test_sources ${all_sources})
  list(FILTER test_sources INCLUDE REGEX "_test\\.cpp$")
  kelvo_library(${target} SOURCES ${lib_sources} PUBLIC_LIBS ${ARG_PUBLIC_LIBS} PRIVATE_LIBS ${ARG_PRIVATE_LIBS})
  if(test_sources)
    kelvo_test(${target}_test SOURCES ${test_sources} ${ARG_TEST_SOURCES} LIBS ${target} ${ARG_PUBLIC_LIBS} ${ARG_PRIVATE_LIBS} ${ARG_TEST_LIBS}
               PROPERTIES ${ARG_TEST_PROPERTIES})
  endif()
endfunction()

# kelvo_folder_part(<target> <subfolder>)
# A subfolder that belongs to its parent folder's library (it calls the parent
# and the parent calls it): its *.cpp files join <target>, its *_test.cpp
# files join <target>_test.
function(kelvo_folder_part target subfolder)
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${subfolder}/*.cpp)
  set(lib_sources ${all_sources})
  list(FILTER lib_sources EXCLUDE REGEX "(_test|_fuzz)\\.cpp$")
  set(test_sources ${all_sources})
  list(FILTER test_sources INCLUDE REGEX "_test\\.cpp$")
  target_sources(${target} PRIVATE ${lib_sources})
  if(test_sources AND TARGET ${target}_test)
    target_sources(${target}_test PRIVATE ${test_sources})
  endif()
endfunction()

# kelvo_text_einbetten(<target> <quelle> <variable> <vorlage>)
# A stored text embedded at build: <quelle> becomes @<variable>@ in the generated <vorlage>
# without its .in, compiled into <target>; a change of <quelle> configures again.
function(kelvo_text_einbetten ziel quelle variable vorlage)
  set(pfad ${CMAKE_CURRENT_SOURCE_DIR}/${quelle})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pfad})
  file(READ ${pfad} ${variable})
  get_filename_component(datei ${vorlage} NAME_WLE)
  configure_file(${vorlage} ${CMAKE_CURRENT_BINARY_DIR}/${datei} @ONLY)
  target_sources(${ziel} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${datei})
endfunction()
