// Drawing with the GDI+ stand-in: images scaled into rectangles and filled rectangles, composited
// source-over into bitmaps of either kind of alpha.
#include "GdiPlusTestSupport.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
// Lets a unique_ptr release the graphics object. The pointer skips the deleter when it is null, so
// GdipDeleteGraphics is not called after a failed creation.
struct GraphicsDeleter
{
	void operator()(GpGraphics* Graphics) const { GdipDeleteGraphics(Graphics); }
};
typedef std::unique_ptr<GpGraphics, GraphicsDeleter> GraphicsPointer;

// The caller owns the result and must let it go before the bitmap it draws on. A failure is
// recorded but does not stop the test, and the pointer is then null.
GraphicsPointer GraphicsOf(GpBitmap* Bitmap)
{
	GpGraphics* Graphics = nullptr;
	EXPECT_EQ(GdipGetImageGraphicsContext(Bitmap, &Graphics), Ok);
	return GraphicsPointer(Graphics);
}

// Returns the status of the fill alone; creating and deleting the brush are checked here. The
// brush is deleted whatever the fill returned.
Status Fill(GpGraphics* Graphics, ARGB Color, INT X, INT Y, INT Width, INT Height)
{
	GpSolidFill* Brush = nullptr;
	EXPECT_EQ(GdipCreateSolidFill(Color, &Brush), Ok);
	const Status Result = GdipFillRectangleI(Graphics, Brush, X, Y, Width, Height);
	EXPECT_EQ(GdipDeleteBrush(Brush), Ok);
	return Result;
}

// The picture with the rectangle painted in Color.
TestPicture Painted(TestPicture Picture, int Left, int Top, int Width, int Height, uint32_t Color)
{
	// Nothing is clipped here, so the rectangle must already lie inside the picture. Callers pass
	// the visible part: a 10 by 10 rectangle at (5, 4) in an 8 by 6 picture is painted as 3 by 2.
	// Picture is a copy, so the caller's base picture can serve for several cases.
	for (int Y = Top; Y < Top + Height; Y++)
		for (int X = Left; X < Left + Width; X++)
			Picture.Pixels[size_t(Y) * size_t(Picture.Width) + size_t(X)] = Color;
	return Picture;
}

// A rectangle to draw into and the picture it leaves.
struct RectangleCase
{
	const char* Name;
	INT X, Y, Width, Height;
	TestPicture Expected;
};

// Draws each case's rectangle with Draw into a new Width by Height RGB bitmap and
// checks the picture it leaves.
void ExpectRectangles(INT Width, INT Height, const std::vector<RectangleCase>& Cases,
        const std::function<Status(GpGraphics*, const RectangleCase&)>& Draw)
{
	for (const RectangleCase& Case : Cases)
	{
		GpBitmap* Target = nullptr;
		// With no pixel data passed in, the bitmap brings its own memory. The expected pictures
		// count on it starting out black, and on RGB pixels reading back with alpha 0xFF. A failed
		// assertion leaves this helper but not the test that called it.
		ASSERT_EQ(GdipCreateBitmapFromScan0(Width, Height, 0, PixelFormat32bppRGB, nullptr, &Target), Ok);
		BitmapPointer Owner(Target);
		{
			// The inner block deletes the graphics object before the pixels are read, and before
			// Owner disposes of the bitmap.
			GraphicsPointer Graphics = GraphicsOf(Target);
			EXPECT_EQ(Draw(Graphics.get(), Case), Ok) << Case.Name;
		}
		EXPECT_EQ(ReadPicture(Target).Pixels, Case.Expected.Pixels) << Case.Name;
	}
}
} // namespace

