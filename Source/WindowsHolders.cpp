// The decoder's owners of Windows resources.
#include "WindowsHolders.h"

#include <cstring>

// Each holder releases its resource at most once: a null handle or stream means there is nothing
// to release, and Free and Unprepare restore that null, so a repeated call does nothing.
bool GlobalMemoryHolder::Alloc(SIZE_T Bytes)
{
	Free();
	handle = GlobalAlloc(GMEM_FIXED, Bytes);
	return handle != nullptr;
}

void GlobalMemoryHolder::Free()
{
	if (!handle)
		return;
	GlobalFree(handle);
	handle = nullptr;
}

AcmStreamHolder::~AcmStreamHolder()
{
	if (handle)
		acmStreamClose(handle, 0);
}

AcmStreamHeader::AcmStreamHeader() : stream(nullptr)
{
	std::memset(&header, 0, sizeof(header));
}

MMRESULT AcmStreamHeader::Unprepare()
{
	if (!stream)
		return MMSYSERR_NOERROR;
	const MMRESULT Result = acmStreamUnprepareHeader(stream, &header, 0);
	stream = nullptr;
	return Result;
}
