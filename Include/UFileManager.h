// The script's file-system service: the host executable's folder, directories, copies,
// moves, deletes, listings, sizes and last-write times, and reading and writing files
// through operating-system handles that script keeps as plain integers. Handles are open
// from the FileOpen that returns them until FileClose; the handle natives refuse every
// other value before it reaches the operating system.
#pragma once

#include "HalvrinNative.h"

class HALVRIN_API UFileManager : public UObject
{
	DECLARE_HALVRIN_CLASS(UFileManager, UObject)

protected:
	UFileManager();

public:
	void execFileClose(FFrame& Stack, void* const Result);
	void execFileWrite(FFrame& Stack, void* const Result);
	void execFileRead(FFrame& Stack, void* const Result);
	void execFileSeek(FFrame& Stack, void* const Result);
	void execFileOpen(FFrame& Stack, void* const Result);
	void execFileTime(FFrame& Stack, void* const Result);
	void execFileSize(FFrame& Stack, void* const Result);
	void execFindFiles(FFrame& Stack, void* const Result);
	void execDeleteFile(FFrame& Stack, void* const Result);
	void execMoveFile(FFrame& Stack, void* const Result);
	void execCopyFile(FFrame& Stack, void* const Result);
	void execDeleteDirectory(FFrame& Stack, void* const Result);
	void execMakeDirectory(FFrame& Stack, void* const Result);
	void execGetSystemDirectory(FFrame& Stack, void* const Result);
};
