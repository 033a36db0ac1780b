# A manual page passes mandoc's linter at warning level: no message at all, status 0.
#
#   cmake -DMANDOC=<mandoc> -DPAGE=<page> -P check_man_page.cmake
execute_process(COMMAND ${MANDOC} -T lint -W warning ${PAGE} OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "mandoc -T lint -W warning ${PAGE}: status ${status}\n${out}${err}")
endif()
