// The bitmap holder: its BITMAPINFO block, its pixel block, the header it writes, its size rule,
// and the accessors of the wrapper interface.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BitmapHolder.h"

namespace
{
// A wrapper with nothing behind it.
class PlainWrapper : public BitmapWrapper
{
};

const BITMAPINFOHEADER& HeaderOf(const BitmapHolder& Holder)
{
	// The reference points into the holder's info block, so it must not be used after a call that
	// resizes that block.
	return Holder.GetInfo()->bmiHeader;
}

// A holder whose blocks hold bytes that a refused call must leave alone.
BitmapHolder MarkedHolder()
{
	// Four pixels of 32 bits make 16 bytes, filled with 1 to 16. No byte is zero, so a cleared or
	// shifted one is noticed.
	BitmapHolder Holder(2, 2, 32);
	for (size_t Index = 0; Index < Holder.pixels.size(); Index++)
		Holder.pixels[Index] = BYTE(Index + 1);
	// A header field that Create does not write, which shows whether the header was replaced or
	// kept.
	Holder.GetInfo()->bmiHeader.biXPelsPerMeter = 2835;
	return Holder;
}
} // namespace

TEST(BitmapHolder, InfoHasRoomForTheColourTableOfDepthsOneToEight)
{
	struct Case
	{
		INT BitsPerPixel;
		size_t Bytes;
	};
	// The size is the 40-byte header plus 4 bytes for each of 2^bits colours: 1 bit gives 40 + 8 =
	// 48 and 8 bits give 40 + 1024 = 1064. Depths below 1 or above 8 have no table.
	const Case Cases[] = {
	        {1, 48}, {2, 56}, {4, 104}, {8, 1064}, {0, 40}, {9, 40}, {16, 40}, {24, 40}, {32, 40}, {-1, 40}};
	for (const Case& Case : Cases)
	{
		BitmapHolder Holder;
		Holder.SetInfoSize(Case.BitsPerPixel);
		EXPECT_EQ(Holder.info.size(), Case.Bytes) << Case.BitsPerPixel << " bits";
	}
}

TEST(BitmapHolder, ResizingInfoKeepsItsBytesAndZeroesNewOnes)
{
	BitmapHolder Holder;
	// Byte 4 lies inside the 40-byte header and must survive all resizing. Byte 44, used below,
	// lies in the second colour entry and is cut off when the table goes.
	Holder.info[4] = 0xAB;
	Holder.SetInfoSize(1);
	EXPECT_EQ(Holder.info[4], 0xAB);
	EXPECT_EQ(std::vector<BYTE>(Holder.info.begin() + 40, Holder.info.end()), std::vector<BYTE>(8, 0));
	Holder.info[44] = 0xCD;
	Holder.SetInfoSize(32);
	ASSERT_EQ(Holder.info.size(), 40u);
	// A buffer that shrinks may keep its memory, so the old 0xCD could reappear here unless
	// growing clears the new bytes.
	Holder.SetInfoSize(1);
	EXPECT_EQ(Holder.info[44], 0) << "a byte cut off and grown again comes back zero";
	EXPECT_EQ(Holder.info[4], 0xAB);
}

