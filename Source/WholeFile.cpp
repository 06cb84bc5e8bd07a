// Whole-file read and write through the kernel's file functions.
#include "WholeFile.h"

#include "ModuleLimits.h"
#include "NativeCalls.h"
#include "Windows.h"

INT ReadWholeFile(const TCHAR* Path, ByteBuffer& Buffer)
{
	HANDLE File =
	        CreateFileW(Path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (File == INVALID_HANDLE_VALUE)
		return -1;
	// The size query gives the low 32 bits; a file of 4 GiB or more is refused as a
	// failed read rather than read in part, and so is one larger than the callers can
	// count or the buffer can hold, before anything is read or allocated.
	DWORD High = 0;
	DWORD Size = GetFileSize(File, &High);
	if (Size == INVALID_FILE_SIZE || High != 0 || Size > DWORD(MaxWholeFileSize) || Size > Buffer.max_size())
	{
		CloseHandle(File);
		Buffer.clear();
		return -2;
	}
	// Memory that cannot hold the file fails the read; nothing is thrown.
	bool bSized = false;
	GuardCall(
	        [&]
	        {
		        Buffer.resize(Size);
		        bSized = true;
	        });
	if (!bSized)
	{
		CloseHandle(File);
		Buffer.clear();
		return -2;
	}
	DWORD Bytes = 0;
	INT Result = 0;
	if (!ReadFile(File, Buffer.data(), Size, &Bytes, nullptr))
	{
		Result = -2;
		Bytes = 0;
	}
	Buffer.resize(Bytes);
	CloseHandle(File);
	return Result;
}

INT WriteWholeFile(const TCHAR* Path, const BYTE* Data, DWORD Size, bool bOverwrite)
{
	HANDLE File = CreateFileW(Path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, bOverwrite ? CREATE_ALWAYS : CREATE_NEW,
	        FILE_ATTRIBUTE_NORMAL, nullptr);
	if (File == INVALID_HANDLE_VALUE)
		return -1;
	DWORD Bytes = 0;
	INT Result = (!WriteFile(File, Data, Size, &Bytes, nullptr) || Bytes != Size) ? -2 : 0;
	CloseHandle(File);
	return Result;
}
