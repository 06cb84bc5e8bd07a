// GDI+'s imaging types: codec descriptions, locked pixel data, encoder parameters, and the ids of
// the image formats and of the encoder quality parameter.
#pragma once

#include "gdipluspixelformats.h"
#include "guiddef.h"

namespace Gdiplus
{
enum ImageCodecFlags
{
	ImageCodecFlagsEncoder = 0x00000001,
	ImageCodecFlagsDecoder = 0x00000002,
	ImageCodecFlagsSupportBitmap = 0x00000004,
	ImageCodecFlagsSupportVector = 0x00000008,
	ImageCodecFlagsSeekableEncode = 0x00000010,
	ImageCodecFlagsBlockingDecode = 0x00000020,
	ImageCodecFlagsBuiltin = 0x00010000,
	ImageCodecFlagsSystem = 0x00020000,
	ImageCodecFlagsUser = 0x00040000,
};

// One entry of the encoder or decoder list. The list is one block: the entries, then the texts
// and signature bytes they point to.
struct ImageCodecInfo
{
	CLSID Clsid;                    // names the codec to GdipSaveImageToFile
	GUID FormatID;                  // the ImageFormat... id of its file format
	const WCHAR* CodecName;         // a readable name
	const WCHAR* DllName;           // null for a built-in codec
	const WCHAR* FormatDescription; // "JPEG", "PNG" ...
	const WCHAR* FilenameExtension; // "*.JPG;*.JPEG;..."
	const WCHAR* MimeType;          // "image/jpeg" ...
	DWORD Flags;                    // ImageCodecFlags
	DWORD Version;                  // 1
	DWORD SigCount;                 // the number of signatures
	DWORD SigSize;                  // the bytes of each signature
	const BYTE* SigPattern;         // SigCount patterns of SigSize bytes that a file of the format begins with
	const BYTE* SigMask;            // SigCount masks: a file byte ANDed with its mask byte equals the pattern byte
};

enum ImageLockMode
{
	ImageLockModeRead = 0x0001,
	ImageLockModeWrite = 0x0002,
	ImageLockModeUserInputBuf = 0x0004,
};

// The pixels of a locked rectangle: row y of the rectangle begins at Scan0 + y * Stride, and Stride
// is negative when the rows lie bottom-up in memory.
struct BitmapData
{
	UINT Width;
	UINT Height;
	INT Stride;
	Gdiplus::PixelFormat PixelFormat;
	void* Scan0;
	UINT_PTR Reserved;
};

enum EncoderParameterValueType
{
	EncoderParameterValueTypeByte = 1,
	EncoderParameterValueTypeASCII = 2,
	EncoderParameterValueTypeShort = 3,
	EncoderParameterValueTypeLong = 4, // 32-bit unsigned values
	EncoderParameterValueTypeRational = 5,
	EncoderParameterValueTypeLongRange = 6,
	EncoderParameterValueTypeUndefined = 7,
	EncoderParameterValueTypeRationalRange = 8,
	EncoderParameterValueTypePointer = 9,
};

struct EncoderParameter
{
	GUID Guid;            // which parameter
	ULONG NumberOfValues; // values at Value
	ULONG Type;           // EncoderParameterValueType
	void* Value;          // the values
};

// Count parameters; a block with more than one is allocated with room for them after the first.
struct EncoderParameters
{
	UINT Count;
	EncoderParameter Parameter[1];
};

extern "C"
{
	extern const GUID ImageFormatMemoryBMP;
	extern const GUID ImageFormatBMP;
	extern const GUID ImageFormatJPEG;
	extern const GUID ImageFormatPNG;
	extern const GUID ImageFormatGIF;
	// The JPEG encoder's quality, one Long value from 0 (smallest file) to 100 (best picture).
	extern const GUID EncoderQuality;
}
} // namespace Gdiplus
