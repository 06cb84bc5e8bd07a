// Allocators that stand in front of GMalloc while they live, for tests that count
// or refuse the blocks a piece of work asks for:
//
//     RefusingMalloc Refusing([](DWORD Count, const TCHAR*) { return Count > 1024; });
//     ... the work: every block above 1 KiB is refused, the rest passed on ...
#pragma once

#include <string_view>

#include "Core.h"

// In front of GMalloc while it lives: passes every call on to the allocator it
// replaced, each Malloc and Realloc once Admits lets it through.
class MallocFront : public FMalloc
{
public:
	MallocFront() : Inner(GMalloc) { GMalloc = this; }
	~MallocFront() { GMalloc = Inner; }
	MallocFront(const MallocFront&) = delete;
	MallocFront& operator=(const MallocFront&) = delete;

	void* Malloc(DWORD Count, const TCHAR* Tag) override
	{
		return Admits(Count, Tag) ? Inner->Malloc(Count, Tag) : nullptr;
	}
	void* Realloc(void* Original, DWORD Count, const TCHAR* Tag) override
	{
		return Admits(Count, Tag) ? Inner->Realloc(Original, Count, Tag) : nullptr;
	}
	void Free(void* Original) override { Inner->Free(Original); }
	void DumpAllocs() override {}
	void HeapCheck() override {}
	void Init() override {}
	void Exit() override {}

protected:
	// Sees each Malloc and Realloc; false refuses the block, as an allocator out of
	// memory does.
	virtual bool Admits(DWORD Count, const TCHAR* Tag) = 0;

private:
	FMalloc* Inner;
};

// The tag of every block of the module's own. Compared in place: a string made here
// would be a module block itself, asked for from inside the allocator.
inline bool IsModuleBlock(const TCHAR* Tag)
{
	return Tag && std::u16string_view(Tag) == u"new";
}

// Refuses the blocks that Refuses(Count, Tag) picks and passes the rest on.
template <class TRefuses>
class RefusingMalloc : public MallocFront
{
public:
	explicit RefusingMalloc(TRefuses InRefuses) : Refuses(InRefuses) {}

private:
	bool Admits(DWORD Count, const TCHAR* Tag) override { return !Refuses(Count, Tag); }

	TRefuses Refuses;
};