TEST_F(GdiPlusTest, ImagesAreScaledIntoTheirRectangleAndClipped)
{
	const uint32_t Black = 0xFF000000, Colour = 0xFF3366CC;
	const TestPicture Empty = MakeSolid(8, 6, Black);
	// A rectangle from (-3, -2) sized 5 by 4 ends before column 2 and row 2, so a 2 by 2 corner is
	// visible. Negative sizes extend left and up: 6 - 4 = 2 and 4 - 3 = 1 give the same cells as
	// "inside". The first column past the edge is 8, so a rectangle starting there leaves nothing.
	const std::vector<RectangleCase> Cases = {
	        {"inside", 2, 1, 4, 3, Painted(Empty, 2, 1, 4, 3, Colour)},
	        {"past the right and bottom edges", 5, 4, 10, 10, Painted(Empty, 5, 4, 3, 2, Colour)},
	        {"from left of and above the bitmap", -3, -2, 5, 4, Painted(Empty, 0, 0, 2, 2, Colour)},
	        {"mirrored into the same cells", 6, 4, -4, -3, Painted(Empty, 2, 1, 4, 3, Colour)},
	        {"wholly outside", 8, 0, 4, 4, Empty},
	        {"no width", 2, 1, 0, 3, Empty},
	};
	// One solid colour keeps scaling out of the result, so these cases test purely which cells are
	// covered.
	const BitmapPointer Source = MakeBitmap(MakeSolid(3, 3, Colour));
	ExpectRectangles(8, 6, Cases,
	        [&](GpGraphics* Graphics, const RectangleCase& Case)
	        { return GdipDrawImageRectI(Graphics, Source.get(), Case.X, Case.Y, Case.Width, Case.Height); });
}

TEST_F(GdiPlusTest, HalvingAveragesEachSquareOfFourAndMirroringSwapsSides)
{
	// Columns of 0x00, 0x40, 0x80, 0xC0 in red and rows of 0x00 and 0x20 in green.
	TestPicture Stripes;
	Stripes.Width = 4;
	Stripes.Height = 2;
	for (uint32_t Green : {0x00u, 0x20u})
		for (uint32_t Red : {0x00u, 0x40u, 0x80u, 0xC0u})
			Stripes.Pixels.push_back(0xFF000000 | Red << 16 | Green << 8);
	const BitmapPointer Source = MakeBitmap(Stripes);
	GpBitmap* Target = nullptr;
	ASSERT_EQ(GdipCreateBitmapFromScan0(2, 1, 0, PixelFormat32bppARGB, nullptr, &Target), Ok);
	BitmapPointer Owner(Target);
	GraphicsPointer Graphics = GraphicsOf(Target);
	ASSERT_EQ(GdipDrawImageRectI(Graphics.get(), Source.get(), 0, 0, 2, 1), Ok);
	// Each target pixel is the mean of a 2 by 2 square. Red gives (0x00 + 0x40) / 2 = 0x20 and
	// (0x80 + 0xC0) / 2 = 0xA0; green gives (0x00 + 0x20) / 2 = 0x10 in both.
	EXPECT_EQ(ReadPicture(Target).Pixels, (std::vector<uint32_t>{0xFF201000, 0xFFA01000}));
	// Starting at column 2 with width -2 covers the same two columns with the sides swapped. The
	// source is opaque, so nothing of the first drawing shows through.
	ASSERT_EQ(GdipDrawImageRectI(Graphics.get(), Source.get(), 2, 0, -2, 1), Ok);
	EXPECT_EQ(ReadPicture(Target).Pixels, (std::vector<uint32_t>{0xFFA01000, 0xFF201000}));
}

