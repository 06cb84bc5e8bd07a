// What the GDI+ stand-in's tests share: a started GDI+ for each test, bitmaps made from test
// pictures, and a bitmap's pixels read back as a picture through a 32-bit ARGB lock.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "TestPictures.h"
#include "gdiplus.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

struct BitmapDeleter
{
	void operator()(GpBitmap* Bitmap) const { GdipDisposeImage(Bitmap); }
};
typedef std::unique_ptr<GpBitmap, BitmapDeleter> BitmapPointer;

class GdiPlusTest : public testing::Test
{
protected:
	void SetUp() override
	{
		GdiplusStartupInput Input;
		ASSERT_EQ(GdiplusStartup(&Token, &Input, nullptr), Ok);
	}
	void TearDown() override { GdiplusShutdown(Token); }

	ULONG_PTR Token = 0;
};

// A bitmap of its own rows in Format, filled with the picture.
inline BitmapPointer MakeBitmap(const TestPicture& Picture, PixelFormat Format = PixelFormat32bppARGB)
{
	GpBitmap* Bitmap = nullptr;
	EXPECT_EQ(GdipCreateBitmapFromScan0(Picture.Width, Picture.Height, 0, Format, nullptr, &Bitmap), Ok);
	BitmapData Data;
	EXPECT_EQ(GdipBitmapLockBits(Bitmap, nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &Data), Ok);
	std::vector<uint8_t> Bytes = PictureBytes(Picture);
	for (int Y = 0; Y < Picture.Height; Y++)
		std::memcpy((uint8_t*)Data.Scan0 + Y * Data.Stride, &Bytes[size_t(Y) * size_t(Picture.Width) * 4],
		        size_t(Picture.Width) * 4);
	EXPECT_EQ(GdipBitmapUnlockBits(Bitmap, &Data), Ok);
	return BitmapPointer(Bitmap);
}

// The whole bitmap as 32-bit ARGB.
inline TestPicture ReadPicture(GpBitmap* Bitmap)
{
	TestPicture Picture;
	UINT Width = 0, Height = 0;
	GdipGetImageWidth(Bitmap, &Width);
	GdipGetImageHeight(Bitmap, &Height);
	BitmapData Data;
	if (GdipBitmapLockBits(Bitmap, nullptr, ImageLockModeRead, PixelFormat32bppARGB, &Data) != Ok)
		return Picture;
	Picture.Width = int(Width);
	Picture.Height = int(Height);
	for (UINT Y = 0; Y < Height; Y++)
		for (UINT X = 0; X < Width; X++)
			Picture.Pixels.push_back(((const uint32_t*)((const uint8_t*)Data.Scan0 + int(Y) * Data.Stride))[X]);
	GdipBitmapUnlockBits(Bitmap, &Data);
	return Picture;
}
