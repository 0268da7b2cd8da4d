# SPDX-License-Identifier: MIT
# Fails when a source of a layer includes a project header it must not see.
# Run by varnoka_layer() (cmake/layers.cmake) as a step of the build:
#
#   cmake -DLAYER=<name> -DSOURCES=<file;...> -DALLOWED=<prefix;...> -DSTAMP=<file>
#         -P cmake/check-layer.cmake
#
# An include in quotes names a project header; it must start with one of the
# ALLOWED prefixes (a folder such as "console/", or one file). System headers
# (in angle brackets) are not looked at.
set(violations "")
foreach(source IN LISTS SOURCES)
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    set(allowed FALSE)
    foreach(prefix IN LISTS ALLOWED)
      string(FIND "${header}" "${prefix}" at)
      if(at EQUAL 0)
        set(allowed TRUE)
        break()
      endif()
    endforeach()
    if(NOT allowed)
      string(APPEND violations "\n  ${source}: #include \"${header}\"")
    endif()
  endforeach()
endforeach()
if(violations)
  message(FATAL_ERROR "The ${LAYER} layer may include only ${ALLOWED}; found:${violations}")
endif()
file(TOUCH ${STAMP})
