// The BMP codec on stb_image: Windows bitmaps of every depth stb_image reads decoded to 32-bit
// ARGB, and bitmaps encoded as 24-bit files or, with alpha, 32-bit ones.
#include "GdiplusObjects.h"

#include <climits>
#include <new>
#include <utility>

#include <stb_image.h>
#include <stb_image_write.h>

namespace GdiplusStandIn
{
namespace
{
struct SinkWriter
{
	ByteSink* Sink;
	bool bFailed; // stb_image_write has no way to stop, so a failed append shows here afterwards
};

void WriteToSink(void* Context, void* Data, int Count)
{
	SinkWriter& Writer = *(SinkWriter*)Context;
	if (!Writer.bFailed && !Writer.Sink->Append(Data, size_t(Count)))
		Writer.bFailed = true;
}
} // namespace

Status DecodeBmp(const BYTE* Data, size_t Size, BitmapObject*& Out)
{
	if (Size > size_t(INT_MAX))
		return OutOfMemory;
	int Width = 0, Height = 0, Channels = 0;
	if (!stbi_info_from_memory(Data, int(Size), &Width, &Height, &Channels))
		return GenericError;
	if (Status Checked = CheckSize(Width, Height))
		return Checked == InvalidParameter ? GenericError : Checked;
	// Red, green, blue, alpha; alpha 255 for files without it.
	BYTE* Rgba = stbi_load_from_memory(Data, int(Size), &Width, &Height, &Channels, 4);
	if (!Rgba)
		return GenericError;
	BitmapObject* Bitmap = new (std::nothrow) BitmapObject;
	if (!Bitmap)
	{
		stbi_image_free(Rgba);
		return OutOfMemory;
	}
	for (BYTE *Pixel = Rgba, *End = Rgba + size_t(Width) * size_t(Height) * 4; Pixel != End; Pixel += 4)
		std::swap(Pixel[0], Pixel[2]);
	Bitmap->Width = Width;
	Bitmap->Height = Height;
	Bitmap->Format = FindFormat(PixelFormat32bppARGB);
	Bitmap->Scan0 = Rgba;
	Bitmap->Stride = Width * 4;
	Bitmap->Owned = OwnedBlock(Rgba, FreeDeleter{&stbi_image_free});
	Out = Bitmap;
	return Ok;
}

Status EncodeBmp(const BitmapObject& Image, const EncoderParameters* Params, ByteSink& Out)
{
	if (!HasNoParameters(Params))
		return InvalidParameter;
	const bool bAlpha = Image.Format->Format == PixelFormat32bppARGB || Image.Format->Format == PixelFormat32bppPARGB;
	const int Channels = bAlpha ? 4 : 3;
	OwnedBlock Argb = CopyAsArgb(Image);
	if (!Argb)
		return OutOfMemory;
	// stb_image_write takes red, green, blue (and alpha) packed; the conversion runs in place.
	BYTE* To = Argb.get();
	for (const BYTE *From = Argb.get(), *End = From + size_t(Image.Width) * size_t(Image.Height) * 4; From != End;
	        From += 4, To += Channels)
	{
		const BYTE Blue = From[0], Green = From[1], Red = From[2], Alpha = From[3];
		To[0] = Red;
		To[1] = Green;
		To[2] = Blue;
		if (bAlpha)
			To[3] = Alpha;
	}
	SinkWriter Writer = {&Out, false};
	if (!stbi_write_bmp_to_func(&WriteToSink, &Writer, Image.Width, Image.Height, Channels, Argb.get()) ||
	        Writer.bFailed)
		return OutOfMemory;
	return Ok;
}
} // namespace GdiplusStandIn
