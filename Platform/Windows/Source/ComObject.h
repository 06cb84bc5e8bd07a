// Reference counting and interface queries for the stand-in's COM objects. An object is
// made holding one reference, its maker's, and deletes itself when the last one goes.
// TObject names what each interface id asks for in FindInterface(Iid), which returns
// the interface pointer or null; a query that finds nothing leaves the answer null.
#pragma once

#include "unknwn.h"

#include <atomic>

template <class TObject, class... TInterfaces>
class ComObject : public TInterfaces...
{
public:
	HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Object) override
	{
		if (!Object)
			return E_POINTER;
		*Object = static_cast<TObject*>(this)->FindInterface(Iid);
		if (!*Object)
			return E_NOINTERFACE;
		AddRef();
		return S_OK;
	}
	ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
	ULONG STDMETHODCALLTYPE Release() override
	{
		const ULONG Left = --References;
		if (Left == 0)
			delete static_cast<TObject*>(this);
		return Left;
	}

protected:
	ComObject() = default;
	~ComObject() = default;

private:
	std::atomic<ULONG> References{1};
};
