// Bitmaps: over a DIB, over a caller's rows or with rows of their own; their size and format, and
// locking their pixels in any of the four formats.
#include "GdiplusObjects.h"

#include <cstring>
#include <new>

namespace GdiplusStandIn
{
// Creates bitmaps over a caller's rows or over rows of their own, converts pixels between the
// formats and lends out rectangles of pixels through lock and unlock. A bitmap points at an entry
// of this table or at KeptOpaqueRgb, so the code compares entries by address as well as by format
// value. A lock hands out the bitmap's own rows where their layout serves, else a converted copy,
// which unlock writes back if the lock was for writing. A bitmap records one lock at a time, so
// each must end before the next begins.
static const FormatInfo Formats[] = {
        {PixelFormat24bppRGB, 3, PIXMAN_r8g8b8, false, false},
        {PixelFormat32bppRGB, 4, PIXMAN_x8r8g8b8, false, false},
        {PixelFormat32bppARGB, 4, PIXMAN_a8r8g8b8, true, false},
        {PixelFormat32bppPARGB, 4, PIXMAN_a8r8g8b8, false, false},
};
// Stands in for the table's 32-bit RGB entry in rows allocated here. It reports the same public
// format, but its pixman layout has alpha and the fourth byte is held at 255, so the rows also
// read correctly as ARGB or PARGB.
static const FormatInfo KeptOpaqueRgb = {PixelFormat32bppRGB, 4, PIXMAN_a8r8g8b8, false, true};

const FormatInfo* FindFormat(PixelFormat Format)
{
	for (const FormatInfo& Info : Formats)
		if (Info.Format == Format)
			return &Info;
	return nullptr;
}

const FormatInfo& OwnedFormat(const FormatInfo& Format)
{
	// Rows of a caller never go through this: their fourth byte may hold anything, so they keep
	// the table's entry, which ignores it.
	return Format.Format == PixelFormat32bppRGB ? KeptOpaqueRgb : Format;
}

Status CheckSize(int64_t Width, int64_t Height)
{
	// A size below 1 is the caller's error, while one too large counts as lack of memory. The
	// product is only formed once both sides are within MaxDimension.
	if (Width < 1 || Height < 1)
		return InvalidParameter;
	if (Width > MaxDimension || Height > MaxDimension || Width * Height > MaxPixels)
		return OutOfMemory;
	return Ok;
}

INT PackedStride(INT Width, const FormatInfo& Format)
{
	// Rounds a row up to whole 4-byte units: 5 pixels of 3 bytes take 15 bytes, and (15 + 3) & ~3
	// gives 16.
	return (Width * Format.BytesPerPixel + 3) & ~3;
}

Status MakeOwnedBitmap(INT Width, INT Height, PixelFormat Format, bool bZero, BitmapObject*& Out)
{
	const FormatInfo* Found = FindFormat(Format);
	if (!Found)
		return NotImplemented;
	if (Status Size = CheckSize(Width, Height))
		return Size;
	const FormatInfo* Info = &OwnedFormat(*Found);
	const INT Stride = PackedStride(Width, *Info);
	const size_t Bytes = size_t(Stride) * size_t(Height);
	// Zeroed memory serves the other formats; kept-opaque rows are filled with opaque black below
	// instead. Without bZero the rows hold garbage, and the caller must write every pixel.
	OwnedBlock Rows((BYTE*)(bZero && !Info->bKeptOpaque ? std::calloc(Bytes, 1) : std::malloc(Bytes)));
	BitmapObject* Bitmap = Rows ? new (std::nothrow) BitmapObject : nullptr;
	if (!Bitmap)
		return OutOfMemory;
	if (bZero && Info->bKeptOpaque)
		pixman_fill((uint32_t*)Rows.get(), Stride / 4, 32, 0, 0, Width, Height, 0xFF000000u);
	Bitmap->Width = Width;
	Bitmap->Height = Height;
	Bitmap->Format = Info;
	Bitmap->Scan0 = Rows.get();
	Bitmap->Stride = Stride;
	// Moved only after Scan0 has taken the address, because Rows.get() gives null from here on. If
	// the object could not be allocated, Rows has already freed the memory on the early return.
	Bitmap->Owned = std::move(Rows);
	Out = Bitmap;
	return Ok;
}

pixman_image_t* WrapRows(BYTE* First, INT Stride, INT Width, INT Height, pixman_format_code_t Format)
{
	// The image is only a view: releasing it leaves the rows alone, so they must outlive it. First
	// is the top row, and a negative stride walks backwards through memory from there. The result
	// may be null.
	return pixman_image_create_bits_no_clear(Format, Width, Height, (uint32_t*)First, Stride);
}

// Straight alpha to premultiplied and back, rounding to the nearest value.
static void Premultiply(const BYTE* From, BYTE* To, INT Width)
{
	for (INT X = 0; X < Width; X++, From += 4, To += 4)
	{
		const UINT Alpha = From[3];
		// Adding 127 before the division rounds to the nearest: 200 at alpha 128 gives (25600 +
		// 127) / 255 = 100.
		for (int Channel = 0; Channel < 3; Channel++)
			To[Channel] = BYTE((From[Channel] * Alpha + 127) / 255);
		To[3] = BYTE(Alpha);
	}
}

static void Unpremultiply(const BYTE* From, BYTE* To, INT Width)
{
	for (INT X = 0; X < Width; X++, From += 4, To += 4)
	{
		const UINT Alpha = From[3];
		for (int Channel = 0; Channel < 3; Channel++)
		{
			// Alpha 0 keeps no colour, so the channels become 0, which also avoids dividing by
			// zero. Rounding makes the way back inexact: 100 at alpha 128 gives (25500 + 64) / 128
			// = 199, though it may have started as 200.
			const UINT Value = Alpha ? (From[Channel] * 255 + Alpha / 2) / Alpha : 0;
			// A channel larger than its alpha is not valid premultiplied data and would overflow
			// the byte: 200 at alpha 100 gives 510, which is held at 255.
			To[Channel] = BYTE(Value > 255 ? 255 : Value);
		}
		To[3] = BYTE(Alpha);
	}
}

// pixman's plain copy of the rows from one layout into another.
static void CopyBetweenLayouts(const BYTE* Source, INT SourceStride, pixman_format_code_t SourceLayout, BYTE* Dest,
        INT DestStride, pixman_format_code_t DestLayout, INT Width, INT Height)
{
	pixman_image_t* From = WrapRows((BYTE*)Source, SourceStride, Width, Height, SourceLayout);
	pixman_image_t* To = WrapRows(Dest, DestStride, Width, Height, DestLayout);
	if (From && To)
		pixman_image_composite32(PIXMAN_OP_SRC, From, nullptr, To, 0, 0, 0, 0, 0, 0, Width, Height);
	if (From)
		pixman_image_unref(From);
	if (To)
		pixman_image_unref(To);
}

void ConvertPixels(const BYTE* Source, INT SourceStride, const FormatInfo& SourceFormat, BYTE* Dest, INT DestStride,
        const FormatInfo& DestFormat, INT Width, INT Height)
{
	// This case must come before the equal-format test: KeptOpaqueRgb and the table's RGB entry
	// share one format value, and the memcpy there would carry over a fourth byte that is not 255.
	// GdipBitmapUnlockBits relies on this with source and destination being the same rows.
	if (DestFormat.bKeptOpaque)
	{
		// pixman's plain copy from a layout without alpha into one with it writes 255 there.
		const pixman_format_code_t Opaque = SourceFormat.BytesPerPixel == 3 ? PIXMAN_r8g8b8 : PIXMAN_x8r8g8b8;
		CopyBetweenLayouts(Source, SourceStride, Opaque, Dest, DestStride, DestFormat.Pixman, Width, Height);
		return;
	}
	const bool bPremultiplied = SourceFormat.Format == PixelFormat32bppPARGB;
	const bool bToPremultiplied = DestFormat.Format == PixelFormat32bppPARGB;
	if (SourceFormat.Format == DestFormat.Format)
	{
		const size_t RowBytes = size_t(Width) * size_t(SourceFormat.BytesPerPixel);
		// Rows go one at a time because the two strides may differ in padding or in sign; only the
		// pixel bytes are copied, never the padding.
		for (INT Y = 0; Y < Height; Y++)
			std::memcpy(Dest + ptrdiff_t(Y) * DestStride, Source + ptrdiff_t(Y) * SourceStride, RowBytes);
		return;
	}
	if (SourceFormat.bStraightAlpha && bToPremultiplied)
	{
		for (INT Y = 0; Y < Height; Y++)
			Premultiply(Source + ptrdiff_t(Y) * SourceStride, Dest + ptrdiff_t(Y) * DestStride, Width);
		return;
	}
	if (bPremultiplied && DestFormat.bStraightAlpha)
	{
		for (INT Y = 0; Y < Height; Y++)
			Unpremultiply(Source + ptrdiff_t(Y) * SourceStride, Dest + ptrdiff_t(Y) * DestStride, Width);
		return;
	}
	// What is left involves an opaque format, where pixman's plain copy between layouts is the
	// conversion: it adds alpha 255 or drops alpha, and straight or premultiplied makes no difference.
	CopyBetweenLayouts(Source, SourceStride, SourceFormat.Pixman, Dest, DestStride, DestFormat.Pixman, Width, Height);
}

OwnedBlock CopyAsArgb(const BitmapObject& Image)
{
	const FormatInfo& Argb = *FindFormat(PixelFormat32bppARGB);
	const INT Stride = Image.Width * 4;
	// A fresh copy is made even when the image is ARGB already, so callers such as EncodeBmp may
	// overwrite it. The rows are packed from the top down whatever the source stride, and a null
	// result means memory ran out.
	OwnedBlock Copy((BYTE*)std::malloc(size_t(Stride) * size_t(Image.Height)));
	if (Copy)
		ConvertPixels(Image.Scan0, Image.Stride, *Image.Format, Copy.get(), Stride, Argb, Image.Width, Image.Height);
	return Copy;
}
} // namespace GdiplusStandIn

