// Texture pixels into bitmap holders and back. A texture's sizes and its mip 0 come from the
// engine or a package, so they are checked against each other before a byte is read.
#include "TextureConversions.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "Engine.h"
#include "ModuleLimits.h"

using namespace Gdiplus;

// Copies pixels row by row between mip 0 of a texture and a 32-bit bitmap, in either direction.
// Reading looks palette indices up as colours and moves RGBA8 rows unchanged, while writing gives
// the texture the RGBA8 format. bFlip reverses the row order both ways, so flipping out and back
// restores the rows.
Status TextureToBitmap(BitmapHolder& Holder, UTexture* Texture, bool bFlip)
{
	const INT Width = Texture->MaterialUSize();
	const INT Height = Texture->MaterialVSize();
	if (Texture->Mips.Num() == 0)
		return InvalidParameter;
	TLazyArray<BYTE>& Data = Texture->Mips(0).DataArray;
	// The mip loads on demand, so this must precede the Num() and element accesses below.
	Data.Load();
	const BYTE Format = Texture->Format;
	if (Format != TEXF_P8 && Format != TEXF_RGBA8)
		return UnknownImageFormat;
	if (Width < 0 || Height < 0)
		return InvalidParameter;
	if (!BitmapHolder::IsSizeAllowed(Width, Height, 32))
		return ValueOverflow;
	// Kept in 64 bits: 32768 x 32768 x 4 is 2^32, which would wrap to 0 in 32 bits and let a short
	// mip pass.
	const int64_t Pixels = int64_t(Width) * Height;
	if (Data.Num() < (Format == TEXF_P8 ? Pixels : Pixels * 4))
		return InvalidParameter;
	const TArray<FColor>* Colors = Texture->Palette ? &Texture->Palette->Colors : nullptr;
	if (Format == TEXF_P8 && (!Colors || Colors->Num() < TexturePaletteColors))
		return InvalidParameter;

	// Holder is untouched until here, so a refused texture leaves the caller's bitmap as it was.
	Holder.Create(Width, Height, 32);
	// An empty mip has no element 0 to take the address of.
	if (Pixels == 0)
		return Ok;
	const BYTE* From = &Data(0);
	const FColor* Palette = Format == TEXF_P8 ? &(*Colors)(0) : nullptr;
	DWORD* To = (DWORD*)Holder.GetBits();
	const size_t RowPixels = size_t(Width);
	for (INT Row = 0; Row < Height; Row++)
	{
		// With Height 4 and bFlip set, row 0 lands in row 3 and row 3 in row 0.
		const INT TargetRow = bFlip ? Height - 1 - Row : Row;
		DWORD* Target = To + size_t(TargetRow) * RowPixels;
		if (Palette)
		{
			const BYTE* Indices = From + size_t(Row) * RowPixels;
			for (size_t Column = 0; Column < RowPixels; Column++)
				Target[Column] = DWORD(Palette[Indices[Column]]);
		}
		else
			std::memcpy(Target, From + size_t(Row) * RowPixels * 4, RowPixels * 4);
	}
	return Ok;
}

Status BitmapToTexture(const BitmapWrapper& Wrapper, UTexture* Texture, bool bFlip)
{
	const INT Width = Wrapper.GetWidth();
	const INT Height = Wrapper.GetHeight();
	const BYTE* Bits = Wrapper.GetBits();
	assert(Wrapper.GetInfo()->bmiHeader.biBitCount == 32 && "the module's bitmaps have 32 bits a pixel");
	Texture->Format = TEXF_RGBA8;
	Texture->UClamp = 0;
	Texture->VClamp = 0;
	Texture->Init(Width, Height);
	const size_t RowBytes = size_t(Width) * 4;
	if (RowBytes == 0 || Height == 0)
		return Ok;
	// Taken after Init, which sets the texture up for the new size.
	BYTE* To = &Texture->Mips(0).DataArray(0);
	for (INT Row = 0; Row < Height; Row++)
	{
		const INT SourceRow = bFlip ? Height - 1 - Row : Row;
		std::memcpy(To + size_t(Row) * RowBytes, Bits + size_t(SourceRow) * RowBytes, RowBytes);
	}
	return Ok;
}
