// The engine's scratch memory: a stack of bytes that grows in chunks taken from
// GMalloc. Code that needs memory for a moment (a trace's list of hits) sets an
// FMemMark, pushes what it needs, and pops the mark, which gives back everything
// pushed since at once. Chunks that a pop frees are kept for the next push, so a
// stack that has grown once takes nothing more from GMalloc. A stack frees its
// chunks only in Exit: GMem keeps them until the process ends, when GMalloc may
// already be gone.
//
//     FMemMark Mark(GMem);
//     FCheckResult* Hits = Level->MultiLineCheck(GMem, ...);
//     ...
//     Mark.Pop();
#pragma once

#include <new>

#include "FMalloc.h"

class CORE_API FMemStack
{
public:
	// ChunkSize: the bytes of a chunk; a push larger than that gets a chunk of its own size.
	explicit FMemStack(INT InChunkSize);
	FMemStack(const FMemStack&) = delete;
	FMemStack& operator=(const FMemStack&) = delete;

	// Count bytes at an address that is a multiple of Align (a power of two).
	BYTE* PushBytes(INT Count, INT Align);
	// Gives every chunk back to GMalloc; no mark may be set.
	void Exit();

private:
	friend class FMemMark;
	struct FChunk
	{
		FChunk* Next; // the chunk below this one on the stack, or the next kept chunk
		INT Size;     // bytes of Data
		BYTE Data[1];
	};

	BYTE* PushInNewChunk(INT Count, INT Align);
	// Keeps every chunk above Chunk for later; Chunk becomes the top.
	void ReleaseChunksAbove(FChunk* Chunk);

	INT ChunkSize;
	BYTE* Top;            // the next free byte of the top chunk
	BYTE* End;            // the end of the top chunk
	FChunk* TopChunk;     // the chunk being filled, null before the first push
	FChunk* UnusedChunks; // chunks freed by a pop, kept for later pushes
};

// A place on a stack to go back to: Pop gives back everything pushed since the
// mark was set, and so does the mark's end when it was not popped before.
class CORE_API FMemMark
{
public:
	explicit FMemMark(FMemStack& InStack);
	~FMemMark() { Pop(); }
	FMemMark(const FMemMark&) = delete;
	FMemMark& operator=(const FMemMark&) = delete;

	void Pop();

private:
	FMemStack* Stack; // null once popped
	BYTE* SavedTop;
	FMemStack::FChunk* SavedChunk;
};

// The engine's scratch stack.
extern CORE_API FMemStack GMem;

// new(GMem) T(...): one T on the stack, which a pop ends without running its destructor.
inline void* operator new(size_t Size, FMemStack& Stack)
{
	return Stack.PushBytes(INT(Size), 16);
}

inline void operator delete(void* Object, FMemStack& Stack) {}
