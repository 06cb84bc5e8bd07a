// Graphics contexts over bitmaps, solid brushes, and the two drawing calls: an image scaled into a
// rectangle and a filled rectangle, both composited source-over with pixman.
#include "GdiplusObjects.h"

#include <algorithm>
#include <new>

using namespace GdiplusStandIn;

namespace
{
class GraphicsObject : public GpGraphics
{
public:
	BitmapObject* Target = nullptr;
};

class SolidFillObject : public GpSolidFill
{
public:
	ARGB Color = 0;
};

struct Area
{
	INT Left, Top, Right, Bottom; // Right and Bottom are past the last pixel
	INT Width() const { return Right - Left; }
	INT Height() const { return Bottom - Top; }
};

// The part of the span from Start over Extent (negative: backwards) that lies in 0 to Limit.
bool ClipSpan(int64_t Start, int64_t Extent, INT Limit, INT& From, INT& To)
{
	const int64_t Low = std::max<int64_t>(std::min(Start, Start + Extent), 0);
	const int64_t High = std::min<int64_t>(std::max(Start, Start + Extent), Limit);
	From = INT(Low);
	To = INT(High);
	return Low < High;
}

// The part of the rectangle that lies in the target; false where none does.
bool ClipArea(const BitmapObject& Target, INT X, INT Y, INT Width, INT Height, Area& Part)
{
	return ClipSpan(X, Width, Target.Width, Part.Left, Part.Right) &&
	       ClipSpan(Y, Height, Target.Height, Part.Top, Part.Bottom);
}

// The target rows of one drawing call as pixman composites them: the bitmap's own rows, or for
// straight alpha a premultiplied copy of the area that goes back when the call is done.
class DrawTarget
{
public:
	DrawTarget(BitmapObject& InBitmap, const Area& InPart) : Bitmap(InBitmap), Part(InPart)
	{
		BYTE* First = Bitmap.Pixel(Part.Left, Part.Top);
		if (!Bitmap.Format->bStraightAlpha)
		{
			Image = WrapRows(First, Bitmap.Stride, Part.Width(), Part.Height(), Bitmap.Format->Pixman);
			return;
		}
		const FormatInfo& Premultiplied = *FindFormat(PixelFormat32bppPARGB);
		Copy.reset((BYTE*)std::malloc(size_t(Part.Width()) * size_t(Part.Height()) * 4));
		if (!Copy)
			return;
		ConvertPixels(First, Bitmap.Stride, *Bitmap.Format, Copy.get(), Part.Width() * 4, Premultiplied, Part.Width(),
		        Part.Height());
		Image = WrapRows(Copy.get(), Part.Width() * 4, Part.Width(), Part.Height(), Premultiplied.Pixman);
	}
	~DrawTarget()
	{
		if (Image)
			pixman_image_unref(Image);
	}
	pixman_image_t* Get() const { return Image; }
	void Finish()
	{
		if (Copy)
			ConvertPixels(Copy.get(), Part.Width() * 4, *FindFormat(PixelFormat32bppPARGB),
			        Bitmap.Pixel(Part.Left, Part.Top), Bitmap.Stride, *Bitmap.Format, Part.Width(), Part.Height());
	}

private:
	BitmapObject& Bitmap;
	Area Part;
	OwnedBlock Copy;
	pixman_image_t* Image = nullptr;
};

// The source of a drawing call, premultiplied when its bitmap holds straight alpha.
class DrawSource
{
public:
	explicit DrawSource(const BitmapObject& Bitmap)
	{
		if (!Bitmap.Format->bStraightAlpha)
		{
			Image = WrapRows(Bitmap.Scan0, Bitmap.Stride, Bitmap.Width, Bitmap.Height, Bitmap.Format->Pixman);
			return;
		}
		const FormatInfo& Premultiplied = *FindFormat(PixelFormat32bppPARGB);
		Copy.reset((BYTE*)std::malloc(size_t(Bitmap.Width) * size_t(Bitmap.Height) * 4));
		if (!Copy)
			return;
		ConvertPixels(Bitmap.Scan0, Bitmap.Stride, *Bitmap.Format, Copy.get(), Bitmap.Width * 4, Premultiplied,
		        Bitmap.Width, Bitmap.Height);
		Image = WrapRows(Copy.get(), Bitmap.Width * 4, Bitmap.Width, Bitmap.Height, Premultiplied.Pixman);
	}
	~DrawSource()
	{
		if (Image)
			pixman_image_unref(Image);
	}
	pixman_image_t* Get() const { return Image; }

private:
	OwnedBlock Copy;
	pixman_image_t* Image = nullptr;
};

GraphicsObject* AsGraphics(GpGraphics* Graphics)
{
	return static_cast<GraphicsObject*>(Graphics);
}
} // namespace

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipGetImageGraphicsContext(GpImage* Image, GpGraphics** Graphics)
{
	if (!Image || !Graphics)
		return InvalidParameter;
	GraphicsObject* Made = new (std::nothrow) GraphicsObject;
	if (!Made)
		return OutOfMemory;
	Made->Target = AsBitmap(Image);
	*Graphics = Made;
	return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipDeleteGraphics(GpGraphics* Graphics)
{
	if (!Graphics)
		return InvalidParameter;
	delete AsGraphics(Graphics);
	return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipDrawImageRectI(
        GpGraphics* Graphics, GpImage* Image, INT X, INT Y, INT Width, INT Height)
{
	if (!Graphics || !Image)
		return InvalidParameter;
	BitmapObject& Target = *AsGraphics(Graphics)->Target;
	const BitmapObject& Source = *AsBitmap(Image);
	Area Part;
	if (Width == 0 || Height == 0 || !ClipArea(Target, X, Y, Width, Height, Part))
		return Ok;

	DrawSource From(Source);
	DrawTarget To(Target, Part);
	if (!From.Get() || !To.Get())
		return OutOfMemory;
	// pixman asks, for the centre of each target pixel, where it lies in the source. The target
	// pixels are counted from the clipped area's corner, which keeps every fixed-point value within
	// the source's own extent.
	const double ScaleX = double(Source.Width) / Width;
	const double ScaleY = double(Source.Height) / Height;
	pixman_transform_t Transform;
	pixman_transform_init_identity(&Transform);
	Transform.matrix[0][0] = pixman_double_to_fixed(ScaleX);
	Transform.matrix[0][2] = pixman_double_to_fixed((double(Part.Left) - X) * ScaleX);
	Transform.matrix[1][1] = pixman_double_to_fixed(ScaleY);
	Transform.matrix[1][2] = pixman_double_to_fixed((double(Part.Top) - Y) * ScaleY);
	pixman_image_set_transform(From.Get(), &Transform);
	pixman_image_set_filter(From.Get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
	pixman_image_set_repeat(From.Get(), PIXMAN_REPEAT_PAD);
	pixman_image_composite32(
	        PIXMAN_OP_OVER, From.Get(), nullptr, To.Get(), 0, 0, 0, 0, 0, 0, Part.Width(), Part.Height());
	To.Finish();
	return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipFillRectangleI(
        GpGraphics* Graphics, GpBrush* Brush, INT X, INT Y, INT Width, INT Height)
{
	if (!Graphics || !Brush)
		return InvalidParameter;
	BitmapObject& Target = *AsGraphics(Graphics)->Target;
	Area Part;
	if (Width <= 0 || Height <= 0 || !ClipArea(Target, X, Y, Width, Height, Part))
		return Ok;

	// pixman's colours are 16 bits a channel and premultiplied.
	const ARGB Color = static_cast<SolidFillObject*>(Brush)->Color;
	const UINT Alpha = Color >> 24;
	auto Channel = [Alpha](UINT Value)
	{
		return uint16_t((Value * Alpha + 127) / 255 * 257);
	};
	const pixman_color_t Solid = {
	        Channel((Color >> 16) & 0xFF), Channel((Color >> 8) & 0xFF), Channel(Color & 0xFF), uint16_t(Alpha * 257)};
	pixman_image_t* Paint = pixman_image_create_solid_fill(&Solid);
	DrawTarget To(Target, Part);
	if (!Paint || !To.Get())
	{
		if (Paint)
			pixman_image_unref(Paint);
		return OutOfMemory;
	}
	pixman_image_composite32(PIXMAN_OP_OVER, Paint, nullptr, To.Get(), 0, 0, 0, 0, 0, 0, Part.Width(), Part.Height());
	pixman_image_unref(Paint);
	To.Finish();
	return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipCreateSolidFill(ARGB Color, GpSolidFill** Brush)
{
	if (!Brush)
		return InvalidParameter;
	SolidFillObject* Made = new (std::nothrow) SolidFillObject;
	if (!Made)
		return OutOfMemory;
	Made->Color = Color;
	*Brush = Made;
	return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipDeleteBrush(GpBrush* Brush)
{
	if (!Brush)
		return InvalidParameter;
	delete static_cast<SolidFillObject*>(Brush);
	return Ok;
}
