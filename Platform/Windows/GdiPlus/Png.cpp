// The PNG codec on libpng: every colour type, depth and interlacing decoded to 32-bit ARGB, and
// bitmaps encoded as 8-bit RGB or, with alpha, RGBA.
#include "GdiplusObjects.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

namespace GdiplusStandIn
{
namespace
{
struct MemoryReader
{
	const BYTE* Cursor;
	size_t Left;
};

void ReadFromMemory(png_structp Png, png_bytep To, size_t Count)
{
	MemoryReader& Reader = *(MemoryReader*)png_get_io_ptr(Png);
	if (Count > Reader.Left)
		png_error(Png, "the data end early");
	std::memcpy(To, Reader.Cursor, Count);
	Reader.Cursor += Count;
	Reader.Left -= Count;
}

void WriteToSink(png_structp Png, png_bytep From, size_t Count)
{
	if (!((ByteSink*)png_get_io_ptr(Png))->Append(From, Count))
		png_error(Png, "out of memory");
}

void FlushNothing(png_structp Png) {}

// An error jumps back to png_jmpbuf without a word on standard error; warnings are not looked at.
void JumpBack(png_structp Png, png_const_charp Message)
{
	png_longjmp(Png, 1);
}

void IgnoreWarning(png_structp Png, png_const_charp Message) {}
} // namespace

Status DecodePng(const BYTE* Data, size_t Size, BitmapObject*& Out)
{
	png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &JumpBack, &IgnoreWarning);
	png_infop Info = Png ? png_create_info_struct(Png) : nullptr;
	if (!Info)
	{
		png_destroy_read_struct(&Png, nullptr, nullptr);
		return OutOfMemory;
	}
	MemoryReader Reader = {Data, Size};
	// Written after setjmp and read after a jump back, so they must not live in registers.
	BitmapObject* volatile Bitmap = nullptr;
	png_bytep* volatile Rows = nullptr;
	volatile Status Failure = GenericError;
	if (setjmp(png_jmpbuf(Png)))
	{
		png_destroy_read_struct(&Png, &Info, nullptr);
		delete Bitmap;
		std::free(Rows);
		return Failure;
	}
	png_set_read_fn(Png, &Reader, &ReadFromMemory);
	png_set_user_limits(Png, MaxDimension, MaxDimension);
	png_read_info(Png, Info);
	const png_uint_32 Width = png_get_image_width(Png, Info);
	const png_uint_32 Height = png_get_image_height(Png, Info);
	if (Status Checked = CheckSize(Width, Height))
	{
		Failure = Checked == InvalidParameter ? GenericError : Checked;
		png_error(Png, "the picture is too large");
	}
	// Whatever the file holds becomes 8-bit blue, green, red, alpha.
	png_set_expand(Png);
	png_set_strip_16(Png);
	png_set_gray_to_rgb(Png);
	png_set_add_alpha(Png, 0xFF, PNG_FILLER_AFTER);
	png_set_bgr(Png);
	png_set_interlace_handling(Png);
	png_read_update_info(Png, Info);
	if (png_get_rowbytes(Png, Info) != size_t(Width) * 4)
		png_error(Png, "unexpected row layout");

	BitmapObject* Made = nullptr;
	if (Status Allocated = MakeOwnedBitmap(INT(Width), INT(Height), PixelFormat32bppARGB, false, Made))
	{
		Failure = Allocated;
		png_error(Png, "out of memory");
	}
	Bitmap = Made;
	png_bytep* RowList = (png_bytep*)std::malloc(sizeof(png_bytep) * Height);
	Rows = RowList;
	if (!RowList)
	{
		Failure = OutOfMemory;
		png_error(Png, "out of memory");
	}
	for (png_uint_32 Y = 0; Y < Height; Y++)
		RowList[Y] = Made->Row(INT(Y));
	png_read_image(Png, RowList);
	std::free(RowList);
	png_destroy_read_struct(&Png, &Info, nullptr);
	Out = Made;
	return Ok;
}

Status EncodePng(const BitmapObject& Image, const EncoderParameters* Params, ByteSink& Out)
{
	if (!HasNoParameters(Params))
		return InvalidParameter;
	// Straight alpha is written as it is; premultiplied rows are straightened first; opaque rows
	// lose their fourth byte.
	const FormatInfo& Format = *Image.Format;
	const bool bAlpha = Format.Format == PixelFormat32bppARGB || Format.Format == PixelFormat32bppPARGB;
	OwnedBlock Straight;
	const BYTE* First = Image.Scan0;
	INT Stride = Image.Stride;
	if (Format.Format == PixelFormat32bppPARGB)
	{
		Straight = CopyAsArgb(Image);
		if (!Straight)
			return OutOfMemory;
		First = Straight.get();
		Stride = Image.Width * 4;
	}
	png_bytep* RowList = (png_bytep*)std::malloc(sizeof(png_bytep) * size_t(Image.Height));
	if (!RowList)
		return OutOfMemory;
	for (INT Y = 0; Y < Image.Height; Y++)
		RowList[Y] = (png_bytep)(First + ptrdiff_t(Y) * Stride);

	png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &JumpBack, &IgnoreWarning);
	png_infop Info = Png ? png_create_info_struct(Png) : nullptr;
	if (!Info)
	{
		png_destroy_write_struct(&Png, nullptr);
		std::free(RowList);
		return OutOfMemory;
	}
	if (setjmp(png_jmpbuf(Png)))
	{
		png_destroy_write_struct(&Png, &Info);
		std::free(RowList);
		return OutOfMemory;
	}
	png_set_write_fn(Png, &Out, &WriteToSink, &FlushNothing);
	png_set_IHDR(Png, Info, png_uint_32(Image.Width), png_uint_32(Image.Height), 8,
	        bAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
	        PNG_FILTER_TYPE_DEFAULT);
	png_write_info(Png, Info);
	png_set_bgr(Png);
	if (!bAlpha && Format.BytesPerPixel == 4)
		png_set_filler(Png, 0, PNG_FILLER_AFTER);
	png_write_image(Png, RowList);
	png_write_end(Png, nullptr);
	png_destroy_write_struct(&Png, &Info);
	std::free(RowList);
	return Ok;
}
} // namespace GdiplusStandIn
