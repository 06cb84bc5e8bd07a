// Image files through the GDI+ stand-in: files the image libraries wrote, decoded; bitmaps encoded
// by each codec and read back; the JPEG quality; and the statuses for files that do not serve.
#include "GdiPlusTestSupport.h"
#include "ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "Windows.h"

namespace
{
class GdiPlusFileTest : public ScratchFolderTest
{
protected:
	// The scratch folder is set up first and GDI+ second; TearDown undoes them in reverse. Bitmaps
	// held by a test body are gone by then, so they are disposed of before the shutdown.
	void SetUp() override
	{
		ScratchFolderTest::SetUp();
		GdiplusStartupInput Input;
		ASSERT_EQ(GdiplusStartup(&Token, &Input, nullptr), Ok);
	}
	void TearDown() override
	{
		GdiplusShutdown(Token);
		ScratchFolderTest::TearDown();
	}

	// The decoded file, or the status of the attempt.
	Status Load(const std::string& Path, TestPicture& Picture)
	{
		GpBitmap* Bitmap = nullptr;
		// On failure the status is passed on and Picture keeps what it held. On success Owner
		// disposes of the bitmap once its pixels have been copied out.
		const Status Result = GdipCreateBitmapFromFile(Wide(Path).c_str(), &Bitmap);
		if (Result != Ok)
			return Result;
		BitmapPointer Owner(Bitmap);
		PixelFormat Format = 0;
		EXPECT_EQ(GdipGetImagePixelFormat(Bitmap, &Format), Ok);
		EXPECT_EQ(Format, PixelFormat32bppARGB) << "every decoder gives 32-bit ARGB";
		Picture = ReadPicture(Bitmap);
		return Ok;
	}

	// Finds an encoder by MIME type in two steps: ask for the sizes, then fill a block of that
	// many bytes. Size counts bytes, not entries. The class id is returned by value because the
	// list lives in Block, which is freed on return.
	CLSID EncoderFor(const std::u16string& Mime)
	{
		UINT Count = 0, Size = 0;
		EXPECT_EQ(GdipGetImageEncodersSize(&Count, &Size), Ok);
		std::vector<uint8_t> Block(Size);
		const ImageCodecInfo* List = (const ImageCodecInfo*)Block.data();
		EXPECT_EQ(GdipGetImageEncoders(Count, Size, (ImageCodecInfo*)Block.data()), Ok);
		for (UINT Index = 0; Index < Count; Index++)
			if (List[Index].MimeType == Mime)
				return List[Index].Clsid;
		ADD_FAILURE() << "no encoder";
		// The failure recorded above does not end the test, so the caller goes on with a zeroed
		// class id.
		return CLSID{};
	}

	// Leaving out Params passes null, which lets the encoder use its own settings.
	Status Save(GpBitmap* Bitmap, const std::string& Path, const std::u16string& Mime,
	        const EncoderParameters* Params = nullptr)
	{
		const CLSID Encoder = EncoderFor(Mime);
		return GdipSaveImageToFile(Bitmap, Wide(Path).c_str(), &Encoder, Params);
	}

	// Filled by GdiplusStartup and needed again by GdiplusShutdown.
	ULONG_PTR Token = 0;
};

// An encoder-parameter block with the one JPEG quality value.
struct QualityParameter
{
	explicit QualityParameter(ULONG InValue, ULONG Type = EncoderParameterValueTypeLong) : Value(InValue)
	{
		Block.Count = 1;
		// The block stores the address of Value, not the number. The object therefore has to
		// outlive the save that uses its Block, and a copy of it would still point at the
		// original's Value.
		Block.Parameter[0] = {EncoderQuality, 1, Type, &Value};
	}
	ULONG Value;
	EncoderParameters Block;
};

// A picture with alpha and few colours: opaque quarters, a half-transparent and a clear pixel.
TestPicture MakeQuarters()
{
	TestPicture Picture = MakeSolid(6, 4, 0xFFFF0000);
	for (int Y = 0; Y < 4; Y++)
		for (int X = 0; X < 6; X++)
			Picture.Pixels[size_t(Y * 6 + X)] =
			        Y < 2 ? (X < 3 ? 0xFFFF0000 : 0xFF00FF00) : (X < 3 ? 0xFF0000FF : 0xFFFFFFFF);
	// Index 7 is row 1, column 1, in the red quarter; index 22 is row 3, column 4, in the white
	// one.
	Picture.Pixels[7] = 0x80123456;
	Picture.Pixels[22] = 0x00000000;
	return Picture;
}

// Models formats that drop alpha but keep the colour: 0x80123456 becomes 0xFF123456, and the clear
// pixel becomes opaque black.
TestPicture Opaque(TestPicture Picture)
{
	for (uint32_t& Pixel : Picture.Pixels)
		Pixel |= 0xFF000000;
	return Picture;
}

// What a GIF of the picture holds: its opaque colours, and clear where alpha was 0.
TestPicture AsGif(TestPicture Picture)
{
	for (uint32_t& Pixel : Picture.Pixels)
		Pixel = (Pixel >> 24) == 0 ? 0 : Pixel | 0xFF000000;
	return Picture;
}
} // namespace

