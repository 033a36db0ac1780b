# Run at every build (cmake -P): writes the version header the programs show with --version, the
# project's version and, in a git checkout, where the build came from (git describe). The header is
# replaced only when its text changes, so an unchanged checkout rebuilds nothing and a new commit
# recompiles only the few sources that show the version.
#
#   cmake -DSOURCE_DIR=<repository> -DVERSION=<x.y.z> -DOUTPUT=<header> -P write_version.cmake
set(version "${VERSION}")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --tags --always --dirty
                  OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND described)
    string(APPEND version " (git ${described})")
  endif()
endif()

set(text "#pragma once\n// Written by the build (cmake/write_version.cmake); not kept in the repository.\n\n")
string(APPEND text "#include <string_view>\n\nnamespace mapsheet {\n\n")
string(APPEND text "inline constexpr std::string_view version = \"${version}\";\n\n}  // namespace mapsheet\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
