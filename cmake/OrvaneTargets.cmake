# Shared settings for every target of the project.
option(ORVANE_WARNINGS_AS_ERRORS "Treat compiler warnings in our code as errors" OFF)
option(ORVANE_PRECOMPILE_HEADERS "Precompile the standard and test-framework headers (clang)" ON)

# Nearly every source parses these: a hundred thousand lines before its own first line. Only
# outside headers go here, so a missing include of our own still fails; the g++ build, which
# precompiles nothing, shows a missing standard include.
set(ORVANE_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstdint> <filesystem> <fstream> <functional> <map>
  <memory> <mutex> <optional> <stdexcept> <string> <string_view> <thread> <utility> <vector>)
set(ORVANE_TEST_PCH_HEADERS ${ORVANE_PCH_HEADERS} <gmock/gmock.h> <gtest/gtest.h>)

# orvane_precompile(target headers...)
# Each target precompiles its own copy, made with its own flags: one shared copy would have to
# match every target's definitions and position-independence flags. A target of one or two
# sources would spend more on the copy than it saves. The sources are counted at the end of the
# configuration, since some folders add theirs after the target is made. Only clang: through a
# precompiled header g++ 12 reports libstdc++'s own false alarms (-Wstringop-overread) as if they
# were ours, and its copies take as long to make as six sources take to compile.
function(orvane_precompile target)
  if(ORVANE_PRECOMPILE_HEADERS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
                              CALL orvane_precompile_now [[${target}]] ${ARGN})")
  endif()
endfunction()

function(orvane_precompile_now target)
  get_target_property(sources ${target} SOURCES)
  list(LENGTH sources count)
  if(count GREATER 2)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

function(orvane_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ORVANE_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # g++ 12 reports overlapping copies inside libstdc++'s own string concatenation once it inlines
  # at -O3 (a false alarm fixed in g++ 13), which would fail an optimised build with -Werror.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# The floors a library may stand on: it links, and so includes, only libraries of its own floor or
# below. The program's own static parts share the top floor.
function(orvane_floor_of folder out)
  string(REGEX MATCH "^[^/]+" top "${folder}")
  if(top STREQUAL "platform")
    set(${out} 0 PARENT_SCOPE)
  elseif(top STREQUAL "Keel")
    set(${out} 1 PARENT_SCOPE)
  elseif(top STREQUAL "App" OR top STREQUAL "Tracking")
    set(${out} 2 PARENT_SCOPE)
  else()
    set(${out} 3 PARENT_SCOPE)
  endif()
endfunction()

# orvane_include_root(target folder)
# Makes "<folder>/..." includable by the target and by whatever links it, and nothing else of the
# tree: a link under build/include/<target> stands for the folder under its own name, so an include
# of a library the target does not link fails to compile.
function(orvane_include_root target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${root}>)
  else()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
  endif()
endfunction()

# orvane_library(target folder)
# A library of the project: warnings, its include root, and its floor for orvane_check_floors.
function(orvane_library target folder)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    orvane_target_defaults(${target})
    orvane_precompile(${target} ${ORVANE_PCH_HEADERS})
  endif()
  orvane_include_root(${target} ${folder})
  orvane_floor_of(${folder} floor)
  set_target_properties(${target} PROPERTIES ORVANE_FLOOR ${floor} ORVANE_FOLDER ${folder})
  set_property(GLOBAL APPEND PROPERTY ORVANE_LIBRARIES ${target})
  if(type STREQUAL "SHARED_LIBRARY")
    set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION}
                                               SOVERSION ${PROJECT_VERSION_MAJOR})
    # Calls and vtable entries that stay inside the library are bound when it is linked, not
    # looked up through every loaded library at start-up.
    target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
    target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:include/orvane>)
    set_property(GLOBAL APPEND PROPERTY ORVANE_SHARED_LIBRARIES ${target})
  endif()
endfunction()

# Fails the configuration when a library links one of a higher floor.
function(orvane_check_floors)
  get_property(libraries GLOBAL PROPERTY ORVANE_LIBRARIES)
  foreach(library IN LISTS libraries)
    get_target_property(floor ${library} ORVANE_FLOOR)
    get_target_property(links ${library} LINK_LIBRARIES)
    get_target_property(interface_links ${library} INTERFACE_LINK_LIBRARIES)
    list(APPEND links ${interface_links})
    foreach(dependency IN LISTS links)
      if(TARGET ${dependency})
        get_target_property(dependency_floor ${dependency} ORVANE_FLOOR)
        if(dependency_floor AND dependency_floor GREATER floor)
          get_target_property(folder ${library} ORVANE_FOLDER)
          get_target_property(dependency_folder ${dependency} ORVANE_FOLDER)
          message(FATAL_ERROR "${library} (${folder}) links ${dependency} (${dependency_folder}), "
                              "which stands on a higher floor")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# orvane_test(NAME name SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest executable whose cases CTest discovers one by one.
function(orvane_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  orvane_target_defaults(${T_NAME})
  # A test sees its own folder's helpers under "tests/..." besides what it links.
  orvane_include_root(${T_NAME} tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  orvane_precompile(${T_NAME} ${ORVANE_TEST_PCH_HEADERS})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Whatever a test runs finds the resources beside it, as the program does.
  add_dependencies(${T_NAME} orvane_resources)
  set(props "")
  if(T_LABELS)
    set(props PROPERTIES LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 ${props})
endfunction()

# orvane_bench(NAME name SOURCES ... LIBS ...)
function(orvane_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  orvane_target_defaults(${B_NAME})
  orvane_include_root(${B_NAME} bench)
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
