// The GDI+ work of the graphics services over bitmap holders: scaling, saving as JPEG, loading any
// image file GDI+ decodes, copying a GDI+ bitmap into a holder, and finding codecs.
//
// Every operation returns a GDI+ status: Ok, one of its own (GenericError when GDI+ makes no
// bitmap or the codec list cannot be read, InvalidParameter for a target size of 0,
// NotImplemented for a MIME type no codec has, UnknownImageFormat for an image format id other
// than JpegImageFormat, ValueOverflow for an image too large for a holder) or one GDI+ returned
// from drawing, locking or saving, passed on unchanged. A holder is left as it was whenever the
// result is not Ok.
#pragma once

#include "BitmapHolder.h"
#include "gdiplus.h"

// The one image format id there is: JPEG.
const INT JpegImageFormat = 1;

// The codec of the first encoder (bEncoder) or decoder in GDI+'s list whose MIME type equals
// MimeType, case-sensitively. Clsid is written only on success.
Gdiplus::Status GetCodecClsid(const WCHAR* MimeType, bool bEncoder, CLSID& Clsid);
// The codec for an image format id: "image/jpeg" for JpegImageFormat, else UnknownImageFormat.
Gdiplus::Status GetImageFormatClsid(INT Format, bool bEncoder, CLSID& Clsid);

// Scales the holder to NewWidth x NewHeight. Mode 0 (or negative) stretches; a positive mode keeps
// the aspect ratio with the picture at the top left, and mode 3 keeps it centred. With a positive
// mode and a Fill other than 0, the bars the picture leaves are filled with Fill (ARGB), drawn
// over what the new bitmap starts with; otherwise they keep it. A target side of 0 is
// InvalidParameter; an empty holder, or a target GDI+ cannot make, is GenericError.
Gdiplus::Status ScaleBitmap(BitmapHolder& Holder, INT NewWidth, INT NewHeight, INT Mode, Gdiplus::ARGB Fill);

// Writes the bitmap to Path as a JPEG file with the given quality, passed to the encoder as it is.
Gdiplus::Status SaveBitmapJpeg(const WCHAR* Path, const BitmapWrapper& Wrapper, INT Format, INT Quality);

// Decodes the image file at Path into the holder as 32-bit ARGB; GenericError when GDI+ cannot
// make a bitmap from the file.
Gdiplus::Status LoadBitmapFromFile(const WCHAR* Path, BitmapHolder& Holder);

// Copies the whole bitmap into the holder as 32-bit ARGB, top row first, whichever way its locked
// rows run. A lock GDI+ refuses returns its status, and no pixel is read.
Gdiplus::Status CopyGdiplusBitmap(BitmapHolder& Holder, Gdiplus::GpBitmap* Bitmap);
