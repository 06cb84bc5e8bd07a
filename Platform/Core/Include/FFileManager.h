// The engine's file manager: the file-system operations that the engine and its modules
// share, behind the process-wide GFileManager. Paths are UTF-16 text in which '/' and '\\'
// both separate folders; relative paths start from the working folder. A file counts as
// read-only when its owner may not write it.
#pragma once

#include "UnArray.h"

// The outcome of FFileManager::Copy: 0 is success.
enum ECopyResult
{
	COPY_Ok = 0,
	COPY_Refused = 1,     // the destination exists and may not be replaced, or is the source itself
	COPY_ReadFailed = 2,  // the source is missing, is no file or cannot be read
	COPY_WriteFailed = 3, // the destination cannot be made or written
};

class CORE_API FFileManager
{
public:
	virtual ~FFileManager() {}

	// True when Path is a directory afterwards. With bTree the missing folders on the way are
	// made too, else only the last one.
	virtual UBOOL MakeDirectory(const TCHAR* Path, UBOOL bTree = 0) = 0;
	// A missing directory is success unless bRequireExists. Without bTree only an empty
	// directory goes; with it, everything inside goes first.
	virtual UBOOL DeleteDirectory(const TCHAR* Path, UBOOL bRequireExists = 0, UBOOL bTree = 0) = 0;
	// Copies the file Source to Dest; an ECopyResult. An existing Dest is replaced only with
	// bReplace, and a read-only one only with bEvenIfReadOnly as well. bAttributes gives Dest the
	// source's permissions and last-write time, bMakeTree makes Dest's missing folders, bFlush
	// has the copy reach the disk before the call returns. A copy that fails part-way leaves no
	// Dest behind.
	virtual DWORD Copy(const TCHAR* Dest, const TCHAR* Source, UBOOL bReplace = 1, UBOOL bEvenIfReadOnly = 0,
	        UBOOL bAttributes = 0, UBOOL bMakeTree = 0, UBOOL bFlush = 0) = 0;
	// Moves the file or directory Source to Dest; true on success. An existing Dest file is
	// replaced under Copy's rules; a move between file systems copies with bAttributes and then
	// deletes the source (files only).
	virtual UBOOL Move(const TCHAR* Dest, const TCHAR* Source, UBOOL bReplace = 1, UBOOL bEvenIfReadOnly = 0,
	        UBOOL bAttributes = 0) = 0;
	// Deletes a file. A missing file is success unless bRequireExists; a read-only one goes
	// only with bEvenIfReadOnly; a directory is never deleted here.
	virtual UBOOL Delete(const TCHAR* Path, UBOOL bRequireExists = 0, UBOOL bEvenIfReadOnly = 0) = 0;
	// The names (without folder) of the entries of Pattern's folder that its last part matches,
	// '*' and '?' as wildcards, files and/or directories as asked, sorted; never "." or "..".
	virtual TArray<FString> FindFiles(const TCHAR* Pattern, UBOOL bFiles, UBOOL bDirectories) = 0;
	// The size of a file in bytes; -1 when it is missing, no file, or 2 GiB or larger.
	virtual INT FileSize(const TCHAR* Path) = 0;
};

// The file manager on the C++ library's filesystem, in place before any module loads.
extern CORE_API FFileManager* GFileManager;
