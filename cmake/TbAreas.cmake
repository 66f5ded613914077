# Helpers shared by the area folders, so that adding a source or test file
# never needs a change to a CMakeLists.txt.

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
endfunction()

# tb_add_tests(<name> [DEPENDS <targets>...] [XCB])
# Builds every .cpp of the calling test folder into one GoogleTest executable
# and registers its cases with CTest. XCB runs them on the X server (Xvfb)
# instead of the offscreen platform.
function(tb_add_tests name)
  cmake_parse_arguments(ARG "XCB" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE tb_test_support ${ARG_DEPENDS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set(env "TB_TEST_SOURCE_DIR=${PROJECT_SOURCE_DIR}/tests")
  if(ARG_XCB)
    list(APPEND env "QT_QPA_PLATFORM=xcb")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
