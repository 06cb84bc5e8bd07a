// The image helpers: GDI+ bitmaps made over holders and from files, scaled, saved and copied back,
// each GDI+ object owned for the length of one operation.
#include "ImageHelpers.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "Windows.h"

using namespace Gdiplus;

namespace
{
// Owns one GDI+ object and releases it with Release when it goes.
template <class TObject, class TReleased, GpStatus (*Release)(TReleased*)>
class GdiplusOwner
{
public:
	GdiplusOwner() = default;
	GdiplusOwner(const GdiplusOwner&) = delete;
	GdiplusOwner& operator=(const GdiplusOwner&) = delete;
	~GdiplusOwner()
	{
		if (Object)
			Release(Object);
	}
	TObject* Get() const { return Object; }
	// Where a GDI+ call leaves the object it makes.
	TObject** Out() { return &Object; }

private:
	TObject* Object = nullptr;
};

typedef GdiplusOwner<GpBitmap, GpImage, &DllExports::GdipDisposeImage> OwnedBitmap;
typedef GdiplusOwner<GpGraphics, GpGraphics, &DllExports::GdipDeleteGraphics> OwnedGraphics;
typedef GdiplusOwner<GpSolidFill, GpBrush, &DllExports::GdipDeleteBrush> OwnedBrush;

// Unlocks the bitmap when the copy is done, on every path.
class BitsLock
{
public:
	explicit BitsLock(GpBitmap* InBitmap) : Bitmap(InBitmap) {}
	~BitsLock()
	{
		if (bLocked)
			DllExports::GdipBitmapUnlockBits(Bitmap, &Data);
	}
	Status Lock(const Rect& Area)
	{
		const Status Result =
		        DllExports::GdipBitmapLockBits(Bitmap, &Area, ImageLockModeRead, PixelFormat32bppARGB, &Data);
		bLocked = Result == Ok;
		return Result;
	}
	const BitmapData& Get() const { return Data; }

private:
	GpBitmap* Bitmap;
	BitmapData Data = {};
	bool bLocked = false;
};

// A float truncated toward zero, held within INT's range.
INT TruncateToInt(float Value)
{
	if (Value >= 2147483648.0f)
		return INT_MAX;
	if (Value <= -2147483648.0f)
		return INT_MIN;
	return INT(Value);
}

// Half the room Inner leaves in Outer. The sides are positive wherever the result is drawn with;
// 64 bits keep other sides from overflowing on the way.
INT Centre(INT Outer, INT Inner)
{
	return INT((int64_t(Outer) - Inner) / 2);
}
} // namespace

Status GetCodecClsid(const WCHAR* MimeType, bool bEncoder, CLSID& Clsid)
{
	UINT Count = 0;
	UINT Size = 0;
	Status Listed = bEncoder ? DllExports::GdipGetImageEncodersSize(&Count, &Size)
	                         : DllExports::GdipGetImageDecodersSize(&Count, &Size);
	if (Listed != Ok || Size == 0)
		return GenericError;
	// At least Size bytes, and never fewer entries than the list says it has.
	const size_t Entries =
	        std::max<size_t>(Count, (size_t(Size) + sizeof(ImageCodecInfo) - 1) / sizeof(ImageCodecInfo));
	std::vector<ImageCodecInfo, TModuleAllocator<ImageCodecInfo>> List(Entries);
	Listed = bEncoder ? DllExports::GdipGetImageEncoders(Count, Size, List.data())
	                  : DllExports::GdipGetImageDecoders(Count, Size, List.data());
	if (Listed != Ok)
		return GenericError;
	for (UINT Index = 0; Index < Count; Index++)
		if (lstrcmpW(List[Index].MimeType, MimeType) == 0)
		{
			Clsid = List[Index].Clsid;
			return Ok;
		}
	return NotImplemented;
}

Status GetImageFormatClsid(INT Format, bool bEncoder, CLSID& Clsid)
{
	if (Format != JpegImageFormat)
		return UnknownImageFormat;
	return GetCodecClsid(TEXT("image/jpeg"), bEncoder, Clsid);
}

