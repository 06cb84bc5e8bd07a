// Counts the blocks that reach GMalloc while it is in front: every Malloc and
// Realloc, whatever the tag, passed on to the allocator it replaced.
//
//     MallocCounter Counter;
//     ... the work ...
//     EXPECT_EQ(Counter.Calls, 0);
#pragma once

#include "Core.h"

class MallocCounter : public FMalloc
{
public:
	MallocCounter() : Inner(GMalloc) { GMalloc = this; }
	~MallocCounter() { GMalloc = Inner; }
	MallocCounter(const MallocCounter&) = delete;
	MallocCounter& operator=(const MallocCounter&) = delete;

	void* Malloc(DWORD Count, const TCHAR* Tag) override
	{
		Calls++;
		return Inner->Malloc(Count, Tag);
	}
	void* Realloc(void* Original, DWORD Count, const TCHAR* Tag) override
	{
		Calls++;
		return Inner->Realloc(Original, Count, Tag);
	}
	void Free(void* Original) override { Inner->Free(Original); }
	void DumpAllocs() override {}
	void HeapCheck() override {}
	void Init() override {}
	void Exit() override {}

	INT Calls = 0;

private:
	FMalloc* Inner;
};
