#pragma once
// Finds and reads the compiled terminfo entry of a terminal, where term(5) puts it:
// the folder $TERMINFO, then $HOME/.terminfo, then each folder of $TERMINFO_DIRS (an
// empty one standing for the system's own), then the system's folders /etc/terminfo,
// /lib/terminfo and /usr/share/terminfo; in each, the entry is the file named after the
// terminal in a folder named after its first letter (or that letter's code in
// hexadecimal, as some systems keep them).
#include <optional>
#include <string>
#include <string_view>

#include "terminal/Terminfo.h"

namespace velmor {

// Where the entries are looked for, from the environment.
struct TerminfoPlaces {
    std::string terminfo;      // $TERMINFO, empty when unset
    std::string home;          // $HOME, empty when unset
    std::string terminfoDirs;  // $TERMINFO_DIRS, empty when unset
};

// The entry of the named terminal, or nothing when none is found or it cannot be
// read. A name that could leave the folders (one with a slash, or one that starts with
// a dot) names no entry.
std::optional<TerminfoEntry> readTerminfoEntry(std::string_view term, const TerminfoPlaces& places);

}  // namespace velmor
