// The script side of the controllers' flags, for tests: the script classes declare
// each flag as a bool, and script finds it where the native declaration puts it.
#pragma once

#include <cassert>
#include <cstring>

#include "Core.h"

// Declares the bool that Set sets in a T as a script property of T's class, at the
// word and bit where the declaration holds it. The place is found by setting the
// bool in a T made in zeroed memory, as the engine makes one: the constructor gives
// no field a value, so only the bool's bit changes.
template <class T>
UProperty* DeclareFlagProperty(const TCHAR* Name, void (*Set)(T& Object))
{
	alignas(T) static BYTE Memory[sizeof(T)];
	alignas(T) static BYTE Before[sizeof(T)];
	std::memset(Memory, 0, sizeof(Memory));
	T::InternalConstructor(Memory);
	std::memcpy(Before, Memory, sizeof(Memory));
	Set(*(T*)Memory);
	for (size_t At = 0; At + sizeof(DWORD) <= sizeof(T); At += sizeof(DWORD))
	{
		DWORD Word, Was;
		std::memcpy(&Word, Memory + At, sizeof(Word));
		std::memcpy(&Was, Before + At, sizeof(Was));
		if (Word != Was)
			return T::StaticClass()->AddBoolProperty(Name, INT(At), Word ^ Was);
	}
	assert(!"the bool changes a bit of a whole word");
	return nullptr;
}
