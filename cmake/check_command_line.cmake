# A program's command line as a user meets it: --version names the program and the project version,
# --help starts with the usage line and ends with status 0, and an argument it does not take gives
# the usage line on standard error and status 2, with nothing on standard output (the run never
# starts).
#
#   cmake -DPROGRAM=<path> -DNAME=<name> -DVERSION=<x.y.z> -DBAD=<argument>[,<argument>...] -P check_command_line.cmake
execute_process(COMMAND ${PROGRAM} --version OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "^${NAME} ${VERSION}( \\(git [^)]+\\))?\n$")
  message(FATAL_ERROR "${NAME} --version: status ${status}, output '${out}'")
endif()
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "^usage: ${NAME} [^\n]+\n.+\n")
  message(FATAL_ERROR "${NAME} --help: status ${status}, output '${out}'")
endif()
string(REPLACE "," ";" bad_arguments "${BAD}")
foreach(bad ${bad_arguments})
  execute_process(COMMAND ${PROGRAM} ${bad} INPUT_FILE /dev/null OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR NOT err MATCHES "usage: ${NAME} ")
    message(FATAL_ERROR "${NAME} ${bad}: status ${status}, output '${out}', errors '${err}'")
  endif()
endforeach()
