# Fails when the library of a logic layer (LIBRARY, of the folder LAYER) calls a
# function of the C library or the system that the logic may not use: a call
# that no include shows (a declaration of its own, a header reached by another
# way) is caught here. The logic may use the C++ runtime (mangled names, the
# exception and unwinding support), the memory functions the compiler itself
# emits, assert's report, and the sanitizers' hooks.
execute_process(COMMAND ${NM} -u --format=just-symbols ${LIBRARY}
                OUTPUT_VARIABLE undefined RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not list the symbols of ${LIBRARY}")
endif()
string(REPLACE "\n" ";" undefined "${undefined}")
set(refused "")
foreach(symbol ${undefined})
  # (Some tools list the archive's members too, as "name.o:".)
  if(symbol STREQUAL "" OR symbol MATCHES ":$" OR symbol MATCHES "^_Z" OR symbol MATCHES "^_Unwind_" OR
     symbol MATCHES "^__(cxa|gxx|asan|ubsan|sanitizer|lsan|sancov)_" OR symbol MATCHES "^__(start|stop)___sancov_" OR
     symbol MATCHES "^(memcpy|memmove|memset|memchr|memcmp|strlen|__stack_chk_fail|__assert_fail)$")
    continue()
  endif()
  list(APPEND refused "${symbol}")
endforeach()
if(refused)
  list(REMOVE_DUPLICATES refused)
  list(JOIN refused " " text)
  message(FATAL_ERROR "src/${LAYER} calls what only src/linux may: ${text}")
endif()
