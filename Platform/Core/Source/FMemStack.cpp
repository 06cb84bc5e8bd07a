// The scratch memory stack.
#include "Core.h"

#include <climits>

// Hands out scratch memory by moving Top through the current chunk, and brings in another chunk
// when a request does not fit. Chunks in use are linked downwards from TopChunk. A FMemMark saves
// a position, and its Pop moves the chunks above that position to UnusedChunks, where later pushes
// look before they allocate. Exit alone returns chunks to the heap. Nested marks must be popped
// innermost first, because ReleaseChunksAbove walks down until it meets the saved chunk.
FMemStack::FMemStack(INT InChunkSize)
    : ChunkSize(InChunkSize), Top(nullptr), End(nullptr), TopChunk(nullptr), UnusedChunks(nullptr)
{
}

FMemStack GMem(65536);

void FMemStack::Exit()
{
	ReleaseChunksAbove(nullptr);
	while (UnusedChunks)
	{
		FChunk* Next = UnusedChunks->Next;
		appFree(UnusedChunks);
		UnusedChunks = Next;
	}
}

BYTE* FMemStack::PushBytes(INT Count, INT Align)
{
	if (Count < 0 || Align <= 0 || (Align & (Align - 1)))
		appErrorf(TEXT("FMemStack push of %i bytes at alignment %i"), Count, Align);
	if (TopChunk)
	{
		// Rounds Top up to a multiple of Align: at alignment 8, address 1003 gives 1010 & ~7 =
		// 1008.
		BYTE* Result = (BYTE*)((PTRINT(Top) + Align - 1) & ~PTRINT(Align - 1));
		// Compared as what is left, so that a large count cannot wrap the address.
		if (Result <= End && Count <= End - Result)
		{
			Top = Result + Count;
			return Result;
		}
	}
	return PushInNewChunk(Count, Align);
}

BYTE* FMemStack::PushInNewChunk(INT Count, INT Align)
{
	// Room to move the start up to the alignment, wherever the chunk's data begin.
	const SQWORD Needed = SQWORD(Count) + Align - 1;
	FChunk* Chunk = nullptr;
	for (FChunk** Link = &UnusedChunks; *Link; Link = &(*Link)->Next)
		if ((*Link)->Size >= Needed)
		{
			Chunk = *Link;
			*Link = Chunk->Next;
			break;
		}
	if (!Chunk)
	{
		const SQWORD Size = Needed > ChunkSize ? Needed : ChunkSize;
		if (Size > INT_MAX - SQWORD(sizeof(FChunk)))
			appErrorf(TEXT("FMemStack push of %i bytes is too large"), Count);
		Chunk = (FChunk*)appMalloc(DWORD(sizeof(FChunk) + Size), TEXT("FMemStack"));
		if (!Chunk)
			appErrorf(TEXT("Out of memory growing the scratch stack by %i bytes"), INT(Size));
		Chunk->Size = INT(Size);
	}
	Chunk->Next = TopChunk;
	TopChunk = Chunk;
	Top = Chunk->Data;
	End = Chunk->Data + Chunk->Size;
	// Needed covers Count plus the largest alignment shift, so this second try fits and does not
	// come back here.
	return PushBytes(Count, Align);
}

void FMemStack::ReleaseChunksAbove(FChunk* Chunk)
{
	while (TopChunk != Chunk)
	{
		FChunk* Released = TopChunk;
		TopChunk = Released->Next;
		Released->Next = UnusedChunks;
		UnusedChunks = Released;
	}
	Top = TopChunk ? TopChunk->Data : nullptr;
	End = TopChunk ? TopChunk->Data + TopChunk->Size : nullptr;
}

FMemMark::FMemMark(FMemStack& InStack) : Stack(&InStack), SavedTop(InStack.Top), SavedChunk(InStack.TopChunk) {}

void FMemMark::Pop()
{
	if (!Stack)
		return;
	Stack->ReleaseChunksAbove(SavedChunk);
	// A mark taken on an empty stack has no chunk to return to; the release has already left Top
	// null.
	if (SavedChunk)
		Stack->Top = SavedTop;
	Stack = nullptr;
}
