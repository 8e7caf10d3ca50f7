# Fails when the library of the POSIX layer (LIBRARY, of the folder LAYER) calls
# one of Linux's own functions: those belong to src/linux, behind the interfaces
# that each system layer fills (posix/SystemParts.h, posix/DiskCalls.h), so that
# a port to another system replaces only its own folder. The list names the
# calls that Linux alone has, and those Linux has in a form of its own (sendfile).
# Flags and names of Linux's own (O_PATH, SIGPWR, /proc) are not symbols; the
# review of src/posix keeps those out.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -u --format=just-symbols ${LIBRARY}
                OUTPUT_VARIABLE undefined RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not list the symbols of ${LIBRARY}")
endif()
string(REPLACE "\n" ";" undefined "${undefined}")

set(linux_own
    getdents getdents64 signalfd
    epoll_create epoll_create1 epoll_ctl epoll_wait epoll_pwait epoll_pwait2
    eventfd eventfd_read eventfd_write timerfd_create timerfd_settime timerfd_gettime
    inotify_init inotify_init1 inotify_add_watch inotify_rm_watch fanotify_init fanotify_mark
    memfd_create statx readahead splice tee vmsplice sendfile sendfile64
    fallocate fallocate64 syncfs copy_file_range renameat2
    name_to_handle_at open_by_handle_at pidfd_open pidfd_send_signal
    prctl gettid tgkill personality mremap)

set(refused "")
foreach(symbol ${undefined})
  if(symbol IN_LIST linux_own)
    list(APPEND refused "${symbol}")
  endif()
endforeach()
if(refused)
  list(REMOVE_DUPLICATES refused)
  list(JOIN refused "\n  " text)
  message(FATAL_ERROR "src/${LAYER} calls what is Linux's own, for the system's layer:\n  ${text}")
endif()
