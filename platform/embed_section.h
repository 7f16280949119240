#pragma once

// The assembler's words for bytes a build carries inside a module (.incbin), in a read-only
// section and with their names kept inside it: ELF hides them, PE has no hidden symbols (a
// Windows module exports only what it names).
#ifdef _WIN32
#define KORVANE_EMBED_SECTION ".section .rdata,\"dr\"\n"
#define KORVANE_EMBED_HIDE(name) ""
#define KORVANE_EMBED_END ".text\n"
#else
#define KORVANE_EMBED_SECTION ".section .rodata\n"
#define KORVANE_EMBED_HIDE(name) ".hidden " name "\n"
#define KORVANE_EMBED_END ".previous\n"
#endif