using namespace GdiplusStandIn;

// A bitmap over rows that belong to the caller.
static Status WrapCallerRows(INT Width, INT Height, const FormatInfo& Format, BYTE* Top, INT Stride, GpBitmap** Out)
{
	// Owned stays unset, so disposing of the bitmap leaves the rows alone; the caller must keep
	// them alive for as long as the bitmap is used.
	BitmapObject* Bitmap = new (std::nothrow) BitmapObject;
	if (!Bitmap)
		return OutOfMemory;
	Bitmap->Width = Width;
	Bitmap->Height = Height;
	Bitmap->Format = &Format;
	Bitmap->Scan0 = Top;
	Bitmap->Stride = Stride;
	*Out = Bitmap;
	return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipCreateBitmapFromGdiDib(
        GDIPCONST BITMAPINFO* Info, void* Data, GpBitmap** Bitmap)
{
	if (!Info || !Data || !Bitmap)
		return InvalidParameter;
	const BITMAPINFOHEADER& Header = Info->bmiHeader;
	// INT32_MIN is refused because its negation, needed for the height below, does not fit in 32
	// bits.
	if (Header.biSize < sizeof(BITMAPINFOHEADER) || Header.biPlanes != 1 || Header.biHeight == INT32_MIN)
		return InvalidParameter;
	const INT Width = Header.biWidth;
	const INT Height = Header.biHeight < 0 ? -Header.biHeight : Header.biHeight;
	if (Status Size = CheckSize(Width, Height))
		return Size;
	const FormatInfo* Format = nullptr;
	if (Header.biCompression == BI_RGB && Header.biBitCount == 24)
		Format = FindFormat(PixelFormat24bppRGB);
	else if (Header.biCompression == BI_RGB && Header.biBitCount == 32)
		Format = FindFormat(PixelFormat32bppRGB);
	else
		return NotImplemented;
	// DIB rows are padded to whole DWORDs.
	const INT Stride = (Width * Header.biBitCount + 31) / 32 * 4;
	BYTE* Rows = (BYTE*)Data;
	if (Header.biHeight < 0)
		return WrapCallerRows(Width, Height, *Format, Rows, Stride, Bitmap);
	// A positive height means the bottom row is stored first, so the top row is the last in memory
	// and the stride runs backwards. With height 3 and stride 16, Scan0 is at byte 32 and the next
	// rows are at 16 and 0.
	return WrapCallerRows(Width, Height, *Format, Rows + ptrdiff_t(Height - 1) * Stride, -Stride, Bitmap);
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipCreateBitmapFromScan0(
        INT Width, INT Height, INT Stride, PixelFormat Format, BYTE* Scan0, GpBitmap** Bitmap)
{
	if (!Bitmap)
		return InvalidParameter;
	// Without rows from the caller Stride is ignored and the bitmap allocates its own, starting as
	// zeros or, for 32-bit RGB, as opaque black. The output pointer is set only on success.
	if (!Scan0)
	{
		BitmapObject* Made = nullptr;
		const Status Result = MakeOwnedBitmap(Width, Height, Format, true, Made);
		if (Result == Ok)
			*Bitmap = Made;
		return Result;
	}
	const FormatInfo* Info = FindFormat(Format);
	if (!Info)
		return NotImplemented;
	if (Status Size = CheckSize(Width, Height))
		return Size;
	const int64_t RowBytes = int64_t(Width) * Info->BytesPerPixel;
	// The sign only gives the direction, so the magnitude must hold a row: for 15 bytes, 12 is
	// refused while 16 and -16 pass. Widening before the negation keeps the smallest INT from
	// overflowing.
	if (Stride % 4 != 0 || (Stride < 0 ? -int64_t(Stride) : int64_t(Stride)) < RowBytes)
		return InvalidParameter;
	return WrapCallerRows(Width, Height, *Info, Scan0, Stride, Bitmap);
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipDisposeImage(GpImage* Image)
{
	if (!Image)
		return InvalidParameter;
	delete AsBitmap(Image);
	return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipGetImagePixelFormat(GpImage* Image, PixelFormat* Format)
{
	if (!Image || !Format)
		return InvalidParameter;
	*Format = AsBitmap(Image)->Format->Format;
	return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipGetImageWidth(GpImage* Image, UINT* Width)
{
	if (!Image || !Width)
		return InvalidParameter;
	*Width = UINT(AsBitmap(Image)->Width);
	return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipGetImageHeight(GpImage* Image, UINT* Height)
{
	if (!Image || !Height)
		return InvalidParameter;
	*Height = UINT(AsBitmap(Image)->Height);
	return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipBitmapLockBits(
        GpBitmap* Target, GDIPCONST GpRect* Area, UINT Flags, PixelFormat Format, BitmapData* Locked)
{
	if (!Target || !Locked)
		return InvalidParameter;
	BitmapObject& Bitmap = *AsBitmap(Target);
	if (Flags & ImageLockModeUserInputBuf)
		return NotImplemented;
	// At least one of read and write must be asked for, and any other flag is refused.
	if (!(Flags & (ImageLockModeRead | ImageLockModeWrite)) || (Flags & ~UINT(ImageLockModeRead | ImageLockModeWrite)))
		return InvalidParameter;
	const FormatInfo* Wanted = FindFormat(Format);
	if (!Wanted)
		return NotImplemented;
	const Rect Whole = {0, 0, Bitmap.Width, Bitmap.Height};
	const Rect Part = Area ? *Area : Whole;
	// Subtracting the offset from the bitmap's size, rather than adding it to the part's, cannot
	// overflow once the offset is known not to be negative. In a bitmap 100 wide with X at 60, a
	// width of 40 passes and 41 fails.
	if (Part.X < 0 || Part.Y < 0 || Part.Width < 1 || Part.Height < 1 || Part.Width > Bitmap.Width - Part.X ||
	        Part.Height > Bitmap.Height - Part.Y)
		return InvalidParameter;
	if (Bitmap.bLocked)
		return WrongState;

	BYTE* First = Bitmap.Pixel(Part.X, Part.Y);
	INT Stride = Bitmap.Stride;
	OwnedBlock Copy;
	// Kept-opaque rows serve any 32-bit format directly, since at alpha 255 straight and
	// premultiplied colours are equal. A caller's 32-bit RGB rows lack that guarantee and go
	// through a copy when ARGB or PARGB is wanted.
	if (Wanted != Bitmap.Format && !(Bitmap.Format->bKeptOpaque && Wanted->BytesPerPixel == 4))
	{
		Stride = PackedStride(Part.Width, *Wanted);
		const size_t Bytes = size_t(Stride) * size_t(Part.Height);
		// A write-only lock skips the conversion and starts from zeros, so pixels the caller
		// leaves unwritten replace the bitmap's old ones at unlock.
		Copy.reset((BYTE*)(Flags & ImageLockModeRead ? std::malloc(Bytes) : std::calloc(Bytes, 1)));
		if (!Copy)
			return OutOfMemory;
		if (Flags & ImageLockModeRead)
			ConvertPixels(First, Bitmap.Stride, *Bitmap.Format, Copy.get(), Stride, *Wanted, Part.Width, Part.Height);
		First = Copy.get();
	}
	// The lock is recorded only after every check and allocation has succeeded, so a failed call
	// leaves the bitmap unlocked.
	Bitmap.bLocked = true;
	Bitmap.LockFlags = Flags;
	Bitmap.LockRect = Part;
	Bitmap.LockFormat = Wanted;
	Bitmap.LockCopy = std::move(Copy);
	Bitmap.LockStride = Stride;
	Locked->Width = UINT(Part.Width);
	Locked->Height = UINT(Part.Height);
	Locked->Stride = Stride;
	Locked->PixelFormat = Format;
	Locked->Scan0 = First;
	Locked->Reserved = 0;
	return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipBitmapUnlockBits(GpBitmap* Target, BitmapData* Locked)
{
	if (!Target || !Locked)
		return InvalidParameter;
	// The write-back works from what the lock recorded in the bitmap; the caller's Locked is only
	// tested for null, so changes made to its fields have no effect.
	BitmapObject& Bitmap = *AsBitmap(Target);
	if (!Bitmap.bLocked)
		return WrongState;
	// Written pixels go back in the bitmap's own layout: converted from the copy, or, in rows kept
	// opaque, with their fourth byte set back to 255.
	if (Bitmap.LockFlags & ImageLockModeWrite)
	{
		const Rect& Part = Bitmap.LockRect;
		if (Bitmap.LockCopy)
			ConvertPixels(Bitmap.LockCopy.get(), Bitmap.LockStride, *Bitmap.LockFormat, Bitmap.Pixel(Part.X, Part.Y),
			        Bitmap.Stride, *Bitmap.Format, Part.Width, Part.Height);
		else if (Bitmap.Format->bKeptOpaque)
			ConvertPixels(Bitmap.Pixel(Part.X, Part.Y), Bitmap.Stride, *Bitmap.Format, Bitmap.Pixel(Part.X, Part.Y),
			        Bitmap.Stride, *Bitmap.Format, Part.Width, Part.Height);
	}
	// From here on the Scan0 handed out by a lock with a copy points at freed memory.
	Bitmap.LockCopy.reset();
	Bitmap.bLocked = false;
	return Ok;
}
