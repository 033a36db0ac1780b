# Runs plot_render on the same plot written with CR LF line ends (a plot file) and with CR alone
# (the online plotter's stream, as plotter_sim records it); both pictures must be the same.
#   cmake -DRENDERER=... -DPLOT_FILE=... -DONLINE=... -DOUTPUT_DIR=... -DKIND=svg -P check_render.cmake
file(MAKE_DIRECTORY ${OUTPUT_DIR})
foreach(input PLOT_FILE ONLINE)
  set(picture ${OUTPUT_DIR}/${input}.${KIND})
  file(REMOVE ${picture})
  execute_process(COMMAND ${RENDERER} ${${input}} ${picture} RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT EXISTS ${picture})
    message(FATAL_ERROR "plot_render ${${input}} ended with status ${status}: ${errors}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT_DIR}/PLOT_FILE.${KIND} ${OUTPUT_DIR}/ONLINE.${KIND}
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "the ${KIND} pictures of ${PLOT_FILE} and ${ONLINE} differ")
endif()
