// Textures and palettes: a texture is a material that holds its picture in one of the engine's
// pixel formats as a list of mip levels, the first of them the whole picture; a palette holds
// the colours that the bytes of a palette-index texture stand for.
#pragma once

#include "UnMaterial.h"

// A colour with 8 bits a channel, laid out as the bytes of a 32-bit ARGB value on a
// little-endian machine: blue first, alpha last.
struct FColor
{
	BYTE B;
	BYTE G;
	BYTE R;
	BYTE A;

	FColor() {}
	constexpr FColor(BYTE InR, BYTE InG, BYTE InB, BYTE InA = 255) : B(InB), G(InG), R(InR), A(InA) {}

	// The colour as a 32-bit ARGB value: alpha in the top byte, blue in the lowest.
	operator DWORD() const { return DWORD(A) << 24 | DWORD(R) << 16 | DWORD(G) << 8 | DWORD(B); }
	bool operator==(const FColor& Other) const { return DWORD(*this) == DWORD(Other); }
};

// Pixel formats the stand-in makes data for. The engine has more (compressed and 16-bit
// ones, among others) under the numbers between these; a texture may carry any of them.
enum ETextureFormat
{
	TEXF_P8 = 0,    // a byte a pixel: a colour number of the texture's palette
	TEXF_RGBA8 = 5, // four bytes a pixel, in the order of FColor
};

// One level of detail: the picture at a size, rows top first, packed end to end.
struct FMipmap
{
	TLazyArray<BYTE> DataArray; // the pixels; may wait in the package until Load
	INT USize;                  // width in pixels
	INT VSize;                  // height in pixels
};

class ENGINE_API UPalette : public UObject
{
	DECLARE_CLASS(UPalette, UObject)
public:
	UPalette() {}

	TArray<FColor> Colors; // colour number i is Colors(i); a texture's palette has 256
};

class ENGINE_API UTexture : public UMaterial
{
	DECLARE_CLASS(UTexture, UMaterial)
public:
	UTexture() {}
	// Declares the texture's object reference.
	void StaticConstructor();

	// The picture's size in pixels.
	virtual INT MaterialUSize() { return USize; }
	virtual INT MaterialVSize() { return VSize; }

	// Makes the texture InUSize x InVSize in its current format: the sizes and the clamps take
	// the new size, and the mips become one level, zero-filled, of InUSize x InVSize x 4 bytes
	// for RGBA8 and InUSize x InVSize bytes for P8 (no data for other formats). A negative size,
	// or data past 2^31 bytes, is a fatal error, as the engine's own check makes it.
	void Init(INT InUSize, INT InVSize);

	UPalette* Palette;    // the colours of a P8 texture; none for other formats
	BYTE Format;          // ETextureFormat
	INT USize;            // width in pixels
	INT VSize;            // height in pixels
	INT UClamp;           // the width that is drawn, in pixels
	INT VClamp;           // the height that is drawn, in pixels
	TArray<FMipmap> Mips; // mip 0 is the whole picture
};
