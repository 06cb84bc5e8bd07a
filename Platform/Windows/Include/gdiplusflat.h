// GDI+'s flat interface: bitmaps, graphics contexts, brushes and the image codecs, each object
// behind an opaque pointer that its own call releases.
//
// This GDI+ decodes and encodes JPEG (libjpeg-turbo), PNG (libpng), GIF (giflib, the first frame)
// and BMP (stb_image). It draws with pixman: source-over compositing and bilinear filtering, as
// GDI+'s default settings do, with pixel centres at half-pixel positions and the source's edge
// pixels extended outwards. Bitmaps come in PixelFormat24bppRGB, PixelFormat32bppRGB,
// PixelFormat32bppARGB and PixelFormat32bppPARGB; every decoded file is PixelFormat32bppARGB. A
// bitmap has 1 to 32,767 pixels each way and at most 2^26 pixels; larger ones are OutOfMemory.
//
// Statuses besides Ok: a null or out-of-range argument is InvalidParameter; a format the stand-in
// does not draw in is NotImplemented; locking a locked bitmap, or unlocking one that is not, is
// WrongState. Opening an image file: a file or folder that does not exist is FileNotFound, a file
// that cannot be opened otherwise is Win32Error, bytes that no decoder recognises are
// UnknownImageFormat, and a recognised file whose data do not decode is GenericError. Saving: a file
// that may not be written is AccessDenied, one that cannot be created or written otherwise is
// Win32Error.
#pragma once

#include "gdiplusimaging.h"
#include "gdiplustypes.h"
#include "wingdi.h"

namespace Gdiplus
{
// The objects the flat calls hand out. A GpBitmap is a GpImage, a GpSolidFill a GpBrush.
class GpImage
{
};
class GpBitmap : public GpImage
{
};
class GpGraphics
{
};
class GpBrush
{
};
class GpSolidFill : public GpBrush
{
};

typedef Status GpStatus;
typedef Rect GpRect;

namespace DllExports
{
extern "C"
{
	// The codec lists: the number of entries and the byte size of the whole block, then the block
	// itself into a buffer of that size. A count or size other than the ones given is GenericError.
	GpStatus WINGDIPAPI GdipGetImageEncodersSize(UINT* NumEncoders, UINT* Size);
	GpStatus WINGDIPAPI GdipGetImageEncoders(UINT NumEncoders, UINT Size, ImageCodecInfo* Encoders);
	GpStatus WINGDIPAPI GdipGetImageDecodersSize(UINT* NumDecoders, UINT* Size);
	GpStatus WINGDIPAPI GdipGetImageDecoders(UINT NumDecoders, UINT Size, ImageCodecInfo* Decoders);

	// A bitmap over a DIB's rows, which must outlive it: 24 or 32 bits a pixel, BI_RGB, rows
	// DWORD-aligned, bottom-up when biHeight is positive and top-down when it is negative. 32-bit
	// rows are PixelFormat32bppRGB: their fourth byte is not looked at.
	GpStatus WINGDIPAPI GdipCreateBitmapFromGdiDib(
	        GDIPCONST BITMAPINFO* GdiBitmapInfo, void* GdiBitmapData, GpBitmap** Bitmap);
	// A bitmap over Scan0's rows, Stride bytes apart (a multiple of 4, negative for rows that run
	// upwards in memory), which must outlive it; with Scan0 null, a bitmap of its own zeroed rows,
	// and Stride is not looked at.
	GpStatus WINGDIPAPI GdipCreateBitmapFromScan0(
	        INT Width, INT Height, INT Stride, PixelFormat Format, BYTE* Scan0, GpBitmap** Bitmap);
	// A bitmap decoded from a file; the file is closed again before the call returns.
	GpStatus WINGDIPAPI GdipCreateBitmapFromFile(GDIPCONST WCHAR* FileName, GpBitmap** Bitmap);
	GpStatus WINGDIPAPI GdipDisposeImage(GpImage* Image);

	GpStatus WINGDIPAPI GdipGetImagePixelFormat(GpImage* Image, PixelFormat* Format);
	GpStatus WINGDIPAPI GdipGetImageWidth(GpImage* Image, UINT* Width);
	GpStatus WINGDIPAPI GdipGetImageHeight(GpImage* Image, UINT* Height);

	// Locks Rect (null: the whole bitmap) for ImageLockModeRead and/or ImageLockModeWrite in one
	// of the four formats. In the bitmap's own format the locked data are its rows, with their
	// stride; in another they are a converted copy with a positive stride, written back at the
	// unlock when the lock was for writing. A caller's buffer (ImageLockModeUserInputBuf) is
	// NotImplemented.
	GpStatus WINGDIPAPI GdipBitmapLockBits(
	        GpBitmap* Bitmap, GDIPCONST GpRect* Rect, UINT Flags, PixelFormat Format, BitmapData* LockedBitmapData);
	GpStatus WINGDIPAPI GdipBitmapUnlockBits(GpBitmap* Bitmap, BitmapData* LockedBitmapData);

	// Encodes the image with the encoder whose Clsid is given and writes the file, replacing one
	// that is there. The JPEG encoder takes EncoderQuality, one Long value of at most 100 (75 when
	// it is not given); a value above 100 is InvalidParameter and writes nothing. Any other
	// parameter, or a parameter given to another encoder, is InvalidParameter; an unknown Clsid is
	// InvalidParameter too. The file is written only once the image is encoded.
	GpStatus WINGDIPAPI GdipSaveImageToFile(GpImage* Image, GDIPCONST WCHAR* FileName, GDIPCONST CLSID* ClsidEncoder,
	        GDIPCONST EncoderParameters* EncoderParams);

	// A graphics context that draws into the bitmap; it must be deleted before the bitmap is.
	GpStatus WINGDIPAPI GdipGetImageGraphicsContext(GpImage* Image, GpGraphics** Graphics);
	GpStatus WINGDIPAPI GdipDeleteGraphics(GpGraphics* Graphics);
	// Draws the whole image scaled into the rectangle; a negative width or height mirrors it.
	GpStatus WINGDIPAPI GdipDrawImageRectI(GpGraphics* Graphics, GpImage* Image, INT X, INT Y, INT Width, INT Height);
	// Fills the rectangle with the brush; a rectangle without area fills nothing.
	GpStatus WINGDIPAPI GdipFillRectangleI(GpGraphics* Graphics, GpBrush* Brush, INT X, INT Y, INT Width, INT Height);

	GpStatus WINGDIPAPI GdipCreateSolidFill(ARGB Color, GpSolidFill** Brush);
	GpStatus WINGDIPAPI GdipDeleteBrush(GpBrush* Brush);
}
} // namespace DllExports
} // namespace Gdiplus
