// The accessors through which the image helpers reach a bitmap: its BITMAPINFO, its pixel bytes
// and its size. BitmapHolder is the one class that has a bitmap behind them; here every accessor
// answers null, 0 or false.
#pragma once

#include "wingdi.h"

class BitmapWrapper
{
public:
	virtual const BITMAPINFO* GetInfo() const { return nullptr; }
	virtual BITMAPINFO* GetInfo() { return nullptr; }
	virtual const BYTE* GetBits() const { return nullptr; }
	virtual BYTE* GetBits() { return nullptr; }
	virtual INT GetWidth() const { return 0; }
	virtual INT GetHeight() const { return 0; }
	// True when the rows run bottom-up in memory; the module's bitmaps never do.
	virtual bool IsBottomUp() const { return false; }

protected:
	// Not virtual: a wrapper is never destroyed as one.
	~BitmapWrapper() = default;
};
