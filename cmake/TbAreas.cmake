# Helpers shared by the area folders, so that adding a source or test file
# never needs a change to a CMakeLists.txt.

# With TB_UNITY a target compiles its sources in batches, so the Qt and
# standard headers are parsed once per batch instead of once per file: a cold
# build takes a fraction of the time. Files that cannot share a batch (file-local
# names that collide with a neighbour's, macros left defined) are listed in
# cmake/TbUnitySkip.cmake and compile alone.
include(${CMAKE_CURRENT_LIST_DIR}/TbUnitySkip.cmake)
function(tb_unity target)
  if(NOT TB_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  get_target_property(srcs ${target} SOURCES)
  foreach(src IN LISTS srcs)
    get_filename_component(name ${src} NAME)
    if(name IN_LIST TB_UNITY_SKIP)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# tb_add_area(<name> [DEPENDS <targets>...] [RESOURCES <qrc>...])
# Builds every .cpp/.h of the calling folder (recursively) into a static
# library tb_<name>; the include root is src/, so code includes "area/Class.h".
function(tb_add_area name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;RESOURCES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(tb_${name} STATIC ${srcs} ${ARG_RESOURCES})
  target_include_directories(tb_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tb_${name} PUBLIC ${ARG_DEPENDS})
  tb_unity(tb_${name})
endfunction()

# tb_add_tests(<name> [DEPENDS <targets>...] [XCB] [ISOLATE <suites>...])
# Builds every .cpp of the calling test folder into one GoogleTest executable
# and registers its cases with CTest: one CTest test per case, or with
# TB_TEST_PER_SUITE one per test suite (a process per suite; the suites named
# by ISOLATE keep a process per case). XCB runs them on the X server (Xvfb)
# instead of the offscreen platform.
function(tb_add_tests name)
  cmake_parse_arguments(ARG "XCB" "" "DEPENDS;ISOLATE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE tb_test_support ${ARG_DEPENDS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(ARG_XCB)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/XcbPlatform.cpp)
  endif()
  tb_unity(${name})
  set(env "TB_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}/tests")
  if(TB_TEST_PER_SUITE)
    # The cases are listed when CTest starts, so a rebuilt executable is listed afresh.
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"if(NOT EXISTS [==[${out}]==] OR [==[$<TARGET_FILE:${name}>]==] IS_NEWER_THAN [==[${out}]==])
  set(TB_BINARY [==[$<TARGET_FILE:${name}>]==])
  set(TB_OUT [==[${out}]==])
  set(TB_ENV [==[${env}]==])
  set(TB_ISOLATED [==[${ARG_ISOLATE}]==])
  include([==[${PROJECT_SOURCE_DIR}/cmake/TbTestSuites.cmake]==])
endif()
include([==[${out}]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
  endif()
endfunction()
