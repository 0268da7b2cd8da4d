# SPDX-License-Identifier: MIT
# Packs the Windows build into the zip a Windows user downloads:
#
#   cmake -DEXE=build/windows/varnoka-help.exe -DREADME=packaging/windows-readme.txt
#         -DLICENSE=LICENSE -DVERSION=1.0
#         -DOUTPUT=build/package/varnoka-help-1.0-windows-x86_64.zip
#         -P cmake/windows-zip.cmake
#
# The zip has one folder, varnoka-help-VERSION-windows-x86_64, holding the
# .exe exactly as it is (not stripped, not rebuilt: the one its tests ran
# on), README.txt, the read-me with @VERSION@ filled in, and LICENSE.txt,
# the licence; both text files with CRLF line ends, as Notepad and every
# Windows tool expect. The windows-zip target of the package build runs
# this on the .exe the windows workflow built and tested.

foreach(argument EXE README LICENSE VERSION OUTPUT)
  if(NOT DEFINED ${argument})
    message(FATAL_ERROR "windows-zip.cmake: -D${argument}=... is missing")
  endif()
endforeach()
if(NOT EXISTS "${EXE}")
  message(FATAL_ERROR "windows-zip.cmake: ${EXE} is missing: run `cmake --workflow --preset windows` first")
endif()

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
get_filename_component(folder "${OUTPUT}" NAME_WLE)
set(stage "${output_dir}/windows-zip-stage")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}/${folder}")

file(COPY_FILE "${EXE}" "${stage}/${folder}/varnoka-help.exe")
# A text file as Windows reads it: CRLF line ends, whatever the checkout has.
function(write_crlf path text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${path}" "${text}")
endfunction()
file(READ "${README}" text)
string(CONFIGURE "${text}" text @ONLY)
write_crlf("${stage}/${folder}/README.txt" "${text}")
file(READ "${LICENSE}" text)
write_crlf("${stage}/${folder}/LICENSE.txt" "${text}")

file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${OUTPUT}" --format=zip "${folder}"
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "windows-zip.cmake: could not write ${OUTPUT}")
endif()
file(REMOVE_RECURSE "${stage}")
message(STATUS "Wrote ${OUTPUT}")
