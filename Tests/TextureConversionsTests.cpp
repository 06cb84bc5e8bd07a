// Textures into bitmap holders and back: P8 through its palette, RGBA8 as it is, rows flipped
// on request, mip 0 loaded when it waits in its package, and textures whose data cannot hold
// what their sizes claim refused before a byte is read.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BitmapHolder.h"
#include "Engine.h"
#include "TestTextures.h"
#include "TextureConversions.h"

using namespace Gdiplus;

namespace
{
// Takes the holder's bytes as 32-bit words, four to a pixel with no padding between rows, so it
// fits 32-bit holders alone. The rows stay in the holder's order; a flip has to show up in the
// comparison.
TestPicture PictureOf(const BitmapHolder& Holder)
{
	TestPicture Picture;
	Picture.Width = Holder.GetWidth();
	Picture.Height = Holder.GetHeight();
	Picture.Pixels.resize(Holder.pixels.size() / 4);
	// An empty vector's data() may be null, and memcpy needs valid pointers even for zero bytes.
	if (!Picture.Pixels.empty())
		std::memcpy(Picture.Pixels.data(), Holder.pixels.data(), Picture.Pixels.size() * 4);
	return Picture;
}

// The picture with its rows in the opposite order.
TestPicture Flipped(TestPicture Picture)
{
	// Rows is a second copy because the picture is overwritten from the top down: of three rows,
	// row 0 takes row 2, and row 2 must then still find the old row 0.
	std::vector<uint32_t> Rows = Picture.Pixels;
	for (int Row = 0; Row < Picture.Height; Row++)
		std::copy_n(&Rows[size_t(Picture.Height - 1 - Row) * Picture.Width], Picture.Width,
		        &Picture.Pixels[size_t(Row) * Picture.Width]);
	return Picture;
}

// A holder that already holds something, which a refusal must leave as it is.
BitmapHolder Occupied()
{
	// One pixel of a non-zero value: a result of 5 by 3 or an empty one cannot be mistaken for it,
	// and a cleared pixel shows as well.
	BitmapHolder Holder(1, 1, 32);
	const uint32_t Marker = 0xDEADBEEF;
	std::memcpy(Holder.GetBits(), &Marker, 4);
	return Holder;
}

class TextureConversions : public testing::Test
{
protected:
	TestObjects Objects;
};
} // namespace

TEST_F(TextureConversions, Rgba8PixelsCrossAsTheyAreAndFlipOnRequest)
{
	// Unequal sides show a swapped width and height, and an odd number of rows has a middle one
	// that a flip leaves in place.
	const TestPicture Gradient = MakeGradient(5, 3);
	UTexture* Texture = Objects.MakeRgbaTexture(Gradient);
	for (bool bFlip : {false, true})
	{
		// Starts from a filled holder, so a conversion that kept the old size or pixels would
		// fail.
		BitmapHolder Holder = Occupied();
		ASSERT_EQ(TextureToBitmap(Holder, Texture, bFlip), Ok);
		EXPECT_EQ(Holder.GetInfo()->bmiHeader.biBitCount, 32);
		EXPECT_EQ(PictureOf(Holder).Width, 5);
		EXPECT_EQ(PictureOf(Holder).Height, 3);
		EXPECT_EQ(PictureOf(Holder).Pixels, (bFlip ? Flipped(Gradient) : Gradient).Pixels) << bFlip;
	}
}

TEST_F(TextureConversions, P8PixelsBecomeTheirPaletteColours)
{
	UPalette* Palette = Objects.MakePalette(256, &PaletteColour);
	// Colour numbers at both ends of the palette, and one twice.
	const std::vector<BYTE> Indices = {0, 255, 7, 128, 7, 1};
	// Three wide and two high, the rows are 0, 255, 7 and 128, 7, 1; flipped, the picture starts
	// with 128.
	UTexture* Texture = Objects.MakePaletteTexture(3, 2, Indices, Palette);
	TestPicture Expected;
	Expected.Width = 3;
	Expected.Height = 2;
	// The colours come from the function that filled the palette, so a wrong lookup shows as
	// another colour.
	for (BYTE Index : Indices)
		Expected.Pixels.push_back(DWORD(PaletteColour(Index)));
	for (bool bFlip : {false, true})
	{
		BitmapHolder Holder;
		ASSERT_EQ(TextureToBitmap(Holder, Texture, bFlip), Ok);
		EXPECT_EQ(PictureOf(Holder).Pixels, (bFlip ? Flipped(Expected) : Expected).Pixels) << bFlip;
	}
	// The loop compares colours as whole words and would not notice if their channel order changed
	// on both sides; this pins the order down.
	EXPECT_EQ(DWORD(FColor(0x11, 0x22, 0x33, 0x44)), 0x44112233u) << "alpha high, then red, green and blue";
}

