// COM's library calls in the Windows stand-in (ole32): initialisation, which is kept per
// thread, and streams over global memory.
#pragma once

#include "objidl.h"
#include "winbase.h"

// Apartment kinds CoGetApartmentType answers.
enum APTTYPE
{
	APTTYPE_CURRENT = -1,
	APTTYPE_STA = 0,
	APTTYPE_MTA = 1,
	APTTYPE_NA = 2,
	APTTYPE_MAINSTA = 3,
};
enum APTTYPEQUALIFIER
{
	APTTYPEQUALIFIER_NONE = 0,
};

extern "C"
{
	// The first call on a thread gives S_OK, each further one S_FALSE; every successful
	// call wants a CoUninitialize on the same thread, and the last of them ends COM there.
	HRESULT WINAPI CoInitialize(LPVOID Reserved);
	void WINAPI CoUninitialize();
	// CO_E_NOTINITIALIZED on a thread that has not initialised COM.
	HRESULT WINAPI CoGetApartmentType(APTTYPE* Type, APTTYPEQUALIFIER* Qualifier);

	// A stream over a global memory block, its length the block's size. A null block makes
	// a new moveable one of 0 bytes, which writes grow. With DeleteOnRelease the block is
	// freed when the last stream over it is released; otherwise it stays the caller's.
	HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL Memory, BOOL DeleteOnRelease, LPSTREAM* Stream);
}
