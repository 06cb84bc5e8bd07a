// Global memory blocks on the C library's heap. Every live block is in one table, so that
// a value that is no block is refused rather than followed.
#include "Windows.h"
#include "LastingStatic.h"
#include "StandInFaults.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace
{
struct GlobalBlock
{
	void* Memory;
	SIZE_T Size;
	bool bMoveable;
	UINT Locks; // moveable blocks only: fixed blocks do not count locks
};

struct GlobalTable
{
	std::mutex Mutex;
	std::unordered_map<HGLOBAL, GlobalBlock> Blocks;
};
} // namespace

static GlobalTable& GetGlobalTable()
{
	return LastingStatic<GlobalTable>();
}

typedef std::unordered_map<HGLOBAL, GlobalBlock>::iterator BlockEntry;

// Finds Handle's entry in the locked table; a value that is no block is refused with the
// last error set.
static bool FindBlock(GlobalTable& Table, HGLOBAL Handle, BlockEntry& Found)
{
	Found = Table.Blocks.find(Handle);
	if (Found != Table.Blocks.end())
		return true;
	SetLastError(ERROR_INVALID_HANDLE);
	return false;
}

// A 0-byte block still has an address of its own.
static void* AllocateBytes(SIZE_T Bytes, bool bZero)
{
	return bZero ? std::calloc(Bytes ? Bytes : 1, 1) : std::malloc(Bytes ? Bytes : 1);
}

HGLOBAL GlobalAlloc(UINT Flags, SIZE_T Bytes)
{
	if (StandInTakeFault(FAULT_GlobalAlloc))
	{
		SetLastError(ERROR_NOT_ENOUGH_MEMORY);
		return nullptr;
	}
	void* Memory = AllocateBytes(Bytes, (Flags & GMEM_ZEROINIT) != 0);
	if (!Memory)
	{
		SetLastError(ERROR_NOT_ENOUGH_MEMORY);
		return nullptr;
	}
	const bool bMoveable = (Flags & GMEM_MOVEABLE) != 0;
	// A moveable block's handle is a cell of its own, never the block's address.
	HGLOBAL Handle = bMoveable ? (HGLOBAL)std::malloc(1) : (HGLOBAL)Memory;
	if (!Handle)
	{
		std::free(Memory);
		SetLastError(ERROR_NOT_ENOUGH_MEMORY);
		return nullptr;
	}
	GlobalTable& Table = GetGlobalTable();
	std::lock_guard<std::mutex> Lock(Table.Mutex);
	try
	{
		Table.Blocks[Handle] = GlobalBlock{Memory, Bytes, bMoveable, 0};
	}
	catch (const std::bad_alloc&)
	{
		if (bMoveable)
			std::free(Handle);
		std::free(Memory);
		SetLastError(ERROR_NOT_ENOUGH_MEMORY);
		return nullptr;
	}
	return Handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL Handle, SIZE_T Bytes, UINT Flags)
{
	GlobalTable& Table = GetGlobalTable();
	std::lock_guard<std::mutex> Lock(Table.Mutex);
	BlockEntry Found;
	if (!FindBlock(Table, Handle, Found))
		return nullptr;
	GlobalBlock Block = Found->second;
	// A fixed block's handle is its address, so it can change only when moving is allowed;
	// a locked moveable block cannot move either.
	const bool bMayMove = Block.bMoveable ? Block.Locks == 0 : (Flags & GMEM_MOVEABLE) != 0;
	if (!bMayMove && Bytes > Block.Size)
	{
		SetLastError(ERROR_NOT_ENOUGH_MEMORY);
		return nullptr;
	}
	void* Memory = Block.Memory;
	if (bMayMove)
	{
		Memory = std::realloc(Block.Memory, Bytes ? Bytes : 1);
		if (!Memory)
		{
			SetLastError(ERROR_NOT_ENOUGH_MEMORY);
			return nullptr;
		}
	}
	if ((Flags & GMEM_ZEROINIT) && Bytes > Block.Size)
		std::memset((BYTE*)Memory + Block.Size, 0, Bytes - Block.Size);
	Block.Memory = Memory;
	Block.Size = Bytes;
	HGLOBAL NewHandle = Block.bMoveable ? Handle : (HGLOBAL)Memory;
	if (NewHandle == Handle)
	{
		Found->second = Block;
		return Handle;
	}
	// A moved fixed block is filed under its new address; the old entry's node is reused,
	// so the table never needs memory it might not get.
	auto Node = Table.Blocks.extract(Found);
	Node.key() = NewHandle;
	Node.mapped() = Block;
	Table.Blocks.insert(std::move(Node));
	return NewHandle;
}

SIZE_T GlobalSize(HGLOBAL Handle)
{
	GlobalTable& Table = GetGlobalTable();
	std::lock_guard<std::mutex> Lock(Table.Mutex);
	BlockEntry Found;
	if (!FindBlock(Table, Handle, Found))
		return 0;
	return Found->second.Size;
}

LPVOID GlobalLock(HGLOBAL Handle)
{
	if (StandInTakeFault(FAULT_GlobalLock))
	{
		SetLastError(ERROR_NOT_ENOUGH_MEMORY);
		return nullptr;
	}
	GlobalTable& Table = GetGlobalTable();
	std::lock_guard<std::mutex> Lock(Table.Mutex);
	BlockEntry Found;
	if (!FindBlock(Table, Handle, Found))
		return nullptr;
	if (Found->second.bMoveable)
		Found->second.Locks++;
	return Found->second.Memory;
}

BOOL GlobalUnlock(HGLOBAL Handle)
{
	GlobalTable& Table = GetGlobalTable();
	std::lock_guard<std::mutex> Lock(Table.Mutex);
	BlockEntry Found;
	if (!FindBlock(Table, Handle, Found))
		return FALSE;
	GlobalBlock& Block = Found->second;
	if (Block.Locks == 0)
	{
		SetLastError(Block.bMoveable ? ERROR_NOT_LOCKED : ERROR_SUCCESS);
		return FALSE;
	}
	Block.Locks--;
	SetLastError(ERROR_SUCCESS);
	return Block.Locks != 0;
}

HGLOBAL GlobalFree(HGLOBAL Handle)
{
	GlobalTable& Table = GetGlobalTable();
	std::lock_guard<std::mutex> Lock(Table.Mutex);
	BlockEntry Found;
	if (!FindBlock(Table, Handle, Found))
		return Handle;
	std::free(Found->second.Memory);
	if (Found->second.bMoveable)
		std::free(Handle);
	Table.Blocks.erase(Found);
	return nullptr;
}
