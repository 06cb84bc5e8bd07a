// The root interface of every COM object: reference counting and interface queries, with the
// virtual-table layout the SDK gives it.
#pragma once

#include "guiddef.h"
#include "winerror.h"

// {00000000-0000-0000-C000-000000000046}, defined by COM (Ole32).
extern "C" const IID IID_IUnknown;

struct IUnknown
{
	virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Object) = 0;
	virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
	virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
