// Moves a whole file between disk and memory in one call, through the kernel's
// file functions. Both return 0, -1 when the file cannot be opened or created,
// or -2 when reading or writing fails.
#pragma once

#include "ModuleAllocator.h"

// On failure to open, Buffer keeps what it held; on a failed read it is empty. A
// file larger than MaxWholeFileSize, or than memory can hold, is a failed read,
// refused before it is read; nothing is thrown.
INT ReadWholeFile(const TCHAR* Path, ByteBuffer& Buffer);
// With bOverwrite an existing file is replaced, else the call fails when it exists.
INT WriteWholeFile(const TCHAR* Path, const BYTE* Data, DWORD Size, bool bOverwrite);