TEST_F(TextureConversions, Mip0WaitingInItsPackageIsLoadedFirst)
{
	const TestPicture Gradient = MakeGradient(4, 4);
	UTexture* Texture = Objects.MakeRgbaTexture(Gradient);
	// Empties the array in memory; the check after it makes sure that there is something left to
	// load.
	Texture->Mips(0).DataArray.Unload();
	ASSERT_EQ(Texture->Mips(0).DataArray.Num(), 0);
	BitmapHolder Holder;
	ASSERT_EQ(TextureToBitmap(Holder, Texture, false), Ok);
	EXPECT_EQ(PictureOf(Holder).Pixels, Gradient.Pixels);

	// Another format is refused, but only once its mip 0 has been loaded all the same.
	Texture->Mips(0).DataArray.Unload();
	// Changed after the unload, so that the refusal meets a texture whose data is still waiting.
	Texture->Format = 3;
	EXPECT_EQ(TextureToBitmap(Holder, Texture, false), UnknownImageFormat);
	// 16 pixels of four bytes are 64: the load ran although the conversion then failed.
	EXPECT_EQ(Texture->Mips(0).DataArray.Num(), 4 * 4 * 4);
}

TEST_F(TextureConversions, TexturesThatCannotBeReadWholeAreRefused)
{
	UPalette* Full = Objects.MakePalette(256, &PaletteColour);
	// One colour short of what a byte can index: a pixel of 255 would read past its end.
	UPalette* Short = Objects.MakePalette(255, &PaletteColour);
	struct Case
	{
		const char* Name;
		BYTE Format;
		INT Width, Height; // what the texture's size queries answer
		INT DataBytes;     // of mip 0, -1 for no mip level at all
		UPalette* Palette;
		Status Expected;
	};
	// A 2 by 2 picture needs 16 bytes as RGBA8 and 4 as P8, so 15 and 3 are the nearest sizes that
	// fail. The other formats get 16 bytes, which leaves the format as the reason for refusal. The
	// last case has too little data as well, yet expects ValueOverflow: the pixel count, 8192 *
	// 8192, has to be judged before the data.
	const Case Cases[] = {
	        {"format 1", 1, 2, 2, 16, nullptr, UnknownImageFormat},
	        {"format 2", 2, 2, 2, 16, nullptr, UnknownImageFormat},
	        {"format 4", 4, 2, 2, 16, nullptr, UnknownImageFormat},
	        {"format 6", 6, 2, 2, 16, nullptr, UnknownImageFormat},
	        {"format 255", 255, 2, 2, 16, nullptr, UnknownImageFormat},
	        {"no mip level", TEXF_RGBA8, 2, 2, -1, nullptr, InvalidParameter},
	        {"an RGBA8 mip 0 a byte short", TEXF_RGBA8, 2, 2, 15, nullptr, InvalidParameter},
	        {"an empty RGBA8 mip 0", TEXF_RGBA8, 2, 2, 0, nullptr, InvalidParameter},
	        {"a P8 mip 0 a byte short", TEXF_P8, 2, 2, 3, Full, InvalidParameter},
	        {"P8 without a palette", TEXF_P8, 2, 2, 4, nullptr, InvalidParameter},
	        {"P8 with 255 colours", TEXF_P8, 2, 2, 4, Short, InvalidParameter},
	        {"a negative width", TEXF_RGBA8, -2, 2, 16, nullptr, InvalidParameter},
	        {"a negative height", TEXF_P8, 2, -1, 16, Full, InvalidParameter},
	        {"2^26 pixels, past a holder", TEXF_RGBA8, 8192, 8192, 16, nullptr, ValueOverflow},
	};
	for (const Case& Case : Cases)
	{
		// Sizes and data are set separately, which lets them disagree.
		UTexture* Texture = Objects.Make<UTexture>();
		Texture->Format = Case.Format;
		Texture->USize = Case.Width;
		Texture->VSize = Case.Height;
		Texture->Palette = Case.Palette;
		// Zero still adds a mip level, with an empty array; -1 leaves the texture without one, so
		// reading Mips(0) would be out of range.
		if (Case.DataBytes >= 0)
			Texture->Mips(Texture->Mips.Add()).DataArray.Add(Case.DataBytes);
		BitmapHolder Holder = Occupied();
		// Taken before the call, to show that a refusal changes neither the header nor the pixels.
		const ByteBuffer Info = Holder.info, Pixels = Holder.pixels;
		EXPECT_EQ(TextureToBitmap(Holder, Texture, false), Case.Expected) << Case.Name;
		EXPECT_EQ(Holder.info, Info) << Case.Name;
		EXPECT_EQ(Holder.pixels, Pixels) << Case.Name;
	}
}

