// What the GDI+ stand-in's units share: its size limits, the pixel formats it works in, the bitmap
// behind every GpBitmap, pixel conversion, and the codecs' entry points.
#pragma once

#include <pixman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "gdiplus.h"

namespace GdiplusStandIn
{
using namespace Gdiplus;

// pixman addresses pixels in 16.16 fixed point, so no side may be longer than this.
constexpr INT MaxDimension = 32767;
// 256 MiB at four bytes a pixel: a decoded picture beyond this is refused before it is allocated.
constexpr int64_t MaxPixels = int64_t(1) << 26;

// InvalidParameter for a side below 1, OutOfMemory for a bitmap beyond the limits, else Ok.
Status CheckSize(int64_t Width, int64_t Height);

struct FormatInfo
{
	PixelFormat Format;
	INT BytesPerPixel;
	pixman_format_code_t Pixman; // the layout pixman reads and writes
	bool bStraightAlpha;         // alpha not premultiplied: pixman must not composite the bits as they are
	bool bKeptOpaque;            // 32-bit RGB rows whose fourth byte is kept at 255 (see OwnedFormat)
};

// The description of one of the four formats; null for any other value.
const FormatInfo* FindFormat(PixelFormat Format);
// The layout a bitmap of its own rows keeps Format in. 32-bit RGB rows of the stand-in's own keep
// 255 in their fourth byte, so that they are valid ARGB and PARGB rows as well and a lock in those
// formats needs no copy; source-over drawing keeps that byte at 255 by itself.
const FormatInfo& OwnedFormat(const FormatInfo& Format);

struct FreeDeleter
{
	void (*Release)(void*) = &std::free;
	void operator()(BYTE* Block) const { Release(Block); }
};
typedef std::unique_ptr<BYTE, FreeDeleter> OwnedBlock;

// The object behind every GpBitmap (and so every GpImage) the stand-in hands out.
class BitmapObject : public GpBitmap
{
public:
	INT Width = 0;
	INT Height = 0;
	const FormatInfo* Format = nullptr;
	BYTE* Scan0 = nullptr; // the top row
	INT Stride = 0;        // bytes from a row to the one below it, negative for bottom-up rows
	OwnedBlock Owned;      // the rows when the bitmap owns them; empty over a caller's memory

	// The pending lock.
	bool bLocked = false;
	UINT LockFlags = 0;
	Rect LockRect = {0, 0, 0, 0};
	const FormatInfo* LockFormat = nullptr;
	OwnedBlock LockCopy; // the converted copy, when the lock is in another format
	INT LockStride = 0;

	BYTE* Row(INT Y) const { return Scan0 + ptrdiff_t(Y) * Stride; }
	BYTE* Pixel(INT X, INT Y) const { return Row(Y) + ptrdiff_t(X) * Format->BytesPerPixel; }
};

inline BitmapObject* AsBitmap(GpImage* Image)
{
	return static_cast<BitmapObject*>(Image);
}

// Rows of Width pixels in Format, 4-byte aligned.
INT PackedStride(INT Width, const FormatInfo& Format);

// A bitmap with rows of its own, zeroed (opaque black in 32-bit RGB) when bZero, else left for the
// caller to fill.
Status MakeOwnedBitmap(INT Width, INT Height, PixelFormat Format, bool bZero, BitmapObject*& Out);

// Converts Width x Height pixels between any two of the four formats and the kept-opaque layout.
// Opaque formats read as alpha 255; converting to an opaque format drops alpha, so premultiplied
// pixels come out as if drawn over black.
void ConvertPixels(const BYTE* Source, INT SourceStride, const FormatInfo& SourceFormat, BYTE* Dest, INT DestStride,
        const FormatInfo& DestFormat, INT Width, INT Height);

// A pixman image over rows in a format whose bits pixman may composite as they are.
pixman_image_t* WrapRows(BYTE* First, INT Stride, INT Width, INT Height, pixman_format_code_t Format);

// A growing block of encoded bytes, written by the codecs' C callbacks; false when memory runs out.
class ByteSink
{
public:
	~ByteSink() { std::free(Data); }
	bool Append(const void* Bytes, size_t Count);
	const BYTE* GetData() const { return Data; }
	size_t GetSize() const { return Size; }

private:
	BYTE* Data = nullptr;
	size_t Size = 0;
	size_t Capacity = 0;
};

// A codec's decoder gives a PixelFormat32bppARGB bitmap of its own, or a status: GenericError for
// data that do not decode, OutOfMemory beyond the size limits.
typedef Status (*DecodeFunction)(const BYTE* Data, size_t Size, BitmapObject*& Out);
// An encoder checks its parameters first, then appends the file's bytes to Out.
typedef Status (*EncodeFunction)(const BitmapObject& Image, const EncoderParameters* Params, ByteSink& Out);

Status DecodeJpeg(const BYTE* Data, size_t Size, BitmapObject*& Out);
Status EncodeJpeg(const BitmapObject& Image, const EncoderParameters* Params, ByteSink& Out);
Status DecodePng(const BYTE* Data, size_t Size, BitmapObject*& Out);
Status EncodePng(const BitmapObject& Image, const EncoderParameters* Params, ByteSink& Out);
Status DecodeGif(const BYTE* Data, size_t Size, BitmapObject*& Out);
Status EncodeGif(const BitmapObject& Image, const EncoderParameters* Params, ByteSink& Out);
Status DecodeBmp(const BYTE* Data, size_t Size, BitmapObject*& Out);
Status EncodeBmp(const BitmapObject& Image, const EncoderParameters* Params, ByteSink& Out);

// True when Params holds no parameter, for the encoders that take none.
bool HasNoParameters(const EncoderParameters* Params);

// Straight-alpha rows of the whole image, four bytes a pixel (blue, green, red, alpha), packed
// without gaps; null when memory runs out. Encoders that cannot read the bitmap's rows directly
// read these.
OwnedBlock CopyAsArgb(const BitmapObject& Image);
} // namespace GdiplusStandIn
