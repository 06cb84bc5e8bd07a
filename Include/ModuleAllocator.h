// An allocator over GMalloc for the module's standard containers, so that their
// storage goes where every other allocation of the module goes, with the tag "new".
#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#include "Core.h"

template <class T>
class TModuleAllocator
{
public:
	typedef T value_type;

	TModuleAllocator() noexcept {}
	template <class U>
	TModuleAllocator(const TModuleAllocator<U>&) noexcept
	{
	}

	T* allocate(size_t Count)
	{
		if (Count > std::numeric_limits<DWORD>::max() / sizeof(T))
			throw std::bad_alloc();
		void* Memory = appMalloc(DWORD(Count * sizeof(T)), TEXT("new"));
		if (!Memory)
			throw std::bad_alloc();
		return (T*)Memory;
	}
	void deallocate(T* Memory, size_t) noexcept { appFree(Memory); }

	template <class U>
	bool operator==(const TModuleAllocator<U>&) const noexcept
	{
		return true;
	}
	template <class U>
	bool operator!=(const TModuleAllocator<U>&) const noexcept
	{
		return false;
	}
};

// The module's growable byte array: whole files, conversation images, sound images.
typedef std::vector<BYTE, TModuleAllocator<BYTE>> ByteBuffer;
