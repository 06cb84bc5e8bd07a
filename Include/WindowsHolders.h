// Owners of the Windows resources that one MP3 decode holds: a global memory block, an
// ACM conversion stream and the preparation of one stream header. Each releases what it
// holds when it goes, so that every return of the decoder leaves nothing behind.
#pragma once

#include <cstddef>

#include "Windows.h"
#include "msacm.h"

class GlobalMemoryHolder
{
public:
	GlobalMemoryHolder() : handle(nullptr) {}
	~GlobalMemoryHolder() { Free(); }
	GlobalMemoryHolder(const GlobalMemoryHolder&) = delete;
	GlobalMemoryHolder& operator=(const GlobalMemoryHolder&) = delete;

	// Frees the block held, then allocates a fixed one; whether a block was obtained.
	bool Alloc(SIZE_T Bytes);
	void Free();
	HGLOBAL Get() const { return handle; }

private:
	HGLOBAL handle; // the block, or null
};

class AcmStreamHolder
{
public:
	AcmStreamHolder() : handle(nullptr) {}
	~AcmStreamHolder();
	AcmStreamHolder(const AcmStreamHolder&) = delete;
	AcmStreamHolder& operator=(const AcmStreamHolder&) = delete;

	HACMSTREAM Get() const { return handle; }
	// Where acmStreamOpen writes the stream it opens.
	HACMSTREAM* GetAddress() { return &handle; }

private:
	HACMSTREAM handle; // the open stream, or null
};

// A stream header and the stream it is prepared on. The header's size field names the
// header together with the stream field after it.
class AcmStreamHeader
{
public:
	AcmStreamHeader();
	~AcmStreamHeader() { Unprepare(); }
	AcmStreamHeader(const AcmStreamHeader&) = delete;
	AcmStreamHeader& operator=(const AcmStreamHeader&) = delete;

	// Unprepares the header on its stream when it is prepared; ACM's result, or 0 when
	// nothing was prepared.
	MMRESULT Unprepare();

	ACMSTREAMHEADER header;
	HACMSTREAM stream; // set once the header is prepared on it
};

// The header's size field.
const DWORD AcmStreamHeaderSize = DWORD(offsetof(AcmStreamHeader, stream) + sizeof(HACMSTREAM));

#if defined(__i386__)
static_assert(AcmStreamHeaderSize == 88, "the header and its stream field take 88 bytes on x86");
#endif
