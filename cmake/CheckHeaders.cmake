# Fails when a file of a layer (listed in LIST_FILE, of the folder LAYER)
# includes what the layer may not see. Every include is one of two forms:
#   #include "folder/Name.h"  a header of the layer itself or of a layer it links
#                             (FOLDERS, separated by commas), written as exactly that: no "..", no
#                             path of more parts, no macro
#   #include <header>        for a logic layer (LOGIC true), a header of
#                             cmake/AllowedHeaders.cmake; for a system layer, a
#                             header of the system that is none of the project's
#                             (SOURCE_ROOT, the folder of the layers) and climbs
#                             out of no folder: no ".." part, no absolute path
# A quoted include is looked for beside the including file first, so a path
# with ".." would reach every layer from any folder; an include in angle
# brackets is looked for in the include roots too. Neither may name a project
# header by another way than "folder/Name.h".
# On success writes STAMP, so the check runs again only when one of the files
# changes.
include(${CMAKE_CURRENT_LIST_DIR}/AllowedHeaders.cmake)
file(READ ${LIST_FILE} FILES)
string(REPLACE "," ";" FOLDERS "${FOLDERS}")
set(refused "")
foreach(file ${FILES})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      set(header "${CMAKE_MATCH_1}")
      if(LOGIC)
        list(FIND VELMOR_ALLOWED_HEADERS "${header}" at)
        if(at EQUAL -1)
          list(APPEND refused "${file}: <${header}> is not a header the logic may include")
        endif()
      elseif(header MATCHES "(^|/)\\.\\.(/|$)" OR header MATCHES "^/")
        list(APPEND refused "${file}: <${header}> climbs out of the folders headers are found in")
      elseif(EXISTS "${SOURCE_ROOT}/${header}")
        list(APPEND refused "${file}: <${header}> is a header of the project, included only as "
                            "\"folder/Name.h\" and only from a layer src/${LAYER} links")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+)/[A-Za-z0-9_]+\\.h\"")
      list(FIND FOLDERS "${CMAKE_MATCH_1}" at)
      if(at EQUAL -1)
        list(APPEND refused "${file}: \"${CMAKE_MATCH_1}/...\" is a layer src/${LAYER} does not link")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*/)?\\.\\.(/[^\"]*)?\"")
      string(STRIP "${line}" line)
      list(APPEND refused "${file}: '${line}' climbs out of its folder, to any layer: a header "
                          "of the project is \"folder/Name.h\"")
    else()
      string(STRIP "${line}" line)
      list(APPEND refused "${file}: '${line}' is not \"folder/Name.h\" or <header>")
    endif()
  endforeach()
endforeach()
if(refused)
  list(JOIN refused "\n  " text)
  if(LOGIC)
    message(FATAL_ERROR "src/${LAYER} may include only the C++ standard library and the "
                        "layers it links; the machine is reached through src/platform:\n  ${text}")
  else()
    message(FATAL_ERROR "src/${LAYER} may include only the system's headers and the layers "
                        "it links:\n  ${text}")
  endif()
endif()
file(TOUCH ${STAMP})
