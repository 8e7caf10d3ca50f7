# The headers the system's logic may include: the C++ standard library, less
# what reaches the operating system (signals, the clock, the environment and
# the process, files and streams).
# Everything the logic needs of the machine comes through src/platform.
set(VELMOR_ALLOWED_HEADERS
  algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv
  cinttypes climits cmath compare concepts cstddef cstdint cstring
  deque exception functional initializer_list iterator limits map memory
  new numeric optional ranges ratio set span stdexcept string string_view
  system_error tuple type_traits typeinfo unordered_map unordered_set utility
  variant vector version)
