# SPDX-License-Identifier: MIT
# cmake -DSKIPPED_DIR=<dir> -P skipped_summary.cmake
# Prints the note each skipped test left in <dir> (<test name>.txt: one reason
# a line), so that a run says what it did not test and why.
file(GLOB notes "${SKIPPED_DIR}/*.txt")
if(NOT notes)
  return()
endif()
list(SORT notes)
set(text "Skipped, and why:\n")
foreach(note IN LISTS notes)
  get_filename_component(test ${note} NAME_WLE)
  file(STRINGS ${note} reasons)
  foreach(reason IN LISTS reasons)
    string(APPEND text "  ${test}: ${reason}\n")
  endforeach()
endforeach()
string(APPEND text "Install the missing tools with tools/install-test-deps to run them.")
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${text}")
