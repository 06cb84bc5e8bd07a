// COM initialisation, counted per thread as Windows counts it.
#include "objbase.h"
#include "StandInFaults.h"

static thread_local ULONG ComInitCount = 0;

HRESULT CoInitialize(LPVOID Reserved)
{
	if (StandInTakeFault(FAULT_CoInitialize))
		return E_OUTOFMEMORY;
	// The count is tested before it rises, so a thread's first call returns S_OK and nested calls
	// S_FALSE; both kinds are counted.
	return ComInitCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
	// An unmatched call leaves the count at zero instead of wrapping it.
	if (ComInitCount > 0)
		ComInitCount--;
}

HRESULT CoGetApartmentType(APTTYPE* Type, APTTYPEQUALIFIER* Qualifier)
{
	if (!Type || !Qualifier)
		return E_INVALIDARG;
	if (ComInitCount == 0)
		return CO_E_NOTINITIALIZED;
	*Type = APTTYPE_STA;
	*Qualifier = APTTYPEQUALIFIER_NONE;
	return S_OK;
}