TEST_F(GdiPlusTest, DrawingAndFillingCompositeSourceOver)
{
	struct Case
	{
		const char* Name;
		PixelFormat Target;
		uint32_t Start; // every target pixel before the call, as ARGB
		uint32_t Paint; // the source image's pixels or the brush's colour
		uint32_t Expected;
	};
	// In the last case alpha is 128 + 128 * 127 / 255, about 191.75. Green is 128 / 191.75 of
	// full, or 0xAA, and blue the remaining 63.75 / 191.75, or 0x55. Colours are thus divided by
	// the resulting alpha, which is also why half red over nothing keeps full red.
	const Case Cases[] = {
	        {"half red over blue", PixelFormat32bppRGB, 0xFF0000FF, 0x80FF0000, 0xFF80007F},
	        {"transparent over blue", PixelFormat32bppRGB, 0xFF0000FF, 0x00FF0000, 0xFF0000FF},
	        {"half red over nothing stays half red", PixelFormat32bppARGB, 0x00000000, 0x80FF0000, 0x80FF0000},
	        {"half red over premultiplied nothing", PixelFormat32bppPARGB, 0x00000000, 0x80FF0000, 0x80FF0000},
	        {"opaque green over half blue", PixelFormat32bppARGB, 0x800000FF, 0xFF00FF00, 0xFF00FF00},
	        {"half green over half blue", PixelFormat32bppARGB, 0x800000FF, 0x8000FF00, 0xBF00AA55},
	};
	// Both ways of painting have to give the same result: a solid brush, and a one-pixel image
	// stretched over the target.
	for (bool bFill : {false, true})
		for (const Case& Case : Cases)
		{
			const std::string Name = std::string(bFill ? "fill: " : "draw: ") + Case.Name;
			const BitmapPointer Target = MakeBitmap(MakeSolid(2, 2, Case.Start), Case.Target);
			const BitmapPointer Source = MakeBitmap(MakeSolid(1, 1, Case.Paint));
			{
				GraphicsPointer Graphics = GraphicsOf(Target.get());
				EXPECT_EQ(bFill ? Fill(Graphics.get(), Case.Paint, 0, 0, 2, 2)
				                : GdipDrawImageRectI(Graphics.get(), Source.get(), 0, 0, 2, 2),
				        Ok)
				        << Name;
			}
			// The difference of 1 per channel leaves room for rounding, as with the alpha of
			// 191.75, which may become 0xBF or 0xC0.
			EXPECT_LE(LargestChannelDifference(ReadPicture(Target.get()), MakeSolid(2, 2, Case.Expected)), 1) << Name;
		}
}

TEST_F(GdiPlusTest, FillsCoverTheirRectangleWithinTheBitmap)
{
	const uint32_t Black = 0xFF000000, Green = 0xFF00C000;
	const TestPicture Empty = MakeSolid(5, 4, Black);
	// Unlike images, fills do not mirror: from column 4 with width -3 an image would cover columns
	// 1 to 3, but a fill leaves the bitmap untouched. Row 4 is the first below a bitmap 4 high.
	const std::vector<RectangleCase> Cases = {
	        {"inside", 1, 1, 3, 2, Painted(Empty, 1, 1, 3, 2, Green)},
	        {"over every edge", -2, -2, 20, 20, MakeSolid(5, 4, Green)},
	        {"a negative width fills nothing", 4, 1, -3, 2, Empty},
	        {"no height", 1, 1, 3, 0, Empty},
	        {"below the bitmap", 0, 4, 5, 2, Empty},
	};
	ExpectRectangles(5, 4, Cases,
	        [&](GpGraphics* Graphics, const RectangleCase& Case)
	        { return Fill(Graphics, Green, Case.X, Case.Y, Case.Width, Case.Height); });
}

TEST_F(GdiPlusTest, DrawingCallsWantTheirObjects)
{
	const BitmapPointer Bitmap = MakeBitmap(MakeSolid(1, 1, 0xFF000000));
	GraphicsPointer Graphics = GraphicsOf(Bitmap.get());
	// Stays null throughout: it is the missing brush for the fill and for the deletion below.
	GpSolidFill* Brush = nullptr;
	GpGraphics* NoGraphics = nullptr;
	EXPECT_EQ(GdipCreateSolidFill(0xFF000000, nullptr), InvalidParameter);
	EXPECT_EQ(GdipGetImageGraphicsContext(nullptr, &NoGraphics), InvalidParameter);
	EXPECT_EQ(GdipDrawImageRectI(Graphics.get(), nullptr, 0, 0, 1, 1), InvalidParameter);
	EXPECT_EQ(GdipDrawImageRectI(nullptr, Bitmap.get(), 0, 0, 1, 1), InvalidParameter);
	EXPECT_EQ(GdipFillRectangleI(Graphics.get(), Brush, 0, 0, 1, 1), InvalidParameter);
	EXPECT_EQ(GdipDeleteGraphics(nullptr), InvalidParameter);
	EXPECT_EQ(GdipDeleteBrush(nullptr), InvalidParameter);
	EXPECT_EQ(GdipDisposeImage(nullptr), InvalidParameter);
}
