// The module's global allocation functions. They serve the module alone (the
// linker keeps them local to it) and put every block of the module into GMalloc
// with the tag "new".
#include <new>

#include "Core.h"

static void* AllocateTagged(size_t Size)
{
	if (Size > 0xFFFFFFFFu)
		return nullptr;
	return appMalloc(DWORD(Size), TEXT("new"));
}

void* operator new(size_t Size)
{
	if (void* Memory = AllocateTagged(Size))
		return Memory;
	throw std::bad_alloc();
}

void* operator new[](size_t Size)
{
	return operator new(Size);
}

void* operator new(size_t Size, const std::nothrow_t&) noexcept
{
	return AllocateTagged(Size);
}

void* operator new[](size_t Size, const std::nothrow_t&) noexcept
{
	return AllocateTagged(Size);
}

void operator delete(void* Memory) noexcept
{
	appFree(Memory);
}

void operator delete[](void* Memory) noexcept
{
	appFree(Memory);
}

void operator delete(void* Memory, size_t) noexcept
{
	appFree(Memory);
}

void operator delete[](void* Memory, size_t) noexcept
{
	appFree(Memory);
}

void operator delete(void* Memory, const std::nothrow_t&) noexcept
{
	appFree(Memory);
}

void operator delete[](void* Memory, const std::nothrow_t&) noexcept
{
	appFree(Memory);
}
