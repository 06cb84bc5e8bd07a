// Engine textures and palettes with known pixels, for the tests of the texture conversions and
// the graphics natives, and a texture's pixels read back as a TestPicture. A TestObjects keeps
// what a test makes and destroys it when the test ends, so no test sees another's objects.
#pragma once

#include <cstring>
#include <vector>

#include "Engine.h"
#include "TestPictures.h"

class TestObjects
{
public:
	TestObjects() = default;
	TestObjects(const TestObjects&) = delete;
	TestObjects& operator=(const TestObjects&) = delete;
	~TestObjects()
	{
		for (auto Object = Objects.rbegin(); Object != Objects.rend(); ++Object)
			delete *Object;
	}

	// Destroys Object with the others; null is let through.
	template <class T>
	T* Keep(T* Object)
	{
		if (Object)
			Objects.push_back(Object);
		return Object;
	}

	template <class T>
	T* Make()
	{
		return Keep(ConstructObject<T>(T::StaticClass()));
	}

	// An RGBA8 texture of the picture, as Init makes one.
	UTexture* MakeRgbaTexture(const TestPicture& Picture)
	{
		UTexture* Texture = Make<UTexture>();
		Texture->Format = TEXF_RGBA8;
		Texture->Init(Picture.Width, Picture.Height);
		const std::vector<uint8_t> Bytes = PictureBytes(Picture);
		if (!Bytes.empty())
			std::memcpy(&Texture->Mips(0).DataArray(0), Bytes.data(), Bytes.size());
		return Texture;
	}

	// A palette of Count colours, colour number i being Colour(i).
	template <class FColour>
	UPalette* MakePalette(INT Count, FColour Colour)
	{
		UPalette* Palette = Make<UPalette>();
		for (INT Index = 0; Index < Count; Index++)
			Palette->Colors.AddItem(Colour(Index));
		return Palette;
	}

	// A P8 texture whose pixels are the colour numbers Indices, top row first.
	UTexture* MakePaletteTexture(INT Width, INT Height, const std::vector<BYTE>& Indices, UPalette* Palette)
	{
		UTexture* Texture = Make<UTexture>();
		Texture->Format = TEXF_P8;
		Texture->Init(Width, Height);
		Texture->Palette = Palette;
		if (!Indices.empty())
			std::memcpy(&Texture->Mips(0).DataArray(0), Indices.data(), Indices.size());
		return Texture;
	}

private:
	std::vector<UObject*> Objects;
};

// A colour of a palette that no other colour number shares: R, G and B from the number.
inline FColor PaletteColour(INT Index)
{
	return FColor(BYTE(Index), BYTE(255 - Index), BYTE(Index * 7), BYTE(0x80 | Index));
}

// The pixels of an RGBA8 texture's mip 0, each a 32-bit word as it lies in memory.
inline TestPicture PictureOfTexture(UTexture* Texture)
{
	TestPicture Picture;
	Picture.Width = Texture->USize;
	Picture.Height = Texture->VSize;
	const TArray<BYTE>& Data = Texture->Mips(0).DataArray;
	Picture.Pixels.resize(size_t(Data.Num()) / 4);
	if (!Picture.Pixels.empty())
		std::memcpy(Picture.Pixels.data(), &Data(0), Picture.Pixels.size() * 4);
	return Picture;
}