TEST(BitmapHolder, CreateSizesBothBlocksAndWritesTheHeader)
{
	struct Case
	{
		INT Width, Height, BitsPerPixel;
		size_t PixelBytes;
		size_t InfoBytes;
	};
	// The pixel block takes width * height * bits, rounded up to whole bytes over the entire image
	// and not row by row. In the last case the pixel count alone passes 32 bits, but a depth of 0
	// brings the product back to 0, so it is allowed.
	const Case Cases[] = {
	        {3, 3, 1, 2, 48},   // 9 bits round up to 2 bytes
	        {3, 1, 4, 2, 104},  // 12 bits
	        {1, 1, 8, 1, 1064}, // one byte, a full colour table
	        {2, 2, 24, 12, 40}, // rows packed end to end, no padding
	        {4, 5, 32, 80, 40}, // the module's bitmaps
	        {0, 0, 0, 0, 40},   // empty
	        {0, 7, 32, 0, 40},  // no width
	        {70000, 70000, 0, 0, 40},
	};
	for (const Case& Case : Cases)
	{
		SCOPED_TRACE(testing::Message() << Case.Width << " x " << Case.Height << " x " << Case.BitsPerPixel);
		BitmapHolder Holder;
		ASSERT_TRUE(Holder.Create(Case.Width, Case.Height, Case.BitsPerPixel));
		EXPECT_EQ(Holder.pixels.size(), Case.PixelBytes);
		EXPECT_EQ(Holder.info.size(), Case.InfoBytes);
		const BITMAPINFOHEADER& Header = HeaderOf(Holder);
		EXPECT_EQ(Header.biSize, 40u);
		EXPECT_EQ(Header.biWidth, Case.Width);
		// In a bitmap header a negative height means that the rows run from the top down.
		// GetHeight turns the sign round again, so callers see the value they passed.
		EXPECT_EQ(Header.biHeight, -Case.Height);
		EXPECT_EQ(Header.biPlanes, 1);
		EXPECT_EQ(Header.biBitCount, Case.BitsPerPixel);
		EXPECT_EQ(Header.biCompression, DWORD(BI_RGB));
		// Zero is valid for an uncompressed BI_RGB bitmap, since its size follows from the other
		// fields.
		EXPECT_EQ(Header.biSizeImage, 0u);
		EXPECT_EQ(Holder.GetWidth(), Case.Width);
		EXPECT_EQ(Holder.GetHeight(), Case.Height);
	}
}

TEST(BitmapHolder, CreateKeepsThePixelsThereAndZeroesNewOnes)
{
	BitmapHolder Holder = MarkedHolder();
	// The image grows from 16 to 24 bytes. Bytes keep their position in the block, not their
	// pixel: the old second row began at byte 8, which is now the third pixel of the first row.
	ASSERT_TRUE(Holder.Create(3, 2, 32));
	std::vector<BYTE> Expected(24, 0);
	for (BYTE Index = 0; Index < 16; Index++)
		Expected[Index] = BYTE(Index + 1);
	EXPECT_EQ(std::vector<BYTE>(Holder.pixels.begin(), Holder.pixels.end()), Expected);
	EXPECT_EQ(HeaderOf(Holder).biXPelsPerMeter, 2835) << "fields Create does not write stay";
}

TEST(BitmapHolder, SizesOfTwoToThe31BitsOrNegativeOnesAreRefusedUntouched)
{
	struct Case
	{
		const char* Name;
		INT Width, Height, BitsPerPixel;
		bool bAllowed;
	};
	// The limit is on the product of all three numbers, which must stay below 2^31. 8192 * 8192 *
	// 32 is 2^26 * 2^5 = 2^31 and just fails. 8191 * 8192 * 32 = 2147221504 passes. 46341 squared
	// is 2147488281, already past 2147483648 at one bit.
	const Case Cases[] = {
	        {"8192 x 8192 x 32 is 2^31 bits", 8192, 8192, 32, false},
	        {"46341 x 46341 x 1 passes 2^31", 46341, 46341, 1, false},
	        {"2^31 - 1 pixels of 2 bits", INT32_MAX, 1, 2, false},
	        {"negative width", -1, 1, 32, false},
	        {"negative height", 1, -1, 32, false},
	        {"negative depth", 1, 1, -32, false},
	        {"fewer than 2^26 pixels of 32 bits", 8191, 8192, 32, true},
	        {"2^31 - 1 bits", INT32_MAX, 1, 1, true},
	};
	for (const Case& Case : Cases)
	{
		EXPECT_EQ(BitmapHolder::IsSizeAllowed(Case.Width, Case.Height, Case.BitsPerPixel), Case.bAllowed) << Case.Name;
		// The allowed sizes are checked by the rule alone, since creating them would take about
		// 256 MB each.
		if (Case.bAllowed)
			continue;
		BitmapHolder Holder = MarkedHolder();
		// Copies taken before the call, so that the check covers the bytes as well as the sizes.
		const ByteBuffer Info = Holder.info, Pixels = Holder.pixels;
		EXPECT_FALSE(Holder.Create(Case.Width, Case.Height, Case.BitsPerPixel)) << Case.Name;
		EXPECT_EQ(Holder.info, Info) << Case.Name;
		EXPECT_EQ(Holder.pixels, Pixels) << Case.Name;
	}
}