TEST_F(GdiPlusFileTest, DecodesFilesTheLibrariesWrote)
{
	const TestPicture Quarters = MakeQuarters();
	struct Case
	{
		const char* Name;
		// Writes the file through an image library and not through the GDI+ calls, so that
		// decoding is tested apart from encoding.
		std::function<bool(const std::string&)> Write;
		TestPicture Expected;
		int Tolerance;
	};
	// The lossless formats must match exactly. JPEG loses detail even at quality 95, so its
	// channels may differ by up to 8.
	const Case Cases[] = {
	        {"PNG with alpha", [&](const std::string& Path) { return WritePngFile(Path, Quarters, true); }, Quarters,
	                0},
	        {"PNG without alpha", [&](const std::string& Path) { return WritePngFile(Path, Quarters, false); },
	                Opaque(Quarters), 0},
	        {"GIF with a clear colour", [&](const std::string& Path) { return WriteGifFile(Path, Quarters); },
	                AsGif(Quarters), 0},
	        {"BMP of 24 bits", [&](const std::string& Path) { return WriteBmpFile(Path, Quarters, false); },
	                Opaque(Quarters), 0},
	        {"BMP of 32 bits", [&](const std::string& Path) { return WriteBmpFile(Path, Quarters, true); }, Quarters,
	                0},
	        {"JPEG", [&](const std::string& Path) { return WriteJpegFile(Path, MakeGradient(40, 24), 95); },
	                MakeGradient(40, 24), 8},
	};
	for (const Case& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// The name has no extension, so the decoder has to be chosen from the file's contents.
		// Each case overwrites the file of the one before.
		const std::string Path = PathOf("picture");
		ASSERT_TRUE(Case.Write(Path));
		TestPicture Decoded;
		ASSERT_EQ(Load(Path, Decoded), Ok);
		// Comparing the sizes first gives a clear failure, and keeps the pixel comparison from
		// running on pictures of different shapes.
		ASSERT_EQ(Decoded.Width, Case.Expected.Width);
		ASSERT_EQ(Decoded.Height, Case.Expected.Height);
		if (Case.Tolerance == 0)
			EXPECT_EQ(Decoded.Pixels, Case.Expected.Pixels);
		else
			EXPECT_LE(LargestChannelDifference(Decoded, Case.Expected), Case.Tolerance);
	}
}

TEST_F(GdiPlusFileTest, EachCodecWritesWhatItReadsBack)
{
	const TestPicture Quarters = MakeQuarters();
	const TestPicture Gradient = MakeGradient(40, 24);
	struct Case
	{
		std::u16string Mime;
		// A reference, so the pictures must outlive the table; Quarters and Gradient are declared
		// before it.
		const TestPicture& Saved;
		TestPicture Expected;
		int Tolerance;
	};
	// The GIF case expects Opaque and not AsGif: this encoder writes the clear pixel as opaque
	// black, although the decoder can read a clear colour. The lossless rows must survive saving
	// and loading bit for bit.
	const Case Cases[] = {
	        {u"image/png", Quarters, Quarters, 0},
	        {u"image/bmp", Quarters, Quarters, 0},
	        {u"image/gif", Quarters, Opaque(Quarters), 0},
	        {u"image/jpeg", Gradient, Gradient, 12},
	};
	for (const Case& Case : Cases)
	{
		// Narrows the UTF-16 characters one at a time, which works because MIME names are plain
		// ASCII.
		SCOPED_TRACE(std::string(Case.Mime.begin(), Case.Mime.end()));
		const BitmapPointer Bitmap = MakeBitmap(Case.Saved);
		const std::string Path = PathOf("saved");
		ASSERT_EQ(Save(Bitmap.get(), Path, Case.Mime), Ok);
		TestPicture Decoded;
		ASSERT_EQ(Load(Path, Decoded), Ok);
		if (Case.Tolerance == 0)
			EXPECT_EQ(Decoded.Pixels, Case.Expected.Pixels);
		else
			EXPECT_LE(LargestChannelDifference(Decoded, Case.Expected), Case.Tolerance);
	}
}

