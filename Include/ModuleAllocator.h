// An allocator over GMalloc for the module's standard containers, so that their
// storage goes where every other allocation of the module goes, with the tag "new",
// and the container types the module spells with it:
//
//     TModuleString<TCHAR> Path;                 // UTF-16 text, no terminator counted
//     TModuleVector<UConDialogue*> Dialogues;
//     TModuleMap<INT, TModuleVector<INT>> ByMission;
//     TModuleSet<INT> Handles;
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <string>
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

template <class TChar>
using TModuleString = std::basic_string<TChar, std::char_traits<TChar>, TModuleAllocator<TChar>>;
template <class T>
using TModuleVector = std::vector<T, TModuleAllocator<T>>;
template <class TKey, class TValue, class TLess = std::less<TKey>>
using TModuleMap = std::map<TKey, TValue, TLess, TModuleAllocator<std::pair<const TKey, TValue>>>;
template <class T, class TLess = std::less<T>>
using TModuleSet = std::set<T, TLess, TModuleAllocator<T>>;

// The module's growable byte array: whole files, conversation images, sound images.
typedef TModuleVector<BYTE> ByteBuffer;
