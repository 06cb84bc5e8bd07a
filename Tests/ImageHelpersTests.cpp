// The image helpers over bitmap holders: codec look-ups, scaling with its modes and bars, JPEG
// saving, loading image files, and copying GDI+ bitmaps in either row order.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ImageHelpers.h"
#include "ScratchFolder.h"
#include "TestPictures.h"

using namespace Gdiplus;

namespace
{
// Builds a 32-bit holder with the picture's pixels. The copy has no bounds check, so it relies on
// the holder's buffer being at least as long as the picture's bytes. Rows of 32-bit pixels need no
// padding, which lets one flat copy do for all rows.
BitmapHolder HolderOf(const TestPicture& Picture)
{
	BitmapHolder Holder(Picture.Width, Picture.Height, 32);
	const std::vector<uint8_t> Bytes = PictureBytes(Picture);
	std::copy(Bytes.begin(), Bytes.end(), Holder.pixels.begin());
	return Holder;
}

// The reverse of HolderOf, valid only for a 32-bit holder: the pixel count is the byte count
// divided by four, and the bytes are copied without looking at the header's bit depth.
TestPicture PictureOf(const BitmapHolder& Holder)
{
	TestPicture Picture;
	Picture.Width = Holder.GetWidth();
	Picture.Height = Holder.GetHeight();
	Picture.Pixels.resize(Holder.pixels.size() / 4);
	std::memcpy(Picture.Pixels.data(), Holder.pixels.data(), Picture.Pixels.size() * 4);
	return Picture;
}

struct Box
{
	int X, Y, Width, Height;
};

// Takes the picture by value, so the caller's own stays as it was and calls can be chained. The
// area must lie inside the picture, since nothing is clipped; the pixel index is row by row, so X
// 4, Y 1 in a picture 8 wide is element 12.
TestPicture Painted(TestPicture Picture, const Box& Area, uint32_t Color)
{
	for (int Y = Area.Y; Y < Area.Y + Area.Height; Y++)
		for (int X = Area.X; X < Area.X + Area.Width; X++)
			Picture.Pixels[size_t(Y) * size_t(Picture.Width) + size_t(X)] = Color;
	return Picture;
}

// The encoder or decoder GDI+ lists for the MIME type, read straight from its list.
CLSID ListedCodec(const std::u16string& Mime, bool bEncoder)
{
	// The byte size has to be asked for first: it covers more than Count entries, because the
	// strings that the entries point to lie in the same block.
	UINT Count = 0, Size = 0;
	bEncoder ? DllExports::GdipGetImageEncodersSize(&Count, &Size)
	         : DllExports::GdipGetImageDecodersSize(&Count, &Size);
	std::vector<uint8_t> Block(Size);
	ImageCodecInfo* List = (ImageCodecInfo*)Block.data();
	bEncoder ? DllExports::GdipGetImageEncoders(Count, Size, List)
	         : DllExports::GdipGetImageDecoders(Count, Size, List);
	// MimeType points into Block, so the comparison has to happen while Block is alive. The class
	// id is returned by value and outlives it.
	for (UINT Index = 0; Index < Count; Index++)
		if (List[Index].MimeType == Mime)
			return List[Index].Clsid;
	return CLSID{};
}

// A recognisable value put into the out parameter before a look-up. If a failing look-up writes
// anything there, the comparison with this constant shows it.
const CLSID Untouched = {0xDEADBEEF, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

class ImageHelpersTest : public ScratchFolderTest
{
};

// GDI+ objects are freed through the flat API, not with delete. unique_ptr calls this only for a
// non-null pointer, so a bitmap that was not created needs no check here.
struct BitmapDeleter
{
	void operator()(GpBitmap* Bitmap) const { DllExports::GdipDisposeImage(Bitmap); }
};
typedef std::unique_ptr<GpBitmap, BitmapDeleter> BitmapPointer;

const uint32_t Black = 0xFF000000;   // what a new 32-bit RGB bitmap reads as
const uint32_t Picture = 0xFF3366CC; // the scaled holder's one colour
const uint32_t Bars = 0xFF00C000;    // the fill
} // namespace

TEST(ImageHelpers, CodecsAreFoundByTheirMimeType)
{
	struct Case
	{
		std::u16string Mime;
		bool bEncoder;
		Status Expected;
	};
	// The rows pin three rules: encoders and decoders are looked up in separate lists, the match
	// is case-sensitive, and a type that is not listed gives NotImplemented.
	const Case Cases[] = {
	        {u"image/jpeg", true, Ok},
	        {u"image/png", true, Ok},
	        {u"image/gif", false, Ok},
	        {u"image/bmp", false, Ok},
	        {u"image/tiff", true, NotImplemented},
	        {u"IMAGE/JPEG", true, NotImplemented},
	        {u"", false, NotImplemented},
	};
	for (const Case& Case : Cases)
	{
		SCOPED_TRACE(std::string(Case.Mime.begin(), Case.Mime.end()));
		CLSID Found = Untouched;
		EXPECT_EQ(GetCodecClsid(Case.Mime.c_str(), Case.bEncoder, Found), Case.Expected);
		// On success the id must be the one in GDI+'s own list; on failure the out parameter must
		// keep its old value.
		EXPECT_EQ(Found, Case.Expected == Ok ? ListedCodec(Case.Mime, Case.bEncoder) : Untouched);
	}
}

TEST(ImageHelpers, FormatOneIsJpegAndNoOtherFormatIsKnown)
{
	CLSID Found = Untouched;
	EXPECT_EQ(GetImageFormatClsid(JpegImageFormat, true, Found), Ok);
	EXPECT_EQ(Found, ListedCodec(u"image/jpeg", true));
	// Found is reset for each format, because the successful look-up above left a real id in it
	// that would hide whether a failure wrote something.
	for (INT Format : {0, 2, -1, 13})
	{
		Found = Untouched;
		EXPECT_EQ(GetImageFormatClsid(Format, true, Found), UnknownImageFormat) << Format;
		EXPECT_EQ(Found, Untouched) << Format;
	}
}

TEST(ImageHelpers, ScaleModesDrawAndFillTheirRectangles)
{
	struct Case
	{
		const char* Name;
		int SourceWidth, SourceHeight, NewWidth, NewHeight, Mode;
		ARGB Fill;
		Box Drawn;
		std::vector<Box> Filled;
	};
	// Ratio-keeping modes use the smaller of the two side ratios. For 200x100 into 100x100 that is
	// 0.5, so the picture is 100x50 with 50 rows over: mode 1 leaves them all below, mode 3 puts
	// 25 on each side. With 101 rows, 51 are over and 51 / 2 gives 25 above, 26 below. For 3x2
	// into 30x30 the smaller ratio is 10, giving 30x20 and bars of 5.
	const Case Cases[] = {
	        {"wide, mode 1: picture at the top, bottom bar", 200, 100, 100, 100, 1, Bars, {0, 0, 100, 50},
	                {{0, 50, 100, 50}}},
	        {"wide, mode 3: picture centred, top and bottom bars", 200, 100, 100, 100, 3, Bars, {0, 25, 100, 50},
	                {{0, 0, 100, 25}, {0, 75, 100, 25}}},
	        {"wide, mode 0: stretched, nothing filled", 200, 100, 100, 100, 0, Bars, {0, 0, 100, 100}, {}},
	        {"tall, mode 3: left and right bars", 100, 200, 100, 100, 3, Bars, {25, 0, 50, 100},
	                {{0, 0, 25, 100}, {75, 0, 25, 100}}},
	        {"tall, mode 1: right bar", 100, 200, 100, 100, 1, Bars, {0, 0, 50, 100}, {{50, 0, 50, 100}}},
	        {"odd room: the centring division truncates", 200, 100, 100, 101, 3, Bars, {0, 25, 100, 50},
	                {{0, 0, 100, 25}, {0, 75, 100, 26}}},
	        {"mode 5 keeps the ratio at the top left", 200, 100, 100, 100, 5, Bars, {0, 0, 100, 50},
	                {{0, 50, 100, 50}}},
	        {"mode -1 stretches", 200, 100, 100, 100, -1, Bars, {0, 0, 100, 100}, {}},
	        {"fill 0 leaves the bars as the new bitmap was", 200, 100, 100, 100, 3, 0, {0, 25, 100, 50}, {}},
	        {"the same ratio leaves no bars", 200, 100, 100, 50, 3, Bars, {0, 0, 100, 50}, {}},
	        {"upscaled", 3, 2, 30, 30, 3, Bars, {0, 5, 30, 20}, {{0, 0, 30, 5}, {0, 25, 30, 5}}},
	};
	for (const Case& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		BitmapHolder Holder = HolderOf(MakeSolid(Case.SourceWidth, Case.SourceHeight, Picture));
		ASSERT_EQ(ScaleBitmap(Holder, Case.NewWidth, Case.NewHeight, Case.Mode, Case.Fill), Ok);
		EXPECT_EQ(Holder.GetWidth(), Case.NewWidth);
		EXPECT_EQ(Holder.GetHeight(), Case.NewHeight);
		EXPECT_EQ(Holder.GetInfo()->bmiHeader.biBitCount, 32);
		// The expected result starts as a fresh black bitmap, so any place that a row lists as
		// neither drawn nor filled must still be black. That is how the row with fill 0 is
		// checked: its bars are in no list.
		TestPicture Expected = Painted(MakeSolid(Case.NewWidth, Case.NewHeight, Black), Case.Drawn, Picture);
		for (const Box& Bar : Case.Filled)
			Expected = Painted(Expected, Bar, Bars);
		EXPECT_EQ(PictureOf(Holder).Pixels, Expected.Pixels);
	}
}

TEST(ImageHelpers, StretchingResamplesThePicture)
{
	// Left half red, right half blue, scaled to half its width and twice its height.
	TestPicture Halves = MakeSolid(8, 4, 0xFFFF0000);
	// Columns 4 to 7 become blue, so the colour edge lies exactly in the middle of the source.
	Halves = Painted(Halves, {4, 0, 4, 4}, 0xFF0000FF);
	BitmapHolder Holder = HolderOf(Halves);
	ASSERT_EQ(ScaleBitmap(Holder, 4, 8, 0, 0), Ok);
	const TestPicture Scaled = PictureOf(Holder);
	// Each new column covers two source columns: 0 covers 0 and 1, and 3 covers 6 and 7. Both lie
	// within one colour and must come out exact. Columns 1 and 2 touch the edge, where the filter
	// may blend, so they are left unchecked.
	for (int Y = 0; Y < 8; Y++)
	{
		EXPECT_EQ(Scaled.At(0, Y), 0xFFFF0000u);
		EXPECT_EQ(Scaled.At(3, Y), 0xFF0000FFu);
	}
}

TEST(ImageHelpers, ScalingRefusesSizesItCannotDraw)
{
	struct Case
	{
		const char* Name;
		int SourceWidth, SourceHeight, NewWidth, NewHeight, Mode;
		Status Expected;
	};
	// Only a zero target side gives InvalidParameter; the other refusals give GenericError. The
	// limit row matters for arithmetic, as INT32_MAX times a source side of 4 does not fit in 32
	// bits. The last row would need 100000 * 100000 * 4 bytes, about 40 GB.
	const Case Cases[] = {
	        {"new width 0", 4, 4, 0, 4, 0, InvalidParameter},
	        {"new height 0", 4, 4, 4, 0, 3, InvalidParameter},
	        {"an empty holder", 0, 0, 4, 4, 0, GenericError},
	        {"no source height under a positive mode", 5, 0, 4, 4, 1, GenericError},
	        {"no source width under the centring mode", 0, 5, 4, 4, 3, GenericError},
	        {"a negative width", 4, 4, -4, 4, 0, GenericError},
	        {"a negative height, keeping the ratio", 4, 4, 4, -4, 3, GenericError},
	        {"sides of opposite sign at the limits", 4, 4, INT32_MAX, -INT32_MAX, 3, GenericError},
	        {"a target too large for GDI+", 4, 4, 100000, 100000, 0, GenericError},
	};
	for (const Case& Case : Cases)
	{
		BitmapHolder Holder;
		// Create has to succeed for the zero-sized sources as well, so that the refusal tested
		// comes from ScaleBitmap.
		ASSERT_TRUE(Holder.Create(Case.SourceWidth, Case.SourceHeight, 32));
		// Each byte holds its index modulo 256, so pixels that were moved, cleared or partly
		// overwritten would differ from the copy taken below.
		for (size_t Index = 0; Index < Holder.pixels.size(); Index++)
			Holder.pixels[Index] = BYTE(Index);
		// Header and pixels are both compared afterwards: a refused scale must not leave a holder
		// with a new size and old pixels.
		const ByteBuffer Info = Holder.info, Pixels = Holder.pixels;
		EXPECT_EQ(ScaleBitmap(Holder, Case.NewWidth, Case.NewHeight, Case.Mode, Bars), Case.Expected) << Case.Name;
		EXPECT_EQ(Holder.info, Info) << Case.Name;
		EXPECT_EQ(Holder.pixels, Pixels) << Case.Name;
	}
}

TEST_F(ImageHelpersTest, JpegIsWrittenAtTheQualityGivenAndReadsBackClose)
{
	const TestPicture Gradient = MakeGradient(96, 64);
	const BitmapHolder Holder = HolderOf(Gradient);
	// The same picture is saved twice with only the quality changed, so the difference in file
	// size shows that the value reaches the encoder.
	for (INT Quality : {50, 100})
		ASSERT_EQ(
		        SaveBitmapJpeg(WidePathOf(std::to_string(Quality) + ".jpg").c_str(), Holder, JpegImageFormat, Quality),
		        Ok);
	EXPECT_LT(std::filesystem::file_size(PathOf("50.jpg")), std::filesystem::file_size(PathOf("100.jpg")));
	BitmapHolder Loaded;
	ASSERT_EQ(LoadBitmapFromFile(WidePathOf("100.jpg").c_str(), Loaded), Ok);
	ASSERT_EQ(Loaded.GetWidth(), 96);
	ASSERT_EQ(Loaded.GetHeight(), 64);
	// JPEG is lossy even at quality 100, so the channels are compared within 4 steps instead of
	// exactly.
	EXPECT_LE(LargestChannelDifference(PictureOf(Loaded), Gradient), 4);
}

TEST_F(ImageHelpersTest, JpegSavesThatCannotBeMadeWriteNothing)
{
	const BitmapHolder Holder = HolderOf(MakeGradient(8, 8));
	const BitmapHolder Empty;
	struct Case
	{
		const char* Name;
		// A reference, so the holders have to outlive the table; both are declared before it.
		const BitmapHolder& Saved;
		INT Format;
		INT Quality;
		std::string Path;
		Status Expected;
	};
	// Each row fails for a single reason while its other values are good. The encoder takes
	// qualities from 0 to 100, so 101 is just past the top, and -1 becomes a huge number once it
	// is read as unsigned.
	const Case Cases[] = {
	        {"quality 101 is refused by the encoder", Holder, JpegImageFormat, 101, PathOf("out.jpg"),
	                InvalidParameter},
	        {"quality -1 reaches it as 2^32 - 1", Holder, JpegImageFormat, -1, PathOf("out.jpg"), InvalidParameter},
	        {"format 2", Holder, 2, 100, PathOf("out.jpg"), UnknownImageFormat},
	        {"an empty holder", Empty, JpegImageFormat, 100, PathOf("out.jpg"), GenericError},
	        {"a missing folder", Holder, JpegImageFormat, 100, PathOf("missing/out.jpg"), Win32Error},
	};
	for (const Case& Case : Cases)
	{
		EXPECT_EQ(SaveBitmapJpeg(Wide(Case.Path).c_str(), Case.Saved, Case.Format, Case.Quality), Case.Expected)
		        << Case.Name;
		// Several rows share out.jpg, so this also keeps a file left by one row from being blamed
		// on another: the first row to write it fails.
		EXPECT_FALSE(std::filesystem::exists(Case.Path)) << Case.Name;
	}
	// The lower end of the range is valid, so a quality of 0 must not be treated as missing or
	// refused like -1.
	EXPECT_EQ(SaveBitmapJpeg(WidePathOf("zero.jpg").c_str(), Holder, JpegImageFormat, 0), Ok)
	        << "quality 0 is the smallest file";
}

TEST_F(ImageHelpersTest, LoadsEveryFormatIntoA32BitHolder)
{
	TestPicture Few = MakeSolid(5, 3, 0xFF112233);
	Few = Painted(Few, {1, 1, 3, 1}, 0xFFF0E0D0);
	// Element 4 is the last pixel of the top row. Its alpha of 0x80 checks that PNG and BMP keep
	// partial transparency.
	Few.Pixels[4] = 0x80405060;
	TestPicture GifFew = Few;
	// GIF has no partial alpha, only opaque or fully transparent pixels, so its version of this
	// pixel has the same colour at full alpha.
	GifFew.Pixels[4] = 0xFF405060;
	const TestPicture Gradient = MakeGradient(33, 17);
	struct Case
	{
		const char* Name;
		// The lambdas capture the pictures by reference, and Expected refers to them too, so the
		// pictures must stay alive and unchanged until the loop ends.
		std::function<bool(const std::string&)> Write;
		const TestPicture& Expected;
		int Tolerance;
	};
	const Case Cases[] = {
	        {"PNG", [&](const std::string& Path) { return WritePngFile(Path, Few, true); }, Few, 0},
	        {"GIF", [&](const std::string& Path) { return WriteGifFile(Path, GifFew); }, GifFew, 0},
	        {"BMP", [&](const std::string& Path) { return WriteBmpFile(Path, Few, true); }, Few, 0},
	        {"JPEG", [&](const std::string& Path) { return WriteJpegFile(Path, Gradient, 95); }, Gradient, 8},
	};
	for (const Case& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Every row writes over the same file, and its name has no extension, so the loader can
		// tell the format only from the contents.
		ASSERT_TRUE(Case.Write(PathOf("picture")));
		// The holder already has a picture of another size, so the load has to replace the old
		// header and pixels, not just fill an empty holder.
		BitmapHolder Holder = HolderOf(MakeSolid(2, 2, 0));
		ASSERT_EQ(LoadBitmapFromFile(WidePathOf("picture").c_str(), Holder), Ok);
		EXPECT_EQ(Holder.GetWidth(), Case.Expected.Width);
		EXPECT_EQ(Holder.GetHeight(), Case.Expected.Height);
		EXPECT_EQ(Holder.GetInfo()->bmiHeader.biBitCount, 32);
		// Exactly four bytes per pixel with no padding: 5x3 gives 60 bytes, 33x17 gives 2244.
		EXPECT_EQ(Holder.pixels.size(), Case.Expected.Pixels.size() * 4);
		if (Case.Tolerance == 0)
			EXPECT_EQ(PictureOf(Holder).Pixels, Case.Expected.Pixels);
		else
			EXPECT_LE(LargestChannelDifference(PictureOf(Holder), Case.Expected), Case.Tolerance);
	}
}

TEST_F(ImageHelpersTest, FilesThatAreNoImageLeaveTheHolderAlone)
{
	// These streams are temporaries that close at the end of their statements, so both files are
	// complete on disk before they are loaded.
	std::ofstream(PathOf("notes.txt")) << "a picture of words";
	std::ofstream(PathOf("cut.gif"), std::ios::binary) << "GIF89a";
	// Four different ways to fail: no file, a file with no image signature, a GIF signature with
	// nothing after it, and a folder.
	for (const std::string& Path : {PathOf("missing.png"), PathOf("notes.txt"), PathOf("cut.gif"), Folder})
	{
		BitmapHolder Holder = HolderOf(MakeGradient(3, 2));
		const ByteBuffer Info = Holder.info, Pixels = Holder.pixels;
		EXPECT_EQ(LoadBitmapFromFile(Wide(Path).c_str(), Holder), GenericError) << Path;
		EXPECT_EQ(Holder.info, Info) << Path;
		EXPECT_EQ(Holder.pixels, Pixels) << Path;
	}
}

TEST(ImageHelpers, BottomUpAndTopDownLocksGiveTheSameHolder)
{
	const TestPicture Gradient = MakeGradient(7, 5);
	// GDI+ does not copy the memory given to GdipCreateBitmapFromScan0, so TopDown and BottomUp
	// must outlive the bitmaps. They are declared before the owners and are therefore destroyed
	// after them.
	const std::vector<uint8_t> TopDown = PictureBytes(Gradient);
	// The same rows in the opposite order, so that a negative stride from the last one reads them.
	std::vector<uint8_t> BottomUp(TopDown.size());
	const size_t RowBytes = size_t(Gradient.Width) * 4;
	// With 28 bytes a row, picture row 0 goes to offset 112 and row 4 to offset 0.
	for (int Row = 0; Row < Gradient.Height; Row++)
		std::memcpy(
		        &BottomUp[size_t(Gradient.Height - 1 - Row) * RowBytes], &TopDown[size_t(Row) * RowBytes], RowBytes);
	GpBitmap* Down = nullptr;
	GpBitmap* Up = nullptr;
	ASSERT_EQ(DllExports::GdipCreateBitmapFromScan0(7, 5, 28, PixelFormat32bppARGB, (BYTE*)TopDown.data(), &Down), Ok);
	BitmapPointer DownOwner(Down);
	// The start pointer is the picture's first row, which lies last in memory at 4 * 28 bytes. The
	// stride of -28 then steps back to offset 0; starting at the front of the buffer would read
	// before it.
	ASSERT_EQ(
	        DllExports::GdipCreateBitmapFromScan0(7, 5, -28, PixelFormat32bppARGB, BottomUp.data() + 4 * RowBytes, &Up),
	        Ok);
	BitmapPointer UpOwner(Up);
	BitmapData Data;
	ASSERT_EQ(DllExports::GdipBitmapLockBits(Up, nullptr, ImageLockModeRead, PixelFormat32bppARGB, &Data), Ok);
	EXPECT_EQ(Data.Stride, -28) << "the lock hands out the rows as they lie";
	// The lock has to be released before CopyGdiplusBitmap runs below, since a bitmap that is
	// still locked refuses another lock.
	ASSERT_EQ(DllExports::GdipBitmapUnlockBits(Up, &Data), Ok);

	BitmapHolder FromDown, FromUp;
	ASSERT_EQ(CopyGdiplusBitmap(FromDown, Down), Ok);
	ASSERT_EQ(CopyGdiplusBitmap(FromUp, Up), Ok);
	EXPECT_EQ(FromDown.info, FromUp.info);
	EXPECT_EQ(FromDown.pixels, FromUp.pixels);
	EXPECT_EQ(PictureOf(FromUp).Pixels, Gradient.Pixels);
}

TEST(ImageHelpers, ARefusedLockReadsNoPixels)
{
	// Built by a lambda called on the spot, so the raw pointer goes straight into its owner. With
	// no memory given and a stride of 0, GDI+ allocates the pixels itself.
	const BitmapPointer Bitmap = []
	{
		GpBitmap* Made = nullptr;
		DllExports::GdipCreateBitmapFromScan0(4, 4, 0, PixelFormat32bppARGB, nullptr, &Made);
		return BitmapPointer(Made);
	}();
	// This lock is held on purpose: it makes the one inside CopyGdiplusBitmap fail with
	// WrongState.
	BitmapData Held;
	ASSERT_EQ(
	        DllExports::GdipBitmapLockBits(Bitmap.get(), nullptr, ImageLockModeRead, PixelFormat32bppARGB, &Held), Ok);
	// At 2x3 the holder differs in size from the 4x4 bitmap, so even a header written before the
	// failed lock would show up.
	BitmapHolder Holder = HolderOf(MakeGradient(2, 3));
	const ByteBuffer Info = Holder.info, Pixels = Holder.pixels;
	EXPECT_EQ(CopyGdiplusBitmap(Holder, Bitmap.get()), WrongState);
	EXPECT_EQ(Holder.info, Info);
	EXPECT_EQ(Holder.pixels, Pixels);
	// Once the lock is released the same call succeeds, so the refusal came from the lock alone.
	// The 16 pixels are the 4x4 bitmap's untouched, fully transparent ones.
	ASSERT_EQ(DllExports::GdipBitmapUnlockBits(Bitmap.get(), &Held), Ok);
	EXPECT_EQ(CopyGdiplusBitmap(Holder, Bitmap.get()), Ok);
	EXPECT_EQ(PictureOf(Holder).Pixels, std::vector<uint32_t>(16, 0u));
}
