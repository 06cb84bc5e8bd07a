// The GDI+ stand-in's start-up, its codec lists, its bitmaps and their locks.
#include "GdiPlusTestSupport.h"
#include "GdiplusStandIn.h"

#include <set>
#include <string>

namespace
{
// A null MimeType gives an empty string, because building a u16string from a null pointer is
// undefined. A codec without a type then shows up as a mismatch in the comparison instead of a
// crash.
std::u16string MimeOf(const ImageCodecInfo& Info)
{
	return Info.MimeType ? std::u16string(Info.MimeType) : std::u16string();
}

// The list block as GDI+ hands it out, either list.
std::vector<uint8_t> ReadList(bool bEncoders, UINT& Count)
{
	// Size is the byte size of the whole block. It covers more than Count structures, because the
	// strings and signature patterns that the structures point to lie in the same block.
	UINT Size = 0;
	EXPECT_EQ(bEncoders ? GdipGetImageEncodersSize(&Count, &Size) : GdipGetImageDecodersSize(&Count, &Size), Ok);
	std::vector<uint8_t> Block(Size);
	ImageCodecInfo* List = (ImageCodecInfo*)Block.data();
	EXPECT_EQ(bEncoders ? GdipGetImageEncoders(Count, Size, List) : GdipGetImageDecoders(Count, Size, List), Ok);
	// The vector is moved or built in place on return, so its buffer keeps its address and the
	// pointers stored inside the block still hold. A copy of the vector would carry pointers into
	// the old buffer.
	return Block;
}
} // namespace

TEST(GdiPlusStartup, EachStartHasItsOwnTokenUntilItIsShutDown)
{
	// Counts are taken relative to this number, so a session that is already open when the test
	// begins does not upset it.
	const UINT Before = GdiplusStandInOpenSessions();
	GdiplusStartupInput Input;
	ULONG_PTR First = 0, Second = 0;
	ASSERT_EQ(GdiplusStartup(&First, &Input, nullptr), Ok);
	ASSERT_EQ(GdiplusStartup(&Second, &Input, nullptr), Ok);
	EXPECT_NE(First, 0u);
	EXPECT_NE(First, Second);
	EXPECT_EQ(GdiplusStandInOpenSessions(), Before + 2);
	GdiplusShutdown(First);
	// The second shutdown of the same token must change nothing: the count goes from Before + 2 to
	// Before + 1 and stays there, and the Second session is still open.
	GdiplusShutdown(First);
	EXPECT_EQ(GdiplusStandInOpenSessions(), Before + 1) << "a token shut down twice ends one start";
	GdiplusShutdown(Second);
	EXPECT_EQ(GdiplusStandInOpenSessions(), Before);
}

TEST(GdiPlusStartup, RefusesWhatItCannotStart)
{
	GdiplusStartupInput Plain;
	GdiplusStartupInput Version2;
	Version2.GdiplusVersion = 2;
	// The second argument suppresses the background thread. The caller then needs the hooks from
	// an output block, and the loop below passes a null one, so the start has to be refused.
	GdiplusStartupInput NoThread(nullptr, TRUE);
	struct Case
	{
		const char* Name;
		bool bToken;
		const GdiplusStartupInput* Input;
		Status Expected;
	};
	const Case Cases[] = {
	        {"no token", false, &Plain, InvalidParameter},
	        {"no input", true, nullptr, InvalidParameter},
	        {"version 2", true, &Version2, UnsupportedGdiplusVersion},
	        {"no background thread and no output block", true, &NoThread, InvalidParameter},
	};
	const UINT Before = GdiplusStandInOpenSessions();
	for (const Case& Case : Cases)
	{
		ULONG_PTR Token = 0;
		EXPECT_EQ(GdiplusStartup(Case.bToken ? &Token : nullptr, Case.Input, nullptr), Case.Expected) << Case.Name;
	}
	// None of the four refusals may leave a session counted, since the caller has no token with
	// which to end it.
	EXPECT_EQ(GdiplusStandInOpenSessions(), Before);
}