TEST_F(TextureConversions, AnEmptyTextureGivesAnEmptyHolder)
{
	// Zero by zero needs zero bytes, so the empty data is enough here, unlike the 2 by 2 case with
	// an empty mip 0. The flip is asked for because there is no last row to start from.
	UTexture* Texture = Objects.MakeRgbaTexture(MakeSolid(0, 0, 0));
	BitmapHolder Holder = Occupied();
	ASSERT_EQ(TextureToBitmap(Holder, Texture, true), Ok);
	EXPECT_EQ(Holder.GetWidth(), 0);
	EXPECT_EQ(Holder.GetHeight(), 0);
	EXPECT_TRUE(Holder.pixels.empty());
}

TEST_F(TextureConversions, HolderRowsMakeAnRgba8TextureOfTheirSize)
{
	const TestPicture Gradient = MakeGradient(3, 4);
	BitmapHolder Holder(3, 4, 32);
	// Copies 3 * 4 * 4 = 48 bytes; the gradient must have the holder's size, or this reads past
	// its end.
	std::memcpy(Holder.GetBits(), Gradient.Pixels.data(), Holder.pixels.size());
	for (bool bFlip : {false, true})
	{
		// A P8 texture of another size, with a palette and clamps of its own.
		UTexture* Texture = Objects.MakePaletteTexture(2, 1, {1, 2}, Objects.MakePalette(256, &PaletteColour));
		// Differs from both sizes expected below, so clamps left over from the old texture would
		// fail.
		Texture->UClamp = 1;
		Texture->VClamp = 1;
		ASSERT_EQ(BitmapToTexture(Holder, Texture, bFlip), Ok);
		EXPECT_EQ(Texture->Format, TEXF_RGBA8);
		EXPECT_EQ(Texture->MaterialUSize(), 3);
		EXPECT_EQ(Texture->MaterialVSize(), 4);
		EXPECT_EQ(Texture->UClamp, 3);
		EXPECT_EQ(Texture->VClamp, 4);
		// Stops the test here if the count is wrong, before Mips(0) is read.
		ASSERT_EQ(Texture->Mips.Num(), 1);
		EXPECT_EQ(Texture->Mips(0).USize, 3);
		EXPECT_EQ(Texture->Mips(0).VSize, 4);
		EXPECT_EQ(PictureOfTexture(Texture).Pixels, (bFlip ? Flipped(Gradient) : Gradient).Pixels) << bFlip;
	}
	UTexture* Emptied = Objects.MakeRgbaTexture(Gradient);
	// An empty holder still leaves a mip level behind, one without data.
	ASSERT_EQ(BitmapToTexture(BitmapHolder(0, 0, 32), Emptied, false), Ok);
	EXPECT_EQ(Emptied->MaterialUSize(), 0);
	EXPECT_EQ(Emptied->Mips(0).DataArray.Num(), 0);
}

TEST_F(TextureConversions, AP8TextureComesBackAsRgba8ShowingItsPalette)
{
	const std::vector<BYTE> Indices = {9, 8, 7, 6, 5, 4};
	UTexture* Texture = Objects.MakePaletteTexture(2, 3, Indices, Objects.MakePalette(256, &PaletteColour));
	BitmapHolder First;
	ASSERT_EQ(TextureToBitmap(First, Texture, false), Ok);
	// Writes back into the texture that it was read from, replacing the indices with the colours
	// they stood for.
	ASSERT_EQ(BitmapToTexture(First, Texture, false), Ok);
	EXPECT_EQ(Texture->Format, TEXF_RGBA8);
	BitmapHolder Second;
	ASSERT_EQ(TextureToBitmap(Second, Texture, false), Ok);
	// Neither direction flips, so header and pixels must come back byte for byte.
	EXPECT_EQ(Second.info, First.info);
	EXPECT_EQ(Second.pixels, First.pixels);
}
