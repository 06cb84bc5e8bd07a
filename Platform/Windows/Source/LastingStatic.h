// The stand-in's process-wide tables of handles. Each is made in static storage on first
// use and never destroyed: handles released from static destructors elsewhere still
// resolve, and making a table takes no heap memory, so an API call that first touches one
// cannot run out there (API functions answer failure through their results, never by
// throwing).
#pragma once

#include <new>

template <class T>
T& LastingStatic()
{
	alignas(T) static unsigned char Storage[sizeof(T)];
	static T* const Made = new (Storage) T();
	return *Made;
}
