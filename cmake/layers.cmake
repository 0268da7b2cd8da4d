# SPDX-License-Identifier: MIT
# varnoka_layer(<target> ALLOWED <prefix>...)
#   Makes the build of <target> fail when one of its sources or headers
#   includes a project header outside the prefixes given: what a layer may
#   see below it is written down here, and a change that reaches further
#   stops the build with the file and the line.
function(varnoka_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "ALLOWED")
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(files "")
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${dir}/${source})
    endif()
    list(APPEND files ${source})
  endforeach()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.layer)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${target} "-DSOURCES=${files}" "-DALLOWED=${layer_ALLOWED}"
            -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/check-layer.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/check-layer.cmake
    COMMENT "Checking what ${target} includes"
    VERBATIM)
  add_custom_target(${target}_layer DEPENDS ${stamp})
  add_dependencies(${target} ${target}_layer)
endfunction()
