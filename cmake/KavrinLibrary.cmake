# One static library per folder of main/. A folder's sources are picked up by glob, so adding a
# file needs no edit here; nested folders that are libraries of their own are excluded.
# A library is made only once its folder has a source; the chain skips folders without one.

set(KAVRIN_LIBRARIES "")
# Every library made so far, the highest first: what programs (kavrin, tools, bench, fuzz) link.
set(KAVRIN_ALL_LIBRARIES "")
set(KAVRIN_NESTED_LIBRARY_DIRS main/platform/widgets)

# Unity builds: each library and test program compiles its sources in batches, one translation unit
# per batch, so the Qt, GoogleTest and standard headers that every source includes are parsed (and
# their debug information written) once per batch instead of once per source. That was most of a
# cold build's time. Sources are batched in folder order, so a batch shares its own headers too.
# A larger batch saves more CPU time but rebuilds more after an edit and leaves fewer jobs to run
# side by side.
option(KAVRIN_UNITY "Compile each library and test program in batches of sources" ON)
set(KAVRIN_UNITY_BATCH_SIZE 12 CACHE STRING "Sources per batch of a unity build")
include(${CMAKE_CURRENT_LIST_DIR}/UnityExclusions.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/UnityGroups.cmake)

function(kavrin_unity target)
  if(NOT KAVRIN_UNITY)
    return()
  endif()
  # Batches are made here rather than by CMake's batch mode so that the groups of sources that
  # cannot join the batches (UnityGroups.cmake) still compile together. The batches are numbered
  # first, then the groups: every unity file is Unity/unity_<number>_cxx.cxx.
  get_target_property(sources ${target} SOURCES)
  set(batched 0)
  set(groups "")
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    file(RELATIVE_PATH path ${CMAKE_SOURCE_DIR} ${source})
    # A source of several programs (the tests' main) has one set of properties for all of them:
    # it compiles alone.
    get_property(seen GLOBAL PROPERTY KAVRIN_UNITY_SOURCES)
    if(path IN_LIST seen)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    set_property(GLOBAL APPEND PROPERTY KAVRIN_UNITY_SOURCES ${path})
    if(DEFINED KAVRIN_UNITY_GROUP_OF_${path})
      set(group ${KAVRIN_UNITY_GROUP_OF_${path}})
      list(APPEND groups ${group})
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION OFF
        UNITY_GROUP "group${group}")
    else()
      # Sources kept apart (UnityExclusions.cmake, or a property set elsewhere) compile alone.
      get_source_file_property(alone ${source} SKIP_UNITY_BUILD_INCLUSION)
      if(alone)
        continue()
      endif()
      math(EXPR batch "${batched} / ${KAVRIN_UNITY_BATCH_SIZE}")
      set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${batch})
      math(EXPR batched "${batched} + 1")
    endif()
  endforeach()
  math(EXPR next "(${batched} + ${KAVRIN_UNITY_BATCH_SIZE} - 1) / ${KAVRIN_UNITY_BATCH_SIZE}")
  list(REMOVE_DUPLICATES groups)
  foreach(group ${groups})
    foreach(source ${sources})
      get_source_file_property(named ${source} UNITY_GROUP)
      if(named STREQUAL "group${group}")
        set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${next})
      endif()
    endforeach()
    math(EXPR next "${next} + 1")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # The warning is about a header's class using a source's file-local type; in a batch every
  # source is an included file, so each test fixture in an anonymous namespace would trip it.
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
endfunction()

