// COM's stream interfaces: ISequentialStream and IStream, with the virtual-table layout
// the SDK gives them, and the structures their calls fill in.
#pragma once

#include "minwinbase.h"
#include "unknwn.h"

// {0C733A30-2A1C-11CE-ADE5-00AA0044773D}
extern "C" const IID IID_ISequentialStream;
// {0000000C-0000-0000-C000-000000000046}
extern "C" const IID IID_IStream;

// Seek origins.
#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2

// Stat: STATFLAG_NONAME leaves the name out; a stream has no name here either way.
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1
#define STGTY_STREAM 2

struct STATSTG
{
	LPOLESTR pwcsName;     // null: memory streams have no name
	DWORD type;            // STGTY_STREAM
	ULARGE_INTEGER cbSize; // the stream's length in bytes
	FILETIME mtime;        // times are zero for memory streams
	FILETIME ctime;
	FILETIME atime;
	DWORD grfMode;           // access mode the stream was opened with
	DWORD grfLocksSupported; // 0: no region locks
	CLSID clsid;             // zero
	DWORD grfStateBits;      // 0
	DWORD reserved;
};

struct ISequentialStream : public IUnknown
{
	// Read gives S_OK and fewer bytes than asked at the end of the stream.
	virtual HRESULT STDMETHODCALLTYPE Read(void* Buffer, ULONG Count, ULONG* Read) = 0;
	virtual HRESULT STDMETHODCALLTYPE Write(const void* Buffer, ULONG Count, ULONG* Written) = 0;
};

struct IStream : public ISequentialStream
{
	virtual HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER Move, DWORD Origin, ULARGE_INTEGER* NewPosition) = 0;
	virtual HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER NewSize) = 0;
	virtual HRESULT STDMETHODCALLTYPE CopyTo(
	        IStream* Target, ULARGE_INTEGER Count, ULARGE_INTEGER* Read, ULARGE_INTEGER* Written) = 0;
	virtual HRESULT STDMETHODCALLTYPE Commit(DWORD CommitFlags) = 0;
	virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
	virtual HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER Offset, ULARGE_INTEGER Count, DWORD LockType) = 0;
	virtual HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER Offset, ULARGE_INTEGER Count, DWORD LockType) = 0;
	virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* Stat, DWORD StatFlag) = 0;
	virtual HRESULT STDMETHODCALLTYPE Clone(IStream** Stream) = 0;
};
typedef IStream* LPSTREAM;
