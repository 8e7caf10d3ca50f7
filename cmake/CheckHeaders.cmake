# Fails when a file of a logic layer (listed in LIST_FILE, of the folder LAYER) includes a
# header in angle brackets that the allowlist does not name; on success writes
# STAMP, so the check runs again only when one of the files changes.
include(${CMAKE_CURRENT_LIST_DIR}/AllowedHeaders.cmake)
file(READ ${LIST_FILE} FILES)
set(refused "")
foreach(file ${FILES})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>.*$" "\\1" header "${line}")
    list(FIND VELMOR_ALLOWED_HEADERS "${header}" at)
    if(at EQUAL -1)
      list(APPEND refused "${file}: <${header}>")
    endif()
  endforeach()
endforeach()
if(refused)
  list(JOIN refused "\n  " text)
  message(FATAL_ERROR "src/${LAYER} may include only the C++ standard library "
                      "(cmake/AllowedHeaders.cmake); the machine is reached through "
                      "src/platform:\n  ${text}")
endif()
file(TOUCH ${STAMP})