TEST(GdiPlusStartup, HandsOverHooksWhenTheCallerRunsTheBackgroundWork)
{
	// The same input is refused above without an output block; here Output is passed, so the start
	// succeeds and fills in both hooks.
	GdiplusStartupInput Input(nullptr, TRUE);
	GdiplusStartupOutput Output = {nullptr, nullptr};
	ULONG_PTR Token = 0;
	ASSERT_EQ(GdiplusStartup(&Token, &Input, &Output), Ok);
	ASSERT_NE(Output.NotificationHook, nullptr);
	ASSERT_NE(Output.NotificationUnhook, nullptr);
	// The unhook call takes the value left in this variable by the hook call, so the hook runs
	// first, and both run while the session is open.
	ULONG_PTR HookToken = 1;
	EXPECT_EQ(Output.NotificationHook(&HookToken), Ok);
	Output.NotificationUnhook(HookToken);
	GdiplusShutdown(Token);
}

TEST(GdiPlusStartup, TestsCanMakeItFail)
{
	const UINT Before = GdiplusStandInOpenSessions();
	GdiplusStartupInput Input;
	ULONG_PTR Token = 0;
	GdiplusStandInSetStartupFailure(GenericError);
	// EXPECT and not ASSERT: an ASSERT that failed would leave the test here, before the forced
	// failure is set back to Ok, and later starts in this process could meet it.
	EXPECT_EQ(GdiplusStartup(&Token, &Input, nullptr), GenericError);
	EXPECT_EQ(GdiplusStandInOpenSessions(), Before);
	GdiplusStandInSetStartupFailure(Ok);
	ASSERT_EQ(GdiplusStartup(&Token, &Input, nullptr), Ok);
	GdiplusShutdown(Token);
}

TEST_F(GdiPlusTest, BothCodecListsHoldTheFourCodecsInOneBlock)
{
	for (bool bEncoders : {true, false})
	{
		SCOPED_TRACE(bEncoders ? "encoders" : "decoders");
		UINT Count = 0;
		// Block owns the memory behind List, Info and every string they point to, so it has to
		// outlive all the checks in this pass.
		const std::vector<uint8_t> Block = ReadList(bEncoders, Count);
		ASSERT_EQ(Count, 4u);
		const ImageCodecInfo* List = (const ImageCodecInfo*)Block.data();
		// Tests the half-open range from the first byte of the block to one past its last. A null
		// pointer lies outside it, so a field that was never filled in fails too.
		auto Inside = [&Block](const void* Pointer)
		{
			return (const uint8_t*)Pointer >= Block.data() && (const uint8_t*)Pointer < Block.data() + Block.size();
		};
		// A set drops duplicates and order. With Count fixed at 4, equality with four different
		// names means that each codec is listed exactly once.
		std::set<std::u16string> Mimes;
		for (UINT Index = 0; Index < Count; Index++)
		{
			const ImageCodecInfo& Info = List[Index];
			Mimes.insert(MimeOf(Info));
			EXPECT_TRUE(Inside(Info.MimeType) && Inside(Info.CodecName) && Inside(Info.FilenameExtension) &&
			            Inside(Info.FormatDescription) && Inside(Info.SigPattern) && Inside(Info.SigMask));
			EXPECT_EQ(Info.DllName, nullptr);
			// Flags is a bit mask that can hold other bits as well, so only the bit for the list
			// being read is tested.
			EXPECT_TRUE(Info.Flags & (bEncoders ? ImageCodecFlagsEncoder : ImageCodecFlagsDecoder));
			EXPECT_GE(Info.SigCount, 1u);
		}
		EXPECT_EQ(Mimes, (std::set<std::u16string>{u"image/bmp", u"image/gif", u"image/jpeg", u"image/png"}));
		// The position is part of what is tested: JPEG has to be second. The ASSERT on its type
		// stops the test before another codec's signature is compared with JPEG's.
		const ImageCodecInfo& Jpeg = List[1];
		ASSERT_EQ(MimeOf(Jpeg), u"image/jpeg");
		EXPECT_EQ(Jpeg.FormatID, ImageFormatJPEG);
		// Only the first pattern is compared, SigSize bytes from the start of SigPattern, so
		// SigSize itself must be 2 for the vectors to be equal.
		EXPECT_EQ(std::vector<uint8_t>(Jpeg.SigPattern, Jpeg.SigPattern + Jpeg.SigSize),
		        (std::vector<uint8_t>{0xFF, 0xD8}));
	}
}

