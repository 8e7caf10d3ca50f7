# Fails when the library of a logic layer (LIBRARY, of the folder LAYER) calls a
# function of the C library or the system that the logic may not use: a call
# that no include shows (a declaration of its own, a header reached by another
# way) is caught here. LINKED lists the libraries of the layers it links
# (separated by commas).
#
# What a logic library may import:
# - the memory and string functions that gcc and clang emit for the standard
#   library's algorithms and for copies of their own (clang turns a memcmp whose
#   result is only compared with zero into bcmp), and assert's report;
# - what the toolchain emits around any code it compiles: a function-local
#   static with a destructor registers it with __cxa_atexit for the module
#   __dso_handle names, behind a __cxa_guard; the stack protector
#   (-fstack-protector) calls its report; _FORTIFY_SOURCE turns a copy into a
#   buffer of known size into __memcpy_chk and the like; std::popcount without
#   the instruction, and arithmetic on 128-bit integers, call the helpers of
#   libgcc and compiler-rt;
# - the C++ runtime: exceptions and unwinding, operator new and delete, the
#   standard library's out-of-line parts (std::, with libc++'s std::__1::), and
#   the runtime's type information and vtables (__cxxabiv1::);
# - the system's own names (namespace velmor), but only those that the library
#   itself or a layer it links defines: a function of the system declared here
#   and defined in src/linux, a C++ wrapper of a system call, is refused;
# - the sanitizers' hooks, in a sanitizer build.
# The standard library's own wrappers of the system (its clocks, files and
# streams, threads, the random device) are refused by name, as the allowlist of
# headers refuses theirs.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -u --format=just-symbols ${LIBRARY}
                OUTPUT_VARIABLE undefined RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not list the symbols of ${LIBRARY}")
endif()
string(REPLACE "\n" ";" undefined "${undefined}")

# The names of the system that this library and the layers it links define.
string(REPLACE "," ";" linked "${LINKED}")
set(defined "")
foreach(library ${LIBRARY} ${linked})
  execute_process(COMMAND ${NM} --defined-only --format=just-symbols ${library}
                  OUTPUT_VARIABLE names RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not list the symbols of ${library}")
  endif()
  string(APPEND defined "${names}")
endforeach()
string(REPLACE "\n" ";" defined "${defined}")
list(FILTER defined INCLUDE REGEX "6velmor")

# The mangled prefixes of a name inside namespace velmor: a function or object
# (_ZN, _ZNK for a const member), a vtable, type information or its name
# (_ZTV, _ZTI, _ZTS), a thunk (_ZThn.._N, _ZTv.._N), a local static and its guard
# (_ZZN, _ZGVZN, _ZGVN), a reference temporary (_ZGR).
set(own "^_Z(N|NK|TVN|TIN|TSN|Th[n0-9]+_N|Tv[n0-9_]+_N|ZN|GVZN|GVN|GRN|GRZN)6velmor")
# The standard library: std:: (St), with the names the mangling abbreviates
# (Sa std::allocator, Sb std::basic_string, Ss std::string) and libc++'s inline
# std::__1 (St3__1); its functions and objects (N, NK for a const member), and
# the typeinfo and vtables of its types (TI, TS, TV).
set(standard "^_Z(N|NK|TI|TS|TV|TIN|TSN|TVN)?(St|Sa|Sb|Ss)")
# Its parts that reach the operating system: the clocks, files and folders,
# threads and their sleeps, the random device, the stream objects and file
# streams. Matched after the prefix (and libc++'s 3__1).
set(standard_system "^_Z(N|NK|T[ISV]N)?St(3__1)?(6chrono|10filesystem|4__fs|11this_thread|6thread|13random_device|13basic_filebuf|14basic_ifstream|14basic_ofstream|13basic_fstream|4cout|3cin|4cerr|4clog|5wcout|4wcin|5wcerr|5wclog)")
# The C++ runtime: operator new and delete in all their forms, the runtime's
# type information and vtables.
set(runtime "^_Z(nw|na|dl|da|TVN10__cxxabiv1|TIN10__cxxabiv1)")
set(c_library "^(memcpy|memmove|memset|memchr|memcmp|bcmp|strlen|__assert_fail)$")
# The toolchain's own (the __cxa_ functions are the C++ runtime's, below): the
# module's handle, the stack protector's report and guard, the checked forms of
# the memory functions above, and libgcc's and compiler-rt's helpers for bit
# counts and for integers wider than a register.
set(toolchain "^(__dso_handle|__stack_chk_fail|__stack_chk_fail_local|__stack_chk_guard|__(memcpy|memmove|memset)_chk|__(popcount|parity|clz|ctz|ffs|bswap)[sdt]i2|__(u?div|u?mod|mul|ashl|ashr|lshr)[sdt]i3|__u?divmod[sdt]i4|__mulo[sdt]i4)$")

set(refused "")
foreach(symbol ${undefined})
  # (Some tools list the archive's members too, as "name.o:".)
  if(symbol STREQUAL "" OR symbol MATCHES ":$")
    continue()
  endif()
  if(symbol MATCHES "${own}")
    list(FIND defined "${symbol}" at)
    if(at EQUAL -1)
      list(APPEND refused "${symbol} (of the system, defined by no layer src/${LAYER} links)")
    endif()
    continue()
  endif()
  if(symbol MATCHES "${standard_system}")
    list(APPEND refused "${symbol} (the standard library's way to the machine)")
    continue()
  endif()
  if(symbol MATCHES "${standard}" OR symbol MATCHES "${runtime}" OR symbol MATCHES "${c_library}" OR
     symbol MATCHES "${toolchain}" OR
     symbol MATCHES "^_Unwind_" OR symbol MATCHES "^__(cxa|gxx)_" OR
     symbol MATCHES "^__(asan|ubsan|sanitizer|lsan|sancov)_" OR symbol MATCHES "^__(start|stop)___sancov_")
    continue()
  endif()
  list(APPEND refused "${symbol}")
endforeach()
if(refused)
  list(REMOVE_DUPLICATES refused)
  list(JOIN refused "\n  " text)
  message(FATAL_ERROR "src/${LAYER} calls what only src/linux may:\n  ${text}")
endif()
