// The engine allocator interface and the process-wide allocator pointer that every
// module allocates through. The default allocator sits on the C library and is in
// place before any module is loaded.
#pragma once

#include "CoreTypes.h"

class CORE_API FMalloc
{
public:
	virtual void* Malloc(DWORD Count, const TCHAR* Tag) = 0;
	virtual void* Realloc(void* Original, DWORD Count, const TCHAR* Tag) = 0;
	virtual void Free(void* Original) = 0;
	virtual void DumpAllocs() = 0;
	virtual void HeapCheck() = 0;
	virtual void Init() = 0;
	virtual void Exit() = 0;
};

// The allocator on the C library that GMalloc holds from the start.
class CORE_API FMallocAnsi : public FMalloc
{
public:
	void* Malloc(DWORD Count, const TCHAR* Tag) override;
	void* Realloc(void* Original, DWORD Count, const TCHAR* Tag) override;
	void Free(void* Original) override;
	void DumpAllocs() override {}
	void HeapCheck() override {}
	void Init() override {}
	void Exit() override {}
};

extern CORE_API FMalloc* GMalloc;

inline void* appMalloc(DWORD Count, const TCHAR* Tag)
{
	return GMalloc->Malloc(Count, Tag);
}

inline void* appRealloc(void* Original, DWORD Count, const TCHAR* Tag)
{
	return GMalloc->Realloc(Original, Count, Tag);
}

inline void appFree(void* Original)
{
	GMalloc->Free(Original);
}