TEST_F(GdiPlusTest, CodecListWantsTheCountAndSizeItGave)
{
	UINT Count = 0, Size = 0;
	ASSERT_EQ(GdipGetImageEncodersSize(&Count, &Size), Ok);
	std::vector<uint8_t> Block(Size + 64);
	ImageCodecInfo* List = (ImageCodecInfo*)Block.data();
	// Both numbers must be the ones the size call gave. Each call lowers one of them and keeps the
	// other right, so each check is seen by itself. A wrong number gives GenericError, while a
	// null pointer gives InvalidParameter.
	EXPECT_EQ(GdipGetImageEncoders(Count - 1, Size, List), GenericError);
	EXPECT_EQ(GdipGetImageEncoders(Count, Size - 1, List), GenericError);
	EXPECT_EQ(GdipGetImageEncoders(Count, Size, nullptr), InvalidParameter);
	EXPECT_EQ(GdipGetImageDecodersSize(nullptr, &Size), InvalidParameter);
}

TEST_F(GdiPlusTest, DibRowsReadTheSameTopDownAndBottomUp)
{
	// Three by two, 32 bits: the fourth byte is not looked at, so every pixel reads opaque.
	const uint32_t Top[] = {0x00112233, 0x7F445566, 0xFF778899};
	const uint32_t Bottom[] = {0x00AABBCC, 0x00DDEEFF, 0x00010203};
	// The same picture is laid out twice: TopDown will hold Top and then Bottom, BottomUp will
	// hold Bottom and then Top. Both vectors must outlive the bitmaps, which lie directly over
	// their memory; being declared earlier, they are destroyed later.
	std::vector<uint32_t> TopDown(Top, Top + 3), BottomUp(Bottom, Bottom + 3);
	TopDown.insert(TopDown.end(), Bottom, Bottom + 3);
	BottomUp.insert(BottomUp.end(), Top, Top + 3);
	BITMAPINFO Info = {};
	// Size 40, width 3, height -2, one plane, 32 bits. A negative height means that the first row
	// in memory is the top row of the picture.
	Info.bmiHeader = {40, 3, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
	GpBitmap* FromTopDown = nullptr;
	ASSERT_EQ(GdipCreateBitmapFromGdiDib(&Info, TopDown.data(), &FromTopDown), Ok);
	BitmapPointer TopDownBitmap(FromTopDown);
	// Only the sign of the height changes. With a positive height the first row in memory is the
	// bottom one, which is how BottomUp is laid out.
	Info.bmiHeader.biHeight = 2;
	GpBitmap* FromBottomUp = nullptr;
	ASSERT_EQ(GdipCreateBitmapFromGdiDib(&Info, BottomUp.data(), &FromBottomUp), Ok);
	BitmapPointer BottomUpBitmap(FromBottomUp);

	PixelFormat Format = 0;
	EXPECT_EQ(GdipGetImagePixelFormat(FromTopDown, &Format), Ok);
	EXPECT_EQ(Format, PixelFormat32bppRGB);
	// The fourth byte is replaced by FF whatever it held: 0x00112233 reads as 0xFF112233 and
	// 0x7F445566 as 0xFF445566.
	const std::vector<uint32_t> Expected = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC, 0xFFDDEEFF, 0xFF010203};
	EXPECT_EQ(ReadPicture(FromTopDown).Pixels, Expected);
	EXPECT_EQ(ReadPicture(FromBottomUp).Pixels, Expected);

	// Locked in their own format, the rows are the DIB's, in the direction they lie.
	for (auto [Bitmap, Stride, Rows] :
	        {std::tuple{FromTopDown, 12, TopDown.data()}, std::tuple{FromBottomUp, -12, BottomUp.data() + 3}})
	{
		BitmapData Data;
		ASSERT_EQ(GdipBitmapLockBits(Bitmap, nullptr, ImageLockModeRead, PixelFormat32bppRGB, &Data), Ok);
		EXPECT_EQ(Data.Stride, Stride);
		// Scan0 is the top row of the picture, and adding Stride leads to the next row down. Three
		// pixels of four bytes make 12. In the bottom-up block the top row starts at element 3,
		// and a stride of -12 steps back from there to the bottom row at element 0.
		EXPECT_EQ(Data.Scan0, Rows);
		EXPECT_EQ(GdipBitmapUnlockBits(Bitmap, &Data), Ok);
	}
}

