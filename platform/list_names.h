#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How a list file spells its entries, on every system: '/' between folders and UTF-8, so that one
// list serves a tree that Linux and Windows both open (a USB disk, a share). On Linux that is the
// native spelling itself: a backslash there is a character of a name, and a name is its bytes.
namespace korvane::platform {

#ifdef _WIN32
// An entry as a list file holds it, in the native spelling ('\' between folders); false when it is
// that already. Lists written by older Windows builds hold '\' and the ANSI code page: a name that
// is not UTF-8 is read in this Windows's ANSI code page (one that would then not fit an entry
// stays as it is).
bool NativeListName(std::string_view stored, std::string& native);

// Turns a native entry of size bytes into the list's spelling, in place.
void ToListSpelling(char* entry, std::size_t size);
#else
inline bool NativeListName(std::string_view, std::string&) {
    return false;
}

inline void ToListSpelling(char*, std::size_t) {}
#endif

}  // namespace korvane::platform
