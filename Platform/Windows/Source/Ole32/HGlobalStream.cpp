// Streams over global memory blocks. The block is reached through the kernel's global
// memory calls on every access, so that a stream sees what the block holds now; clones
// share the block and keep positions of their own.
#include "objbase.h"
#include "ComObject.h"
#include "StandInFaults.h"

#include <atomic>
#include <cstring>
#include <new>

#define STGM_READWRITE 0x00000002

namespace
{
// The block that a stream and its clones share.
struct SharedBlock
{
	// Starts at one for the stream that CreateStreamOnHGlobal makes along with the block; Clone
	// adds the others.
	std::atomic<ULONG> Streams{1};
	HGLOBAL Memory;
	bool bDeleteOnRelease;

	SharedBlock(HGLOBAL InMemory, bool bInDeleteOnRelease) : Memory(InMemory), bDeleteOnRelease(bInDeleteOnRelease) {}
	void AddStream() { Streams++; }
	void ReleaseStream()
	{
		// The last stream to go destroys the block, and the memory goes with it only if the
		// creator asked for that.
		if (--Streams != 0)
			return;
		if (bDeleteOnRelease)
			GlobalFree(Memory);
		delete this;
	}
};

class HGlobalStream final : public ComObject<HGlobalStream, IStream>
{
public:
	// Takes over a reference that is already counted, or that the caller counts right after: the
	// constructor does not call AddStream, though the destructor gives one back.
	HGlobalStream(SharedBlock* InBlock, ULONGLONG InPosition) : Block(InBlock), Position(InPosition) {}
	~HGlobalStream() { Block->ReleaseStream(); }
	HGlobalStream(const HGlobalStream&) = delete;
	HGlobalStream& operator=(const HGlobalStream&) = delete;

	void* FindInterface(REFIID Iid)
	{
		if (Iid == IID_IUnknown || Iid == IID_ISequentialStream || Iid == IID_IStream)
			return static_cast<IStream*>(this);
		return nullptr;
	}

	HRESULT STDMETHODCALLTYPE Read(void* Buffer, ULONG Count, ULONG* BytesRead) override
	{
		if (BytesRead)
			*BytesRead = 0;
		if (!Buffer)
			return STG_E_INVALIDPOINTER;
		if (StandInTakeFault(FAULT_StreamRead))
			return STG_E_READFAULT;
		const ULONGLONG Size = GlobalSize(Block->Memory);
		// The position is compared first because the unsigned subtraction would wrap when a seek
		// or a shrink left it past the end. With a size of 10, position 8 and a Count of 5 this
		// gives 2; at position 12 it gives 0.
		const ULONG Available = Position >= Size ? 0 : ULONG(Size - Position < Count ? Size - Position : Count);
		// At the end of the block nothing is locked or copied, and the read still succeeds with a
		// count of zero.
		if (Available)
		{
			const BYTE* Memory = (const BYTE*)GlobalLock(Block->Memory);
			if (!Memory)
				return E_OUTOFMEMORY;
			std::memcpy(Buffer, Memory + Position, Available);
			GlobalUnlock(Block->Memory);
			Position += Available;
		}
		if (BytesRead)
			*BytesRead = Available;
		return S_OK;
	}

	HRESULT STDMETHODCALLTYPE Write(const void* Buffer, ULONG Count, ULONG* Written) override
	{
		if (Written)
			*Written = 0;
		if (!Buffer)
			return STG_E_INVALIDPOINTER;
		if (Count == 0)
			return S_OK;
		// A write past the end first grows the block to reach End. With a block of 4 bytes,
		// position 10 and a Count of 2, End is 12, and the gap between the old end and the
		// position reads as zeros because Resize asks for zeroed growth.
		const ULONGLONG End = Position + Count;
		if (End > GlobalSize(Block->Memory) && Resize(End) != S_OK)
			return STG_E_MEDIUMFULL;
		// The lock must come after Resize, which may replace the handle and move the bytes.
		BYTE* Memory = (BYTE*)GlobalLock(Block->Memory);
		if (!Memory)
			return E_OUTOFMEMORY;
		std::memcpy(Memory + Position, Buffer, Count);
		GlobalUnlock(Block->Memory);
		Position = End;
		if (Written)
			*Written = Count;
		return S_OK;
	}

	// Moves the position only. It may land past the end: reads there return nothing, and the block
	// grows at the next Write that has bytes to store.
	HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER Move, DWORD Origin, ULARGE_INTEGER* NewPosition) override
	{
		if (StandInTakeFault(FAULT_StreamSeek))
			return STG_E_SEEKERROR;
		LONGLONG Base = 0;
		switch (Origin)
		{
		case STREAM_SEEK_SET:
			break;
		case STREAM_SEEK_CUR:
			Base = LONGLONG(Position);
			break;
		case STREAM_SEEK_END:
			Base = LONGLONG(GlobalSize(Block->Memory));
			break;
		default:
			return STG_E_INVALIDFUNCTION;
		}
		// Positions stay within 32 bits, as the block sizes do.
		const LONGLONG Target = Base + Move.QuadPart;
		if (Move.QuadPart < -0xFFFFFFFFLL || Move.QuadPart > 0xFFFFFFFFLL || Target < 0 || Target > 0xFFFFFFFFLL)
			return STG_E_INVALIDFUNCTION;
		Position = ULONGLONG(Target);
		if (NewPosition)
			NewPosition->QuadPart = Position;
		return S_OK;
	}

	HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER NewSize) override
	{
		if (NewSize.QuadPart > 0xFFFFFFFFULL)
			return STG_E_MEDIUMFULL;
		// No position changes here, neither this stream's nor a clone's, so after a shrink one may
		// lie past the end; Read allows for that.
		return Resize(NewSize.QuadPart) == S_OK ? S_OK : STG_E_MEDIUMFULL;
	}

	HRESULT STDMETHODCALLTYPE CopyTo(
	        IStream* Target, ULARGE_INTEGER Count, ULARGE_INTEGER* Read, ULARGE_INTEGER* Written) override
	{
		if (!Target)
			return STG_E_INVALIDPOINTER;
		ULONGLONG Done = 0;
		HRESULT Result = S_OK;
		BYTE Chunk[4096];
		// Copies through the local buffer: a Count of 10000 takes chunks of 4096, 4096 and 1808
		// bytes. A source that ends early stops the loop with S_OK, and Done then tells how much
		// was copied.
		while (Done < Count.QuadPart)
		{
			const ULONG Want = ULONG(Count.QuadPart - Done < sizeof(Chunk) ? Count.QuadPart - Done : sizeof(Chunk));
			ULONG Got = 0;
			ULONG Put = 0;
			// The parameter named Read hides the method, hence the explicit this.
			if ((Result = this->Read(Chunk, Want, &Got)) != S_OK || Got == 0)
				break;
			if ((Result = Target->Write(Chunk, Got, &Put)) != S_OK)
				break;
			Done += Got;
		}
		if (Read)
			Read->QuadPart = Done;
		if (Written)
			Written->QuadPart = Done;
		return Result;
	}

	// A memory stream writes straight into its block: there is nothing to commit or revert.
	HRESULT STDMETHODCALLTYPE Commit(DWORD CommitFlags) override { return S_OK; }
	HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
	HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER Offset, ULARGE_INTEGER Count, DWORD LockType) override
	{
		return STG_E_INVALIDFUNCTION;
	}
	HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER Offset, ULARGE_INTEGER Count, DWORD LockType) override
	{
		return STG_E_INVALIDFUNCTION;
	}

	HRESULT STDMETHODCALLTYPE Stat(STATSTG* Stat, DWORD StatFlag) override
	{
		if (!Stat)
			return STG_E_INVALIDPOINTER;
		// Clearing the structure also leaves the name pointer null, so the caller has no name to
		// free, whatever StatFlag asks.
		std::memset(Stat, 0, sizeof(*Stat));
		Stat->type = STGTY_STREAM;
		Stat->cbSize.QuadPart = GlobalSize(Block->Memory);
		Stat->grfMode = STGM_READWRITE;
		return S_OK;
	}

	HRESULT STDMETHODCALLTYPE Clone(IStream** Stream) override
	{
		if (!Stream)
			return STG_E_INVALIDPOINTER;
		// The clone starts at this stream's current position and moves independently from then on.
		HGlobalStream* Copy = new (std::nothrow) HGlobalStream(Block, Position);
		*Stream = Copy;
		if (!Copy)
			return E_OUTOFMEMORY;
		// Counted only once the clone exists, so a failed allocation leaves the count as it was.
		Block->AddStream();
		return S_OK;
	}

private:
	HRESULT Resize(ULONGLONG Bytes)
	{
		// A moveable block may move; a fixed one only shrinks in place.
		HGLOBAL Moved = GlobalReAlloc(Block->Memory, SIZE_T(Bytes), GMEM_ZEROINIT);
		if (!Moved)
			return E_OUTOFMEMORY;
		// The new handle goes into the shared block, so every clone follows it. On failure the old
		// handle stays in place and remains valid.
		Block->Memory = Moved;
		return S_OK;
	}

	SharedBlock* Block;
	ULONGLONG Position;
};
} // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL Memory, BOOL DeleteOnRelease, LPSTREAM* Stream)
{
	if (!Stream)
		return E_INVALIDARG;
	*Stream = nullptr;
	if (StandInTakeFault(FAULT_CreateStreamOnHGlobal))
		return E_OUTOFMEMORY;
	bool bOwnBlock = false;
	if (!Memory)
	{
		// An empty moveable block is enough to start with, since Write grows it as needed.
		Memory = GlobalAlloc(GMEM_MOVEABLE, 0);
		if (!Memory)
			return E_OUTOFMEMORY;
		bOwnBlock = true;
	}
	else
	{
		// GlobalSize returns 0 both for an empty block and for a bad handle. Only the last error
		// tells them apart, so an old error must be cleared first.
		SetLastError(ERROR_SUCCESS);
		if (GlobalSize(Memory) == 0 && GetLastError() == ERROR_INVALID_HANDLE)
			return E_INVALIDARG;
	}
	SharedBlock* Block = new (std::nothrow) SharedBlock(Memory, DeleteOnRelease != FALSE);
	HGlobalStream* Created = Block ? new (std::nothrow) HGlobalStream(Block, 0) : nullptr;
	if (!Created)
	{
		// Deleted directly and not through ReleaseStream, which could free the caller's memory.
		// After a failure the caller still owns what it passed in, and only a block allocated here
		// is freed.
		delete Block;
		if (bOwnBlock)
			GlobalFree(Memory);
		return E_OUTOFMEMORY;
	}
	*Stream = Created;
	return S_OK;
}
