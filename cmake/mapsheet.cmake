# One static library per folder, built from every .cpp in it except tests and main.cpp, and one
# GoogleTest binary per folder from its *_test.cpp files (with MAPSHEET_TESTS). Folders list their links; new files need no
# CMake change.
#
#   mapsheet_library(<name> [LINKS <libs>...] [TEST_LINKS <libs>...] [EXCLUDE <regex>])
function(mapsheet_library name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "LINKS;TEST_LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(_test|_bench)\\.cpp$|/main\\.cpp$")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} INTERFACE)
  endif()
  get_target_property(kind ${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  else()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  endif()

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests AND MAPSHEET_TESTS)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE ${name} ${ARG_TEST_LINKS} GTest::gtest GTest::gmock GTest::gtest_main
                          Threads::Threads)
    gtest_discover_tests(${name}_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name}
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
endfunction()

# A program of the product (or a tool), built to build/bin/; it may include mapsheet_version.h.
function(mapsheet_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} mapsheet_version)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# The version header (mapsheet_version.h: mapsheet::version), refreshed at every build from the
# project version and git describe; every program links mapsheet_version to include it.
set(version_header_dir ${CMAKE_BINARY_DIR}/generated)
add_custom_target(version_header
                  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
                          -DOUTPUT=${version_header_dir}/mapsheet_version.h
                          -P ${PROJECT_SOURCE_DIR}/cmake/write_version.cmake
                  BYPRODUCTS ${version_header_dir}/mapsheet_version.h
                  COMMENT "version header" VERBATIM)
add_library(mapsheet_version INTERFACE)
target_include_directories(mapsheet_version INTERFACE ${version_header_dir})
add_dependencies(mapsheet_version version_header)
