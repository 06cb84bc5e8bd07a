// Windows error codes for what the C library reports about files, shared by the file and the
// directory-search units.
#pragma once

#include "TextConversion.h"

WINDOWS_INTERNAL DWORD ErrorFromErrno(int Error);

// ERROR_FILE_NOT_FOUND when the folder of Path exists, else ERROR_PATH_NOT_FOUND.
WINDOWS_INTERNAL DWORD ErrorForMissingPath(const std::string& Path);