TEST_F(GdiPlusTest, TwentyFourBitDibRowsArePaddedToWholeWords)
{
	// Two by two: six bytes of pixels, then two of padding, in each row; bottom-up.
	const uint8_t Rows[] = {
	        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xEE, 0xEE, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0xEE, 0xEE};
	BITMAPINFO Info = {};
	Info.bmiHeader = {40, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
	GpBitmap* Bitmap = nullptr;
	ASSERT_EQ(GdipCreateBitmapFromGdiDib(&Info, (void*)Rows, &Bitmap), Ok);
	BitmapPointer Owner(Bitmap);
	PixelFormat Format = 0;
	EXPECT_EQ(GdipGetImagePixelFormat(Bitmap, &Format), Ok);
	EXPECT_EQ(Format, PixelFormat24bppRGB);
	// The second row in memory is the top one, and bytes lie blue, green, red, so 11 12 13 reads
	// as 0xFF131211. If rows were taken as 6 bytes apart instead of 8, the second would start in
	// the padding and its first pixel would read 0xFF11EEEE.
	EXPECT_EQ(ReadPicture(Bitmap).Pixels, (std::vector<uint32_t>{0xFF131211, 0xFF161514, 0xFF030201, 0xFF060504}));
}

TEST_F(GdiPlusTest, DibsItCannotTakeAreRefused)
{
	// Sixteen bytes, enough for two by two pixels of 32 bits and no more. The two oversized cases
	// must therefore be refused from the header alone, before a pixel is read.
	uint32_t Pixels[4] = {};
	struct Case
	{
		const char* Name;
		BITMAPINFOHEADER Header;
		Status Expected;
	};
	// Each case departs from a header that would be accepted. A malformed header gives
	// InvalidParameter, a well-formed kind that is not handled gives NotImplemented, and a size
	// over the limit gives OutOfMemory. 8193 by 8192 is 67,117,056 pixels, just over 2^26 =
	// 67,108,864, while its width stays below the refused 32768.
	const Case Cases[] = {
	        {"short header", {39, 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, InvalidParameter},
	        {"two planes", {40, 2, 2, 2, 32, BI_RGB, 0, 0, 0, 0, 0}, InvalidParameter},
	        {"no width", {40, 0, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, InvalidParameter},
	        {"negative width", {40, -2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, InvalidParameter},
	        {"no height", {40, 2, 0, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, InvalidParameter},
	        {"16 bits", {40, 2, 2, 1, 16, BI_RGB, 0, 0, 0, 0, 0}, NotImplemented},
	        {"bit fields", {40, 2, 2, 1, 32, BI_BITFIELDS, 0, 0, 0, 0, 0}, NotImplemented},
	        {"wider than pixman addresses", {40, 32768, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, OutOfMemory},
	        {"more than 2^26 pixels", {40, 8193, -8192, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, OutOfMemory},
	};
	for (const Case& Case : Cases)
	{
		BITMAPINFO Info = {};
		Info.bmiHeader = Case.Header;
		GpBitmap* Bitmap = nullptr;
		EXPECT_EQ(GdipCreateBitmapFromGdiDib(&Info, Pixels, &Bitmap), Case.Expected) << Case.Name;
		EXPECT_EQ(Bitmap, nullptr) << Case.Name;
	}
	// This header is one that would be accepted, so the null argument is the only cause of the two
	// refusals below.
	BITMAPINFO Info = {};
	Info.bmiHeader = {40, 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
	GpBitmap* Bitmap = nullptr;
	EXPECT_EQ(GdipCreateBitmapFromGdiDib(nullptr, Pixels, &Bitmap), InvalidParameter);
	EXPECT_EQ(GdipCreateBitmapFromGdiDib(&Info, nullptr, &Bitmap), InvalidParameter);
}

TEST_F(GdiPlusTest, Scan0BitmapsOwnZeroedRowsOrLieOverTheCallers)
{
	GpBitmap* Owned = nullptr;
	// With no memory passed in, the bitmap allocates its own rows, and the stride of 0 leaves
	// their spacing to it.
	ASSERT_EQ(GdipCreateBitmapFromScan0(3, 2, 0, PixelFormat32bppARGB, nullptr, &Owned), Ok);
	BitmapPointer OwnedOwner(Owned);
	UINT Width = 0, Height = 0;
	EXPECT_EQ(GdipGetImageWidth(Owned, &Width), Ok);
	EXPECT_EQ(GdipGetImageHeight(Owned, &Height), Ok);
	EXPECT_EQ(Width, 3u);
	EXPECT_EQ(Height, 2u);
	EXPECT_EQ(ReadPicture(Owned).Pixels, std::vector<uint32_t>(6, 0u)) << "a new ARGB bitmap is transparent black";

	// Rows two words apart, running upwards from the last one in memory.
	uint32_t Memory[] = {0x80000003, 0xDEAD, 0x80000004, 0xDEAD, 0x80000001, 0xDEAD};
	GpBitmap* Over = nullptr;
	ASSERT_EQ(GdipCreateBitmapFromScan0(1, 3, -8, PixelFormat32bppARGB, (BYTE*)(Memory + 4), &Over), Ok);
	BitmapPointer OverOwner(Over);
	// Row 0 is at Memory + 4, and -8 bytes is two words back, so the rows are elements 4, 2 and 0.
	// The 0xDEAD words between them belong to no row and must not appear in the result.
	EXPECT_EQ(ReadPicture(Over).Pixels, (std::vector<uint32_t>{0x80000001, 0x80000004, 0x80000003}));
}

TEST_F(GdiPlusTest, Scan0BitmapsItCannotMakeAreRefused)
{
	uint32_t Memory[8] = {};
	struct Case
	{
		const char* Name;
		INT Width, Height, Stride;
		PixelFormat Format;
		bool bCallerMemory;
		Status Expected;
	};
	// The two stride cases fail for different reasons. A row of one ARGB pixel needs 4 bytes, so 6
	// is long enough but no multiple of 4; a row of two needs 8, so 4 is a multiple but too short.
	const Case Cases[] = {
	        {"no width", 0, 2, 8, PixelFormat32bppARGB, false, InvalidParameter},
	        {"negative height", 2, -1, 8, PixelFormat32bppARGB, false, InvalidParameter},
	        {"indexed format", 2, 2, 8, PixelFormat32bppARGB | PixelFormatIndexed, false, NotImplemented},
	        {"no format", 2, 2, 8, PixelFormatUndefined, true, NotImplemented},
	        {"stride not whole words", 1, 2, 6, PixelFormat32bppARGB, true, InvalidParameter},
	        {"stride shorter than a row", 2, 2, 4, PixelFormat32bppARGB, true, InvalidParameter},
	        {"more than 2^26 pixels", 8192, 8193, 0, PixelFormat32bppRGB, false, OutOfMemory},
	};
	for (const Case& Case : Cases)
	{
		GpBitmap* Bitmap = nullptr;
		EXPECT_EQ(GdipCreateBitmapFromScan0(Case.Width, Case.Height, Case.Stride, Case.Format,
		                  Case.bCallerMemory ? (BYTE*)Memory : nullptr, &Bitmap),
		        Case.Expected)
		        << Case.Name;
		EXPECT_EQ(Bitmap, nullptr) << Case.Name;
	}
}

TEST_F(GdiPlusTest, LocksConvertBetweenTheFourFormats)
{
	struct Case
	{
		const char* Name;
		PixelFormat Stored;
		std::vector<uint8_t> StoredBytes; // one pixel, as it lies in memory
		PixelFormat Locked;
		// Its length sets how many bytes are compared. The case that locks as 32-bit RGB lists
		// three, so the fourth byte of that pixel is left open.
		std::vector<uint8_t> LockedBytes;
	};
	// Premultiplying with alpha 0x80 gives 255 * 128 / 255 = 128 (0x80) and 128 * 128 / 255 =
	// 64.25, so 0x40. Going back, 64 * 255 / 128 = 127.5 must round up to 0x80; cutting it off
	// would give 0x7F and fail the case.
	const Case Cases[] = {
	        {"RGB reads opaque", PixelFormat32bppRGB, {0x30, 0x20, 0x10, 0x00}, PixelFormat32bppARGB,
	                {0x30, 0x20, 0x10, 0xFF}},
	        {"24 bits read opaque", PixelFormat24bppRGB, {0x30, 0x20, 0x10, 0x00}, PixelFormat32bppARGB,
	                {0x30, 0x20, 0x10, 0xFF}},
	        {"ARGB to 24 bits drops alpha", PixelFormat32bppARGB, {0x30, 0x20, 0x10, 0x80}, PixelFormat24bppRGB,
	                {0x30, 0x20, 0x10}},
	        {"straight to premultiplied", PixelFormat32bppARGB, {0xFF, 0x80, 0x00, 0x80}, PixelFormat32bppPARGB,
	                {0x80, 0x40, 0x00, 0x80}},
	        {"premultiplied to straight", PixelFormat32bppPARGB, {0x80, 0x40, 0x00, 0x80}, PixelFormat32bppARGB,
	                {0xFF, 0x80, 0x00, 0x80}},
	        {"premultiplied to opaque is over black", PixelFormat32bppPARGB, {0x80, 0x40, 0x00, 0x80},
	                PixelFormat32bppRGB, {0x80, 0x40, 0x00}},
	        {"transparent premultiplied reads black", PixelFormat32bppPARGB, {0x00, 0x00, 0x00, 0x00},
	                PixelFormat32bppARGB, {0x00, 0x00, 0x00, 0x00}},
	};
	for (const Case& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Four bytes hold the one pixel in each stored format: a 24-bit row of one pixel uses
		// three, padded to a whole word, which is why the stride is 4 throughout.
		uint8_t Memory[4];
		std::copy(Case.StoredBytes.begin(), Case.StoredBytes.end(), Memory);
		GpBitmap* Bitmap = nullptr;
		ASSERT_EQ(GdipCreateBitmapFromScan0(1, 1, 4, Case.Stored, Memory, &Bitmap), Ok);
		BitmapPointer Owner(Bitmap);
		BitmapData Data;
		ASSERT_EQ(GdipBitmapLockBits(Bitmap, nullptr, ImageLockModeRead, Case.Locked, &Data), Ok);
		EXPECT_EQ(Data.PixelFormat, Case.Locked);
		// The bytes are copied out and compared while the lock is held, since Scan0 may point to a
		// converted copy that belongs to the lock.
		const uint8_t* Got = (const uint8_t*)Data.Scan0;
		EXPECT_EQ(std::vector<uint8_t>(Got, Got + Case.LockedBytes.size()), Case.LockedBytes);
		EXPECT_EQ(GdipBitmapUnlockBits(Bitmap, &Data), Ok);
	}
}

TEST_F(GdiPlusTest, OnlyWriteLocksChangeTheBitmap)
{
	uint32_t Memory[4] = {0x00000001, 0x00000002, 0x00000003, 0x00000004};
	GpBitmap* Bitmap = nullptr;
	ASSERT_EQ(GdipCreateBitmapFromScan0(2, 2, 8, PixelFormat32bppRGB, (BYTE*)Memory, &Bitmap), Ok);
	BitmapPointer Owner(Bitmap);
	// X, Y, width and height: the single pixel at (1, 1), which is Memory[1 * 2 + 1], the last
	// element.
	const Rect BottomRight = {1, 1, 1, 1};
	BitmapData Data;
	// The rows are the caller's and are stored as RGB, so an ARGB lock works on a converted copy.
	// That is what lets the write below be dropped at unlock.
	ASSERT_EQ(GdipBitmapLockBits(Bitmap, &BottomRight, ImageLockModeRead, PixelFormat32bppARGB, &Data), Ok);
	EXPECT_EQ(*(uint32_t*)Data.Scan0, 0xFF000004u);
	*(uint32_t*)Data.Scan0 = 0xFF00AA00;
	ASSERT_EQ(GdipBitmapUnlockBits(Bitmap, &Data), Ok);
	EXPECT_EQ(Memory[3], 0x00000004u) << "a read lock's copy is not written back";

	ASSERT_EQ(GdipBitmapLockBits(Bitmap, &BottomRight, ImageLockModeWrite, PixelFormat32bppARGB, &Data), Ok);
	*(uint32_t*)Data.Scan0 = 0x8000AA00;
	ASSERT_EQ(GdipBitmapUnlockBits(Bitmap, &Data), Ok);
	// The top byte of a 32-bit RGB pixel carries no meaning, so it is masked off and only the
	// colour is compared.
	EXPECT_EQ(Memory[3] & 0xFFFFFF, 0x00AA00u) << "a write lock's copy is, in the bitmap's format";
	// A pixel outside the locked area keeps its value when the copy is written back.
	EXPECT_EQ(Memory[0], 0x00000001u);

	ASSERT_EQ(GdipBitmapLockBits(Bitmap, &BottomRight, ImageLockModeRead, PixelFormat32bppRGB, &Data), Ok);
	EXPECT_EQ(Data.Scan0, (void*)(Memory + 3)) << "in its own format a lock gives the rows themselves";
	ASSERT_EQ(GdipBitmapUnlockBits(Bitmap, &Data), Ok);
}

TEST_F(GdiPlusTest, LocksItCannotTakeAreRefused)
{
	BitmapPointer Bitmap = MakeBitmap(MakeSolid(4, 3, 0xFF102030));
	struct Case
	{
		const char* Name;
		Rect Area;
		UINT Flags;
		PixelFormat Format;
		Status Expected;
	};
	// The two edge cases start inside the four by three bitmap and end outside it: 3 + 2 = 5 is
	// past the width of 4, and 2 + 2 = 4 is past the height of 3. Checking the origin alone would
	// let both through.
	const Case Cases[] = {
	        {"left of the bitmap", {-1, 0, 2, 2}, ImageLockModeRead, PixelFormat32bppARGB, InvalidParameter},
	        {"past the right edge", {3, 0, 2, 1}, ImageLockModeRead, PixelFormat32bppARGB, InvalidParameter},
	        {"past the bottom", {0, 2, 1, 2}, ImageLockModeRead, PixelFormat32bppARGB, InvalidParameter},
	        {"no area", {0, 0, 0, 1}, ImageLockModeRead, PixelFormat32bppARGB, InvalidParameter},
	        {"neither read nor write", {0, 0, 1, 1}, 0, PixelFormat32bppARGB, InvalidParameter},
	        {"caller's buffer", {0, 0, 1, 1}, ImageLockModeRead | ImageLockModeUserInputBuf, PixelFormat32bppARGB,
	                NotImplemented},
	        {"indexed format", {0, 0, 1, 1}, ImageLockModeRead, PixelFormat32bppARGB | PixelFormatIndexed,
	                NotImplemented},
	};
	BitmapData Data;
	for (const Case& Case : Cases)
		EXPECT_EQ(GdipBitmapLockBits(Bitmap.get(), &Case.Area, Case.Flags, Case.Format, &Data), Case.Expected)
		        << Case.Name;
	// A refused lock must not leave the bitmap locked, so after all the refusals there is nothing
	// to unlock.
	EXPECT_EQ(GdipBitmapUnlockBits(Bitmap.get(), &Data), WrongState);
	ASSERT_EQ(GdipBitmapLockBits(Bitmap.get(), nullptr, ImageLockModeRead, PixelFormat32bppARGB, &Data), Ok);
	// The second attempt gets its own BitmapData, so that Data still describes the lock that is
	// held and can be handed back to the unlock.
	BitmapData Second;
	EXPECT_EQ(GdipBitmapLockBits(Bitmap.get(), nullptr, ImageLockModeRead, PixelFormat32bppARGB, &Second), WrongState);
	EXPECT_EQ(GdipBitmapUnlockBits(Bitmap.get(), &Data), Ok);
}

TEST_F(GdiPlusTest, OwnRgbRowsServeArgbLocksWithoutACopyAndStayOpaque)
{
	GpBitmap* Bitmap = nullptr;
	ASSERT_EQ(GdipCreateBitmapFromScan0(2, 1, 0, PixelFormat32bppRGB, nullptr, &Bitmap), Ok);
	BitmapPointer Owner(Bitmap);
	EXPECT_EQ(ReadPicture(Bitmap).Pixels, (std::vector<uint32_t>{0xFF000000, 0xFF000000})) << "a new one is black";
	BitmapData Rgb, Argb;
	// This lock only learns where the rows lie. It is released before the ARGB lock because a
	// bitmap takes one lock at a time, and afterwards Rgb.Scan0 serves as an address to compare
	// with and is not read through.
	ASSERT_EQ(GdipBitmapLockBits(Bitmap, nullptr, ImageLockModeRead, PixelFormat32bppRGB, &Rgb), Ok);
	ASSERT_EQ(GdipBitmapUnlockBits(Bitmap, &Rgb), Ok);
	ASSERT_EQ(GdipBitmapLockBits(Bitmap, nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &Argb), Ok);
	EXPECT_EQ(Argb.Scan0, Rgb.Scan0);
	((uint32_t*)Argb.Scan0)[0] = 0x80102030;
	((uint32_t*)Argb.Scan0)[1] = 0x00405060;
	ASSERT_EQ(GdipBitmapUnlockBits(Bitmap, &Argb), Ok);
	// The writes went straight into the bitmap's rows with alpha 80 and 00, yet both pixels must
	// read back with FF.
	EXPECT_EQ(ReadPicture(Bitmap).Pixels, (std::vector<uint32_t>{0xFF102030, 0xFF405060}))
	        << "32-bit RGB keeps the colour and drops the alpha written into it";
	PixelFormat Format = 0;
	EXPECT_EQ(GdipGetImagePixelFormat(Bitmap, &Format), Ok);
	EXPECT_EQ(Format, PixelFormat32bppRGB);
}