TEST(BitmapHolder, ConstructorsAndClear)
{
	const BitmapHolder Empty;
	EXPECT_EQ(Empty.info.size(), 40u);
	EXPECT_TRUE(Empty.pixels.empty());
	EXPECT_EQ(Empty.GetWidth(), 0);
	EXPECT_EQ(Empty.GetHeight(), 0);
	EXPECT_EQ(HeaderOf(Empty).biSize, 40u);

	const BitmapHolder Sized(4, 5, 32);
	EXPECT_EQ(Sized.pixels.size(), 80u);
	EXPECT_EQ(Sized.GetHeight(), 5);
	EXPECT_EQ(HeaderOf(Sized).biHeight, -5);

	// A constructor cannot return false, so a refused size shows only in the result: a holder like
	// a default one, with a header, no pixels and width 0.
	const BitmapHolder Refused(8192, 8192, 32);
	EXPECT_EQ(Refused.info.size(), 40u);
	EXPECT_TRUE(Refused.pixels.empty());
	EXPECT_EQ(Refused.GetWidth(), 0);

	// An 8-bit header with its colour table: the whole table is copied, and no pixels.
	std::vector<BYTE> Block(1064);
	// The pattern goes over the whole block, and the header is then written over its first 40
	// bytes, so it remains in the colour table.
	for (size_t Index = 0; Index < Block.size(); Index++)
		Block[Index] = BYTE(Index * 7);
	BITMAPINFO& Info = *(BITMAPINFO*)Block.data();
	Info.bmiHeader = {40, 16, 16, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
	// The type BITMAPINFO declares a single colour entry, so its sizeof would cut the table short.
	// The number of bytes to copy has to come from the bit count in the header: 8 bits, 1064
	// bytes.
	const BitmapHolder Copied(Info);
	EXPECT_EQ(std::vector<BYTE>(Copied.info.begin(), Copied.info.end()), Block);
	EXPECT_TRUE(Copied.pixels.empty());
	EXPECT_EQ(Copied.GetWidth(), 16);
	EXPECT_EQ(Copied.GetHeight(), -16) << "a bottom-up header reads as a negative height";

	BitmapHolder Cleared = MarkedHolder();
	// Clear leaves the 40-byte header block in place, so GetInfo can still be read afterwards.
	Cleared.Clear();
	EXPECT_EQ(Cleared.info.size(), 40u);
	EXPECT_TRUE(Cleared.pixels.empty());
	EXPECT_EQ(Cleared.GetWidth(), 0);
	EXPECT_EQ(Cleared.GetHeight(), 0);
}

TEST(BitmapHolder, AnswersThroughTheWrapperInterface)
{
	BitmapHolder Holder(4, 5, 32);
	// One reference is const and the other is not, so both overloads of the accessors are reached
	// through the base class. They must give the holder's own blocks, not copies.
	BitmapWrapper& Wrapper = Holder;
	const BitmapWrapper& ReadOnly = Holder;
	EXPECT_EQ((const BYTE*)Wrapper.GetInfo(), Holder.info.data());
	EXPECT_EQ((const BYTE*)ReadOnly.GetInfo(), Holder.info.data());
	EXPECT_EQ(Wrapper.GetBits(), Holder.pixels.data());
	EXPECT_EQ(ReadOnly.GetBits(), Holder.pixels.data());
	EXPECT_EQ(ReadOnly.GetWidth(), 4);
	EXPECT_EQ(ReadOnly.GetHeight(), 5);
	EXPECT_FALSE(ReadOnly.IsBottomUp());

	// The base class answers for a wrapper without a bitmap: null pointers and zero sizes, so a
	// caller has to check the pointers before reading through them.
	PlainWrapper Plain;
	const BitmapWrapper& Nothing = Plain;
	EXPECT_EQ(Plain.GetInfo(), nullptr);
	EXPECT_EQ(Nothing.GetInfo(), nullptr);
	EXPECT_EQ(Plain.GetBits(), nullptr);
	EXPECT_EQ(Nothing.GetBits(), nullptr);
	EXPECT_EQ(Nothing.GetWidth(), 0);
	EXPECT_EQ(Nothing.GetHeight(), 0);
	EXPECT_FALSE(Nothing.IsBottomUp());
}