TEST_F(GdiPlusFileTest, GifOfManyColoursGetsANearPalette)
{
	const TestPicture Gradient = MakeGradient(64, 64);
	const BitmapPointer Bitmap = MakeBitmap(Gradient);
	ASSERT_EQ(Save(Bitmap.get(), PathOf("many.gif"), u"image/gif"), Ok);
	TestPicture Decoded;
	ASSERT_EQ(Load(PathOf("many.gif"), Decoded), Ok);
	// A GIF palette holds at most 256 colours, so a picture with more comes back approximated.
	// Each channel may be off by up to 40.
	EXPECT_LE(LargestChannelDifference(Decoded, Gradient), 40);
}

TEST_F(GdiPlusFileTest, JpegQualityReachesTheEncoder)
{
	const TestPicture Gradient = MakeGradient(96, 64);
	const BitmapPointer Bitmap = MakeBitmap(Gradient);
	std::vector<uintmax_t> Sizes;
	// File size is the evidence that the value arrives: if the encoder ignored it, the three files
	// would be equally large and the comparisons below would fail.
	for (ULONG Quality : {0u, 50u, 100u})
	{
		// Has to stay alive until Save returns, because the block points into it.
		const QualityParameter Parameter(Quality);
		const std::string Path = PathOf("q" + std::to_string(Quality) + ".jpg");
		ASSERT_EQ(Save(Bitmap.get(), Path, u"image/jpeg", &Parameter.Block), Ok) << Quality;
		Sizes.push_back(std::filesystem::file_size(Path));
	}
	EXPECT_LT(Sizes[0], Sizes[1]);
	EXPECT_LT(Sizes[1], Sizes[2]);
	TestPicture Best;
	ASSERT_EQ(Load(PathOf("q100.jpg"), Best), Ok);
	// Tighter than the 12 allowed for a save without parameters, so the top quality also has to
	// show in the pixels.
	EXPECT_LE(LargestChannelDifference(Best, Gradient), 4);
	ASSERT_EQ(Save(Bitmap.get(), PathOf("default.jpg"), u"image/jpeg"), Ok);
	const QualityParameter SeventyFive(75);
	ASSERT_EQ(Save(Bitmap.get(), PathOf("q75.jpg"), u"image/jpeg", &SeventyFive.Block), Ok);
	// The same picture at the same quality gives the same number of bytes, so equal sizes stand
	// for equal settings.
	EXPECT_EQ(std::filesystem::file_size(PathOf("default.jpg")), std::filesystem::file_size(PathOf("q75.jpg")))
	        << "without a quality the encoder takes 75";
}

TEST_F(GdiPlusFileTest, EncoderParametersItDoesNotTakeWriteNothing)
{
	const BitmapPointer Bitmap = MakeBitmap(MakeGradient(8, 8));
	const QualityParameter Above(101);
	const QualityParameter Negative(ULONG(-1));
	const QualityParameter Short(50, EncoderParameterValueTypeShort);
	// Copies the block and its pointer, so Other still refers to the value inside Above. Its GUID
	// is then replaced by one that is not the quality parameter.
	EncoderParameters Other = Above.Block;
	Other.Parameter[0].Guid = ImageFormatJPEG;
	struct Case
	{
		const char* Name;
		std::u16string Mime;
		const EncoderParameters* Params;
	};
	const Case Cases[] = {
	        {"quality 101", u"image/jpeg", &Above.Block},
	        {"quality -1, which is 2^32 - 1", u"image/jpeg", &Negative.Block},
	        {"quality as a Short", u"image/jpeg", &Short.Block},
	        {"a parameter the encoder does not know", u"image/jpeg", &Other},
	        {"a quality for PNG", u"image/png", &Above.Block},
	};
	for (const Case& Case : Cases)
	{
		EXPECT_EQ(Save(Bitmap.get(), PathOf("refused"), Case.Mime, Case.Params), InvalidParameter) << Case.Name;
		// A refusal must leave no file behind, not even an empty one. The shared name works
		// because none of the cases creates it.
		EXPECT_FALSE(std::filesystem::exists(PathOf("refused"))) << Case.Name;
	}
	// A class id that belongs to no encoder is refused in the same way as a bad parameter.
	const CLSID Unknown = {0x12345678, 0, 0, {0}};
	EXPECT_EQ(GdipSaveImageToFile(Bitmap.get(), Wide(PathOf("refused")).c_str(), &Unknown, nullptr), InvalidParameter);
}

