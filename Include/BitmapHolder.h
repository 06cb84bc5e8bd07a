// An in-memory device-independent bitmap that owns its BITMAPINFO and its pixel rows. The image
// helpers and the texture conversions fill one, let GDI+ work over it, and read it back.
//
// A holder's rows run top-down (biHeight is minus the height) and are packed end to end, each
// width x bpp / 8 bytes; at 32 bits a pixel, pixel (x, y) is the word at (y x width + x) x 4.
// Sizes are computed in signed 32 bits: width x height x bpp must stay below 2^31, so at 32 bits a
// pixel a holder has fewer than 2^26 pixels.
#pragma once

#include "BitmapWrapper.h"
#include "ModuleAllocator.h"

class BitmapHolder : public BitmapWrapper
{
public:
	// An empty holder: Create(0, 0, 0).
	BitmapHolder();
	// Create(Width, Height, BitsPerPixel); a size that Create refuses leaves the holder empty.
	BitmapHolder(INT Width, INT Height, INT BitsPerPixel);
	// A copy of Info's header and colour table, no pixels.
	explicit BitmapHolder(const BITMAPINFO& Info);

	// Sizes info: the 40-byte header, then 2^BitsPerPixel colour entries at 1 to 8 bits a pixel.
	// Bytes already there stay and new ones are zero.
	void SetInfoSize(INT BitsPerPixel);
	// Sizes both blocks for the bitmap and writes biSize, biWidth, biHeight (minus Height), biPlanes
	// and biBitCount; the pixel block gets n / 8 bytes, one more when n = Width x Height x
	// BitsPerPixel is no multiple of 8. Bytes already there stay and new ones are zero. False, and
	// nothing touched, for a negative argument or an n of 2^31 or more.
	bool Create(INT Width, INT Height, INT BitsPerPixel);
	// Create(0, 0, 0).
	void Clear();
	// True when Create accepts these sizes.
	static bool IsSizeAllowed(INT Width, INT Height, INT BitsPerPixel);

	const BITMAPINFO* GetInfo() const override { return (const BITMAPINFO*)info.data(); }
	BITMAPINFO* GetInfo() override { return (BITMAPINFO*)info.data(); }
	const BYTE* GetBits() const override { return pixels.data(); }
	BYTE* GetBits() override { return pixels.data(); }
	INT GetWidth() const override;
	INT GetHeight() const override;
	bool IsBottomUp() const override { return false; }

	ByteBuffer info;   // the BITMAPINFO: header and colour table
	ByteBuffer pixels; // the rows, top row first
};
