// The bitmap holder: its two blocks, their sizes and the header it writes.
#include "BitmapHolder.h"

#include <cstdint>

#include "ModuleLimits.h"

// The smallest block a holder has: the header alone.
static const INT HeaderBytes = sizeof(BITMAPINFOHEADER);

BitmapHolder::BitmapHolder()
{
	Create(0, 0, 0);
}

BitmapHolder::BitmapHolder(INT Width, INT Height, INT BitsPerPixel)
{
	if (!Create(Width, Height, BitsPerPixel))
		Create(0, 0, 0);
}

BitmapHolder::BitmapHolder(const BITMAPINFO& Info)
{
	SetInfoSize(Info.bmiHeader.biBitCount);
	const BYTE* From = (const BYTE*)&Info;
	info.assign(From, From + info.size());
}

void BitmapHolder::SetInfoSize(INT BitsPerPixel)
{
	const bool bHasColourTable = BitsPerPixel >= 1 && BitsPerPixel <= 8;
	info.resize(HeaderBytes + (bHasColourTable ? sizeof(RGBQUAD) << BitsPerPixel : 0));
}

bool BitmapHolder::IsSizeAllowed(INT Width, INT Height, INT BitsPerPixel)
{
	if (Width < 0 || Height < 0 || BitsPerPixel < 0)
		return false;
	return int64_t(Width) * Height * BitsPerPixel <= MaxBitmapBits;
}

bool BitmapHolder::Create(INT Width, INT Height, INT BitsPerPixel)
{
	if (!IsSizeAllowed(Width, Height, BitsPerPixel))
		return false;
	SetInfoSize(BitsPerPixel);
	BITMAPINFOHEADER& Header = GetInfo()->bmiHeader;
	Header.biSize = HeaderBytes;
	Header.biWidth = Width;
	Header.biHeight = -Height;
	Header.biPlanes = 1;
	Header.biBitCount = WORD(BitsPerPixel);
	// In 64 bits: with a depth of 0, width x height alone may pass 2^31.
	const int64_t Bits = int64_t(Width) * Height * BitsPerPixel;
	pixels.resize(size_t(Bits / 8 + (Bits % 8 != 0)));
	return true;
}

void BitmapHolder::Clear()
{
	Create(0, 0, 0);
}

INT BitmapHolder::GetWidth() const
{
	return GetInfo()->bmiHeader.biWidth;
}

INT BitmapHolder::GetHeight() const
{
	// Negated in unsigned arithmetic: a header copied in with the lowest biHeight must not overflow.
	return INT(0u - DWORD(GetInfo()->bmiHeader.biHeight));
}
