# Fails when a file of a logic layer (listed in LIST_FILE, of the folder LAYER)
# includes what the layer may not see. Every include is one of two forms:
#   #include <header>        a header of cmake/AllowedHeaders.cmake
#   #include "folder/Name.h"  a header of the layer itself or of a layer it links
#                             (FOLDERS, separated by commas), written as exactly that: no "..", no
#                             path of more parts, no macro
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
      list(FIND VELMOR_ALLOWED_HEADERS "${CMAKE_MATCH_1}" at)
      if(at EQUAL -1)
        list(APPEND refused "${file}: <${CMAKE_MATCH_1}> is not a header the logic may include")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+)/[A-Za-z0-9_]+\\.h\"")
      list(FIND FOLDERS "${CMAKE_MATCH_1}" at)
      if(at EQUAL -1)
        list(APPEND refused "${file}: \"${CMAKE_MATCH_1}/...\" is a layer src/${LAYER} does not link")
      endif()
    else()
      string(STRIP "${line}" line)
      list(APPEND refused "${file}: '${line}' is not \"folder/Name.h\" or <header>")
    endif()
  endforeach()
endforeach()
if(refused)
  list(JOIN refused "\n  " text)
  message(FATAL_ERROR "src/${LAYER} may include only the C++ standard library and the "
                      "layers it links; the machine is reached through src/platform:\n  ${text}")
endif()
file(TOUCH ${STAMP})
