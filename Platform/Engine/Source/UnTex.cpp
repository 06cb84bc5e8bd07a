// Textures and palettes.
#include "Engine.h"

#include <climits>
#include <cstddef>

IMPLEMENT_CLASS(UPalette, 0, "Engine")
IMPLEMENT_CLASS(UTexture, 0, "Engine")

// A static constructor works for its own class only; a subclass inherits its defaults.
void UTexture::StaticConstructor()
{
	if (GetClass() != StaticClass())
		return;
	StaticClass()->AddProperty(TEXT("Palette"), CPT_Object, offsetof(UTexture, Palette));
}

// Bytes a pixel of the formats the stand-in makes data for; 0 for the others.
static INT BytesPerPixel(BYTE Format)
{
	switch (Format)
	{
	case TEXF_P8:
		return 1;
	case TEXF_RGBA8:
		return 4;
	default:
		return 0;
	}
}

void UTexture::Init(INT InUSize, INT InVSize)
{
	const SQWORD Bytes = SQWORD(InUSize) * InVSize * BytesPerPixel(Format);
	if (InUSize < 0 || InVSize < 0 || Bytes > INT_MAX)
		appErrorf(TEXT("UTexture::Init: a texture cannot be %i x %i"), InUSize, InVSize);
	USize = UClamp = InUSize;
	VSize = VClamp = InVSize;
	Mips.Empty(1);
	FMipmap& Mip = Mips(Mips.Add());
	Mip.USize = USize;
	Mip.VSize = VSize;
	Mip.DataArray.Add(INT(Bytes));
}