TEST_F(GdiPlusFileTest, FilesThatDoNotServeGetTheirStatus)
{
	std::ofstream(PathOf("text.txt")) << "no picture here";
	std::ofstream(PathOf("empty"));
	ASSERT_TRUE(WritePngFile(PathOf("whole.png"), MakeGradient(32, 32), false));
	std::filesystem::copy_file(PathOf("whole.png"), PathOf("cut.png"));
	// Half the file keeps the PNG signature, so the format is recognised and the failure comes
	// later, while decoding.
	std::filesystem::resize_file(PathOf("cut.png"), std::filesystem::file_size(PathOf("whole.png")) / 2);
	std::ofstream(PathOf("header.jpg"), std::ios::binary) << std::string("\xFF\xD8\xFF\xE0", 4);
	// The explicit length keeps the zero bytes: 6 for the signature, 7 for a screen descriptor
	// whose width and height are 0, and 1 for the closing semicolon.
	std::ofstream(PathOf("screen.gif"), std::ios::binary) << std::string("GIF89a\x00\x00\x00\x00\x00\x00\x00;", 14);
	std::ofstream(PathOf("header.bmp"), std::ios::binary) << "BM";
	struct Case
	{
		const char* Name;
		std::string Path;
		Status Expected;
	};
	// The statuses separate the stages. A path that leads nowhere is FileNotFound, a folder is
	// Win32Error, contents with no known signature are UnknownImageFormat, and a known signature
	// with unusable data behind it is GenericError.
	const Case Cases[] = {
	        {"missing file", PathOf("missing.png"), FileNotFound},
	        {"missing folder", PathOf("missing/picture.png"), FileNotFound},
	        {"a folder", Folder, Win32Error},
	        {"text", PathOf("text.txt"), UnknownImageFormat},
	        {"empty", PathOf("empty"), UnknownImageFormat},
	        {"PNG cut in half", PathOf("cut.png"), GenericError},
	        {"JPEG header alone", PathOf("header.jpg"), GenericError},
	        {"GIF screen of no size", PathOf("screen.gif"), GenericError},
	        {"BMP signature alone", PathOf("header.bmp"), GenericError},
	};
	for (const Case& Case : Cases)
	{
		TestPicture Decoded;
		EXPECT_EQ(Load(Case.Path, Decoded), Case.Expected) << Case.Name;
	}
	GpBitmap* Bitmap = nullptr;
	EXPECT_EQ(GdipCreateBitmapFromFile(nullptr, &Bitmap), InvalidParameter);
}

TEST_F(GdiPlusFileTest, FilesThatCannotBeWrittenGetTheirStatus)
{
	const BitmapPointer Bitmap = MakeBitmap(MakeGradient(4, 4));
	EXPECT_EQ(Save(Bitmap.get(), PathOf("missing/saved.png"), u"image/png"), Win32Error);
	std::filesystem::create_directory(PathOf("folder"));
	// A folder already standing at the target path gives AccessDenied, whereas a missing parent
	// folder gives Win32Error.
	EXPECT_EQ(Save(Bitmap.get(), PathOf("folder"), u"image/png"), AccessDenied);
	// A file another handle holds without sharing writes.
	const HANDLE Held = CreateFileW(Wide(PathOf("held.png")).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
	        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
	ASSERT_NE(Held, INVALID_HANDLE_VALUE);
	// The handle merely reads, but its share mode admits other readers and no writers, so the save
	// cannot open the file.
	EXPECT_EQ(Save(Bitmap.get(), PathOf("held.png"), u"image/png"), Win32Error);
	CloseHandle(Held);
	EXPECT_EQ(Save(Bitmap.get(), PathOf("held.png"), u"image/png"), Ok) << "and once it is let go";
}

TEST_F(GdiPlusFileTest, SavingReplacesAFileAndReadsBothSlashes)
{
	// Far larger than the new picture, so a save that wrote over the start without cutting the
	// file would leave it at 100000 bytes and fail the size check.
	std::ofstream(PathOf("old.png")) << std::string(100000, 'x');
	const BitmapPointer Bitmap = MakeBitmap(MakeSolid(2, 2, 0xFF102030));
	std::string Backslashed = PathOf("old.png");
	// Turns just the last separator round, giving a path with both kinds. If the backslash were
	// taken as part of a file name, the save would create another file and old.png would keep its
	// size.
	Backslashed[Backslashed.rfind('/')] = '\\';
	ASSERT_EQ(Save(Bitmap.get(), Backslashed, u"image/png"), Ok);
	EXPECT_LT(std::filesystem::file_size(PathOf("old.png")), 1000u);
	TestPicture Decoded;
	ASSERT_EQ(Load(Backslashed, Decoded), Ok);
	EXPECT_EQ(Decoded.Pixels, MakeSolid(2, 2, 0xFF102030).Pixels);
}