function(kavrin_library name folder test_prefix)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  foreach(nested ${KAVRIN_NESTED_LIBRARY_DIRS})
    if(NOT nested STREQUAL folder)
      list(FILTER sources EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${nested}/")
    endif()
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/main/app/startup/main\\.cpp$")
  # Resolve the dependencies through the chain: a missing library stands for the one below it.
  set(deps "")
  foreach(dep ${ARG_DEPS})
    if(dep MATCHES "^kavrin_" AND NOT TARGET ${dep})
      get_property(dep GLOBAL PROPERTY KAVRIN_ALIAS_${dep})
    endif()
    if(dep)
      list(APPEND deps ${dep})
    endif()
  endforeach()
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(cpp_sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/main)
    target_link_libraries(${name} PUBLIC ${deps})
    kavrin_unity(${name})
    set_property(GLOBAL APPEND PROPERTY KAVRIN_BUILT_LIBRARIES "${name}|${test_prefix}")
    set_property(GLOBAL PROPERTY KAVRIN_ALIAS_${name} ${name})
    set(KAVRIN_ALL_LIBRARIES ${name} ${KAVRIN_ALL_LIBRARIES} PARENT_SCOPE)
  else()
    # No sources yet: whoever names this library gets the nearest one below it.
    list(GET deps 0 below)
    set_property(GLOBAL PROPERTY KAVRIN_ALIAS_${name} ${below})
  endif()
endfunction()

# The test programs that count and fail allocations on demand (tests/support/allocation_failure.h).
set(KAVRIN_ALLOCATION_FAILURE_TESTS core document ui windows filters app)
set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/support/allocation_failure.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# One GoogleTest program per library, from tests/<prefix>/*.cpp; every ctest name starts with
# "<prefix>." so that `ctest -R '^core\.'` runs one library's tests.
function(kavrin_all_tests)
  get_property(built GLOBAL PROPERTY KAVRIN_BUILT_LIBRARIES)
  foreach(entry ${built})
    string(REPLACE "|" ";" parts ${entry})
    list(GET parts 0 lib)
    list(GET parts 1 prefix)
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${prefix}/*.cpp
      ${CMAKE_SOURCE_DIR}/tests/${prefix}/*.h)
    list(FILTER test_sources EXCLUDE REGEX "/tests/platform/widgets/")
    set(cpp_tests ${test_sources})
    list(FILTER cpp_tests INCLUDE REGEX "\\.cpp$")
    if(NOT cpp_tests)
      continue()
    endif()
    # The programs whose tests make allocations fail replace the global operator new.
    if(prefix IN_LIST KAVRIN_ALLOCATION_FAILURE_TESTS)
      list(APPEND test_sources ${CMAKE_SOURCE_DIR}/tests/support/allocation_failure.cpp)
    endif()
    add_executable(${lib}_tests ${test_sources} ${CMAKE_SOURCE_DIR}/tests/test_main.cpp)
    target_include_directories(${lib}_tests PRIVATE ${CMAKE_SOURCE_DIR}/main ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${lib}_tests PRIVATE ${lib} GTest::gtest GTest::gmock Qt6::Gui)
    kavrin_unity(${lib}_tests)
    # Libraries that use widgets get a QApplication in their test programs, and QTest to drive
    # their widgets with mouse and key events.
    if(prefix MATCHES "^(platform_widgets|ui|windows|filters|app)$")
      target_link_libraries(${lib}_tests PRIVATE Qt6::Widgets Qt6::Test)
      target_compile_definitions(${lib}_tests PRIVATE KAVRIN_TEST_WIDGETS=1)
    endif()
    target_compile_definitions(${lib}_tests PRIVATE
      KAVRIN_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data" KAVRIN_TOOLS_DIR="${CMAKE_BINARY_DIR}/tools")
    # No test takes a minute even in a sanitizer build: one that hangs (a child process stuck
    # under an address-space cap) fails after ten minutes instead of holding the whole run.
    # The runs of the built program short of memory bound themselves at twenty minutes (they
    # save a page of a gigabyte twice, slower on a busy machine): ctest's limit lies above their
    # own, so that they end by theirs and say where they were.
    set(long_tests "RealWindow.ShortOfMemory*")
    if(prefix STREQUAL "app")
      gtest_discover_tests(${lib}_tests TEST_PREFIX "${prefix}." DISCOVERY_TIMEOUT 120
        TEST_FILTER "-${long_tests}"
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
      gtest_discover_tests(${lib}_tests TEST_PREFIX "${prefix}." DISCOVERY_TIMEOUT 120
        TEST_FILTER "${long_tests}"
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 1300)
    else()
      gtest_discover_tests(${lib}_tests TEST_PREFIX "${prefix}." DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
    endif()
  endforeach()
endfunction()