Status ScaleBitmap(BitmapHolder& Holder, INT NewWidth, INT NewHeight, INT Mode, ARGB Fill)
{
	const INT SourceWidth = Holder.GetWidth();
	const INT SourceHeight = Holder.GetHeight();
	INT X = 0;
	INT Y = 0;
	INT DrawWidth = NewWidth;
	INT DrawHeight = NewHeight;
	if (NewWidth == 0 || NewHeight == 0)
		return InvalidParameter;
	// An empty holder has no aspect ratio, and GDI+ makes no bitmap over it.
	if (SourceWidth <= 0 || SourceHeight <= 0)
		return GenericError;
	if (Mode > 0)
	{
		const float SourceRatio = float(SourceWidth) / float(SourceHeight);
		const float TargetRatio = float(NewWidth) / float(NewHeight);
		if (TargetRatio < SourceRatio)
			DrawHeight = TruncateToInt(float(NewWidth) / SourceRatio);
		else
			DrawWidth = TruncateToInt(float(NewHeight) * SourceRatio);
		if (Mode == 3)
		{
			X = Centre(NewWidth, DrawWidth);
			Y = Centre(NewHeight, DrawHeight);
		}
	}

	OwnedBitmap Source;
	if (DllExports::GdipCreateBitmapFromGdiDib(Holder.GetInfo(), Holder.GetBits(), Source.Out()) != Ok || !Source.Get())
		return GenericError;
	PixelFormat Format = PixelFormatUndefined;
	OwnedBitmap Scaled;
	OwnedGraphics Graphics;
	if (DllExports::GdipGetImagePixelFormat(Source.Get(), &Format) != Ok ||
	        DllExports::GdipCreateBitmapFromScan0(NewWidth, NewHeight, 0, Format, nullptr, Scaled.Out()) != Ok ||
	        !Scaled.Get() || DllExports::GdipGetImageGraphicsContext(Scaled.Get(), Graphics.Out()) != Ok ||
	        !Graphics.Get())
		return GenericError;
	if (Status Drawn = DllExports::GdipDrawImageRectI(Graphics.Get(), Source.Get(), X, Y, DrawWidth, DrawHeight))
		return Drawn;

	OwnedBrush Brush;
	if (Mode > 0 && Fill != 0 && DllExports::GdipCreateSolidFill(Fill, Brush.Out()) == Ok && Brush.Get())
	{
		if (DrawWidth < NewWidth)
		{
			if (X != 0)
				DllExports::GdipFillRectangleI(Graphics.Get(), Brush.Get(), 0, 0, X, DrawHeight);
			DllExports::GdipFillRectangleI(
			        Graphics.Get(), Brush.Get(), X + DrawWidth, 0, NewWidth - DrawWidth - X, DrawHeight);
		}
		if (DrawHeight < NewHeight)
		{
			if (Y != 0)
				DllExports::GdipFillRectangleI(Graphics.Get(), Brush.Get(), 0, 0, DrawWidth, Y);
			DllExports::GdipFillRectangleI(
			        Graphics.Get(), Brush.Get(), 0, Y + DrawHeight, DrawWidth, NewHeight - DrawHeight - Y);
		}
	}
	return CopyGdiplusBitmap(Holder, Scaled.Get());
}

Status SaveBitmapJpeg(const WCHAR* Path, const BitmapWrapper& Wrapper, INT Format, INT Quality)
{
	CLSID Codec;
	if (Status Found = GetImageFormatClsid(Format, true, Codec))
		return Found;
	// GDI+ takes the rows as writable; saving only reads them.
	OwnedBitmap Bitmap;
	if (DllExports::GdipCreateBitmapFromGdiDib(Wrapper.GetInfo(), (BYTE*)Wrapper.GetBits(), Bitmap.Out()) != Ok ||
	        !Bitmap.Get())
		return GenericError;
	ULONG QualityValue = ULONG(Quality);
	EncoderParameters Params;
	Params.Count = 1;
	Params.Parameter[0].Guid = EncoderQuality;
	Params.Parameter[0].NumberOfValues = 1;
	Params.Parameter[0].Type = EncoderParameterValueTypeLong;
	Params.Parameter[0].Value = &QualityValue;
	return DllExports::GdipSaveImageToFile(Bitmap.Get(), Path, &Codec, &Params);
}

Status LoadBitmapFromFile(const WCHAR* Path, BitmapHolder& Holder)
{
	OwnedBitmap Bitmap;
	if (DllExports::GdipCreateBitmapFromFile(Path, Bitmap.Out()) != Ok || !Bitmap.Get())
		return GenericError;
	return CopyGdiplusBitmap(Holder, Bitmap.Get());
}

Status CopyGdiplusBitmap(BitmapHolder& Holder, GpBitmap* Bitmap)
{
	UINT Width = 0;
	UINT Height = 0;
	DllExports::GdipGetImageWidth(Bitmap, &Width);
	DllExports::GdipGetImageHeight(Bitmap, &Height);
	// The holder's size rule comes before the lock, so that a refused or failed lock leaves the
	// holder as it was.
	if (Width > UINT(INT_MAX) || Height > UINT(INT_MAX) || !BitmapHolder::IsSizeAllowed(INT(Width), INT(Height), 32))
		return ValueOverflow;
	BitsLock Lock(Bitmap);
	if (Status Locked = Lock.Lock(Rect{0, 0, INT(Width), INT(Height)}))
		return Locked;
	Holder.Create(INT(Width), INT(Height), 32);
	BYTE* To = Holder.GetBits();
	const BitmapData& Data = Lock.Get();
	const size_t RowBytes = size_t(Width) * 4;
	// Row i of the picture is i strides from the first scan line, whichever sign the stride has.
	for (UINT Row = 0; Row < Height; Row++)
		std::memcpy(To + Row * RowBytes, (const BYTE*)Data.Scan0 + ptrdiff_t(Row) * Data.Stride, RowBytes);
	return Ok;
}
