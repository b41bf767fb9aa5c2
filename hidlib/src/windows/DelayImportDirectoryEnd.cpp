// Windows: the zeroed entry that ends a binary's table of delay-import
// descriptors. The toolchain's delay-import libraries put one descriptor
// per DLL into .text$2, which the linker lays out in name order within
// .text; this entry, in .text$2z, comes right after the last of them, so
// the table ends as the format wants it. The linker does not point the PE
// header's delay-import directory at the table; that is done after the link
// (cmake/delay-import-directory.py), which checks that the entry is there.
// Linked into every binary with delay-loaded DLLs, as the hook is.
#include <cstdint>

extern "C" __attribute__ ((section (".text$2z"), used, aligned (16)))
const std::uint32_t vxmDelayImportDirectoryEnd[8] = {};
