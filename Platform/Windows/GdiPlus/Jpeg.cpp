// The JPEG codec on libjpeg-turbo: baseline and progressive files decoded to 32-bit ARGB, and any
// bitmap encoded from its own rows at the quality asked for.
#include "GdiplusObjects.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace GdiplusStandIn
{
namespace
{
// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to
// the call that started the work. Warnings (a file cut short, for one) are not errors: the
// missing rows decode grey, as other decoders show them.
struct JumpingErrors
{
	jpeg_error_mgr Manager;
	std::jmp_buf Jump;
};

void JumpBack(j_common_ptr Info)
{
	std::longjmp(((JumpingErrors*)Info->err)->Jump, 1);
}

void IgnoreMessage(j_common_ptr Info) {}

void SetUpErrors(JumpingErrors& Errors)
{
	jpeg_std_error(&Errors.Manager);
	Errors.Manager.error_exit = &JumpBack;
	Errors.Manager.output_message = &IgnoreMessage;
}

// The encoder's output, handed to libjpeg a block at a time.
struct SinkDestination
{
	jpeg_destination_mgr Manager;
	ByteSink* Sink;
	JOCTET Block[16384];
};

void StartDestination(j_compress_ptr Info)
{
	SinkDestination& Destination = *(SinkDestination*)Info->dest;
	Destination.Manager.next_output_byte = Destination.Block;
	Destination.Manager.free_in_buffer = sizeof(Destination.Block);
}

boolean FlushBlock(j_compress_ptr Info)
{
	SinkDestination& Destination = *(SinkDestination*)Info->dest;
	if (!Destination.Sink->Append(Destination.Block, sizeof(Destination.Block)))
		ERREXIT(Info, JERR_OUT_OF_MEMORY);
	StartDestination(Info);
	return TRUE;
}

void FinishDestination(j_compress_ptr Info)
{
	SinkDestination& Destination = *(SinkDestination*)Info->dest;
	const size_t Used = sizeof(Destination.Block) - Destination.Manager.free_in_buffer;
	if (!Destination.Sink->Append(Destination.Block, Used))
		ERREXIT(Info, JERR_OUT_OF_MEMORY);
}

// The quality from the parameters: 75 without one, false for a parameter the encoder does not take.
bool ReadQuality(const EncoderParameters* Params, int& Quality)
{
	Quality = 75;
	if (!Params)
		return true;
	for (UINT Index = 0; Index < Params->Count; Index++)
	{
		const EncoderParameter& Param = Params->Parameter[Index];
		if (Param.Guid != EncoderQuality || Param.Type != EncoderParameterValueTypeLong || Param.NumberOfValues != 1 ||
		        !Param.Value)
			return false;
		const ULONG Value = *(const ULONG*)Param.Value;
		if (Value > 100)
			return false;
		Quality = int(Value);
	}
	return true;
}
} // namespace

Status DecodeJpeg(const BYTE* Data, size_t Size, BitmapObject*& Out)
{
	jpeg_decompress_struct Info;
	JumpingErrors Errors;
	SetUpErrors(Errors);
	Info.err = &Errors.Manager;
	// Written after setjmp and read after a jump back, so it must not live in a register.
	BitmapObject* volatile Bitmap = nullptr;
	if (setjmp(Errors.Jump))
	{
		jpeg_destroy_decompress(&Info);
		delete Bitmap;
		return GenericError;
	}
	jpeg_create_decompress(&Info);
	jpeg_mem_src(&Info, Data, (unsigned long)Size);
	jpeg_read_header(&Info, TRUE);
	if (Status Checked = CheckSize(Info.image_width, Info.image_height))
	{
		jpeg_destroy_decompress(&Info);
		return Checked == InvalidParameter ? GenericError : Checked;
	}
	// Blue, green, red and 255 in the fourth byte: 32-bit ARGB as it lies in memory.
	Info.out_color_space = JCS_EXT_BGRA;
	jpeg_start_decompress(&Info);
	BitmapObject* Made = nullptr;
	if (Status Allocated = MakeOwnedBitmap(Info.output_width, Info.output_height, PixelFormat32bppARGB, false, Made))
	{
		jpeg_destroy_decompress(&Info);
		return Allocated;
	}
	Bitmap = Made;
	while (Info.output_scanline < Info.output_height)
	{
		JSAMPROW Rows[16];
		const JDIMENSION Left = Info.output_height - Info.output_scanline;
		const JDIMENSION Count = Left < 16 ? Left : 16;
		for (JDIMENSION Index = 0; Index < Count; Index++)
			Rows[Index] = Made->Row(INT(Info.output_scanline + Index));
		jpeg_read_scanlines(&Info, Rows, Count);
	}
	jpeg_finish_decompress(&Info);
	jpeg_destroy_decompress(&Info);
	Out = Made;
	return Ok;
}

Status EncodeJpeg(const BitmapObject& Image, const EncoderParameters* Params, ByteSink& Out)
{
	int Parsed = 75;
	if (!ReadQuality(Params, Parsed))
		return InvalidParameter;
	// Read after setjmp, so it must not live in a register.
	const volatile int Quality = Parsed;
	// The rows go to libjpeg as they are: blue, green, red and a fourth byte it skips, or three
	// bytes at 24 bits. Alpha is dropped, so premultiplied pixels look as if drawn over black.
	const bool bThreeBytes = Image.Format->BytesPerPixel == 3;
	jpeg_compress_struct Info;
	JumpingErrors Errors;
	SetUpErrors(Errors);
	Info.err = &Errors.Manager;
	SinkDestination Destination;
	Destination.Sink = &Out;
	Destination.Manager.init_destination = &StartDestination;
	Destination.Manager.empty_output_buffer = &FlushBlock;
	Destination.Manager.term_destination = &FinishDestination;
	if (setjmp(Errors.Jump))
	{
		jpeg_destroy_compress(&Info);
		return OutOfMemory;
	}
	jpeg_create_compress(&Info);
	Info.dest = &Destination.Manager;
	Info.image_width = JDIMENSION(Image.Width);
	Info.image_height = JDIMENSION(Image.Height);
	Info.input_components = bThreeBytes ? 3 : 4;
	Info.in_color_space = bThreeBytes ? JCS_EXT_BGR : JCS_EXT_BGRX;
	jpeg_set_defaults(&Info);
	jpeg_set_quality(&Info, Quality, TRUE);
	jpeg_start_compress(&Info, TRUE);
	while (Info.next_scanline < Info.image_height)
	{
		JSAMPROW Rows[16];
		const JDIMENSION Left = Info.image_height - Info.next_scanline;
		const JDIMENSION Count = Left < 16 ? Left : 16;
		for (JDIMENSION Index = 0; Index < Count; Index++)
			Rows[Index] = Image.Row(INT(Info.next_scanline + Index));
		jpeg_write_scanlines(&Info, Rows, Count);
	}
	jpeg_finish_compress(&Info);
	jpeg_destroy_compress(&Info);
	return Ok;
}
} // namespace GdiplusStandIn
