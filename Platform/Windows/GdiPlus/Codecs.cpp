// The codecs: their list entries, the encoder and decoder lists, and images read from and written
// to files through the kernel's file calls.
#include "GdiplusObjects.h"

#include <climits>
#include <cstring>
#include <string>

#include "Windows.h"

using namespace GdiplusStandIn;

// Offers the built-in image codecs from one table: it lists them to callers, picks a decoder by a
// file's first bytes and an encoder by its class id. Loading reads the whole file into memory,
// matches a signature and passes the bytes to that decoder. Saving encodes into a growing memory
// sink and opens the target only once that has succeeded, so a failed encode leaves an existing
// file untouched. The encoder and decoder lists are the same, and a caller must ask for their size
// before fetching them.
extern "C"
{
	const GUID Gdiplus::ImageFormatMemoryBMP = {
	        0xB96B3CAA, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
	const GUID Gdiplus::ImageFormatBMP = {0xB96B3CAB, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
	const GUID Gdiplus::ImageFormatJPEG = {
	        0xB96B3CAE, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
	const GUID Gdiplus::ImageFormatPNG = {0xB96B3CAF, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
	const GUID Gdiplus::ImageFormatGIF = {0xB96B3CB0, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
	const GUID Gdiplus::EncoderQuality = {0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};
}

namespace
{
// One row serves three uses: GetList publishes the ids, texts and signatures, FindDecoder matches
// the signatures, and loading and saving call the two function pointers.
struct Codec
{
	CLSID Clsid;
	const GUID* Format;
	const WCHAR* Name;
	const WCHAR* Description;
	const WCHAR* Extensions;
	const WCHAR* MimeType;
	DWORD SigCount;
	DWORD SigSize;
	const BYTE* SigPatterns; // SigCount x SigSize bytes
	// Same shape as SigPatterns. The masked data is compared with the unmasked pattern, so a
	// pattern may only have bits set that its mask has too.
	const BYTE* SigMasks;
	DecodeFunction Decode;
	EncodeFunction Encode;
};

const BYTE BmpPattern[] = {'B', 'M'};
const BYTE BmpMask[] = {0xFF, 0xFF};
const BYTE JpegPattern[] = {0xFF, 0xD8};
const BYTE JpegMask[] = {0xFF, 0xFF};
const BYTE GifPatterns[] = {'G', 'I', 'F', '8', '9', 'a', 'G', 'I', 'F', '8', '7', 'a'};
const BYTE GifMasks[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const BYTE PngPattern[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
const BYTE PngMask[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Every codec encodes and decodes; the lists give them in this order.
const Codec Codecs[] = {
        {{0x557CF400, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}}, &ImageFormatBMP,
                u"Built-in BMP Codec", u"BMP", u"*.BMP;*.DIB;*.RLE", u"image/bmp", 1, 2, BmpPattern, BmpMask,
                &DecodeBmp, &EncodeBmp},
        {{0x557CF401, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}}, &ImageFormatJPEG,
                u"Built-in JPEG Codec", u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"image/jpeg", 1, 2, JpegPattern,
                JpegMask, &DecodeJpeg, &EncodeJpeg},
        {{0x557CF402, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}}, &ImageFormatGIF,
                u"Built-in GIF Codec", u"GIF", u"*.GIF", u"image/gif", 2, 6, GifPatterns, GifMasks, &DecodeGif,
                &EncodeGif},
        {{0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}}, &ImageFormatPNG,
                u"Built-in PNG Codec", u"PNG", u"*.PNG", u"image/png", 1, 8, PngPattern, PngMask, &DecodePng,
                &EncodePng},
};

const DWORD CodecFlags =
        ImageCodecFlagsEncoder | ImageCodecFlagsDecoder | ImageCodecFlagsSupportBitmap | ImageCodecFlagsBuiltin;

size_t TextBytes(const WCHAR* Text)
{
	// Counts the terminating zero as well: "image/bmp" has 9 characters and takes (9 + 1) * 2 = 20
	// bytes.
	return (std::char_traits<WCHAR>::length(Text) + 1) * sizeof(WCHAR);
}

// The list block: the entries, then each entry's texts and signature bytes.
UINT ListSize()
{
	size_t Size = sizeof(Codecs) / sizeof(Codecs[0]) * sizeof(ImageCodecInfo);
	// This sum must match what GetList places, byte for byte. The signature bytes count twice,
	// once for the patterns and once for the masks: GIF takes 2 * 2 * 6 = 24.
	for (const Codec& Entry : Codecs)
		Size += TextBytes(Entry.Name) + TextBytes(Entry.Description) + TextBytes(Entry.Extensions) +
		        TextBytes(Entry.MimeType) + 2 * Entry.SigCount * Entry.SigSize;
	return UINT(Size);
}

const UINT CodecCount = UINT(sizeof(Codecs) / sizeof(Codecs[0]));

Status GetListSize(UINT* Count, UINT* Size)
{
	if (!Count || !Size)
		return InvalidParameter;
	*Count = CodecCount;
	*Size = ListSize();
	return Ok;
}

Status GetList(UINT Count, UINT Size, ImageCodecInfo* List)
{
	if (!List)
		return InvalidParameter;
	// Both values must be exactly those GetListSize gave; a larger buffer is refused too.
	if (Count != CodecCount || Size != ListSize())
		return GenericError;
	// Texts and signatures follow the entry array in the same block, and the entries point into
	// it, so the caller frees one block and a plain copy elsewhere would still refer to this one.
	// Pattern and mask together take an even number of bytes, which keeps the next entry's 16-bit
	// texts aligned.
	BYTE* Tail = (BYTE*)(List + CodecCount);
	auto Place = [&Tail](const void* From, size_t Bytes)
	{
		BYTE* At = Tail;
		std::memcpy(At, From, Bytes);
		Tail += Bytes;
		return At;
	};
	for (UINT Index = 0; Index < CodecCount; Index++)
	{
		const Codec& Entry = Codecs[Index];
		ImageCodecInfo& Info = List[Index];
		Info.Clsid = Entry.Clsid;
		Info.FormatID = *Entry.Format;
		Info.CodecName = (const WCHAR*)Place(Entry.Name, TextBytes(Entry.Name));
		Info.DllName = nullptr;
		Info.FormatDescription = (const WCHAR*)Place(Entry.Description, TextBytes(Entry.Description));
		Info.FilenameExtension = (const WCHAR*)Place(Entry.Extensions, TextBytes(Entry.Extensions));
		Info.MimeType = (const WCHAR*)Place(Entry.MimeType, TextBytes(Entry.MimeType));
		Info.Flags = CodecFlags;
		Info.Version = 1;
		Info.SigCount = Entry.SigCount;
		Info.SigSize = Entry.SigSize;
		Info.SigPattern = Place(Entry.SigPatterns, Entry.SigCount * Entry.SigSize);
		Info.SigMask = Place(Entry.SigMasks, Entry.SigCount * Entry.SigSize);
	}
	return Ok;
}

// The decoder one of whose signatures the bytes begin with.
const Codec* FindDecoder(const BYTE* Data, size_t Size)
{
	for (const Codec& Entry : Codecs)
		for (DWORD Sig = 0; Sig < Entry.SigCount; Sig++)
		{
			// Signatures lie end to end: the second one of GIF starts at 1 * 6, the "GIF87a" half.
			const BYTE* Pattern = Entry.SigPatterns + Sig * Entry.SigSize;
			const BYTE* Mask = Entry.SigMasks + Sig * Entry.SigSize;
			// The length is tested first so that short or empty data is never read past its end;
			// it simply matches nothing.
			bool bMatches = Size >= Entry.SigSize;
			for (DWORD Index = 0; bMatches && Index < Entry.SigSize; Index++)
				bMatches = (Data[Index] & Mask[Index]) == Pattern[Index];
			if (bMatches)
				return &Entry;
		}
	return nullptr;
}

// Closes the handle on every way out of the functions below. A failed CreateFileW gives
// INVALID_HANDLE_VALUE rather than null, so that is the value left unclosed.
class OpenFile
{
public:
	explicit OpenFile(HANDLE InHandle) : Handle(InHandle) {}
	~OpenFile()
	{
		if (Handle != INVALID_HANDLE_VALUE)
			CloseHandle(Handle);
	}
	HANDLE Get() const { return Handle; }

private:
	HANDLE Handle;
};

// The whole file into Out, or the status for why not.
Status ReadImageFile(const WCHAR* Path, OwnedBlock& Out, size_t& Size)
{
	OpenFile File(
	        CreateFileW(Path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
	if (File.Get() == INVALID_HANDLE_VALUE)
	{
		const DWORD Error = GetLastError();
		return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND ? FileNotFound : Win32Error;
	}
	DWORD High = 0;
	const DWORD Low = GetFileSize(File.Get(), &High);
	// INVALID_FILE_SIZE can also be the true low half of a large size, so only the last error
	// tells a failure from a result.
	if (Low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS)
		return Win32Error;
	// The decoders take sizes as int.
	if (High != 0 || Low > DWORD(INT_MAX))
		return OutOfMemory;
	// An empty file still gets one byte, because malloc(0) may return null and would then look
	// like a lack of memory.
	Out.reset((BYTE*)std::malloc(Low ? Low : 1));
	if (!Out)
		return OutOfMemory;
	DWORD Done = 0;
	// ReadFile may deliver less than asked, so reading goes on from Done. A read of 0 bytes means
	// the file ended sooner than its size said, and Size then reports what really arrived.
	while (Done < Low)
	{
		DWORD Read = 0;
		if (!ReadFile(File.Get(), Out.get() + Done, Low - Done, &Read, nullptr))
			return Win32Error;
		if (Read == 0)
			break;
		Done += Read;
	}
	Size = Done;
	return Ok;
}

Status WriteImageFile(const WCHAR* Path, const ByteSink& Bytes)
{
	// CREATE_ALWAYS empties an existing file at once, so a write that fails later leaves a partial
	// file behind.
	OpenFile File(CreateFileW(Path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
	if (File.Get() == INVALID_HANDLE_VALUE)
	{
		const DWORD Error = GetLastError();
		return Error == ERROR_ACCESS_DENIED || Error == ERROR_WRITE_PROTECT ? AccessDenied : Win32Error;
	}
	size_t Done = 0;
	while (Done < Bytes.GetSize())
	{
		const size_t Left = Bytes.GetSize() - Done;
		// WriteFile counts in a DWORD, so large output goes in pieces of at most 1 GiB: 2.5 GiB
		// takes at least three writes.
		const DWORD Piece = Left > (1u << 30) ? DWORD(1u << 30) : DWORD(Left);
		DWORD Written = 0;
		// A write of 0 bytes counts as failure, since the loop would otherwise never end.
		if (!WriteFile(File.Get(), Bytes.GetData() + Done, Piece, &Written, nullptr) || Written == 0)
			return Win32Error;
		Done += Written;
	}
	return Ok;
}
} // namespace

namespace GdiplusStandIn
{
bool ByteSink::Append(const void* Bytes, size_t Count)
{
	// Size never exceeds Capacity, so this subtraction cannot wrap, whereas Size + Count could.
	if (Count > Capacity - Size)
	{
		size_t Wanted = Capacity ? Capacity : 4096;
		// Doubles until the free part holds Count. With 4000 of 4096 bytes used and 5000 to add,
		// 8192 leaves 4192, which is too little, and 16384 leaves 12384.
		while (Wanted - Size < Count)
		{
			if (Wanted > SIZE_MAX / 2)
				return false;
			Wanted *= 2;
		}
		// A failed realloc leaves the old block valid, so Data is replaced only afterwards and the
		// sink keeps the bytes it already had.
		BYTE* Grown = (BYTE*)std::realloc(Data, Wanted);
		if (!Grown)
			return false;
		Data = Grown;
		Capacity = Wanted;
	}
	std::memcpy(Data + Size, Bytes, Count);
	Size += Count;
	return true;
}

bool HasNoParameters(const EncoderParameters* Params)
{
	return !Params || Params->Count == 0;
}
} // namespace GdiplusStandIn

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipGetImageEncodersSize(UINT* NumEncoders, UINT* Size)
{
	return GetListSize(NumEncoders, Size);
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipGetImageEncoders(UINT NumEncoders, UINT Size, ImageCodecInfo* Encoders)
{
	return GetList(NumEncoders, Size, Encoders);
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipGetImageDecodersSize(UINT* NumDecoders, UINT* Size)
{
	return GetListSize(NumDecoders, Size);
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipGetImageDecoders(UINT NumDecoders, UINT Size, ImageCodecInfo* Decoders)
{
	return GetList(NumDecoders, Size, Decoders);
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipCreateBitmapFromFile(GDIPCONST WCHAR* FileName, GpBitmap** Bitmap)
{
	if (!FileName || !Bitmap)
		return InvalidParameter;
	OwnedBlock Bytes;
	size_t Size = 0;
	if (Status Read = ReadImageFile(FileName, Bytes, Size))
		return Read;
	const Codec* Decoder = FindDecoder(Bytes.get(), Size);
	if (!Decoder)
		return UnknownImageFormat;
	BitmapObject* Decoded = nullptr;
	// The file's bytes are freed on return, so a decoder must give its bitmap memory of its own.
	// Decoding into a local leaves the caller's pointer unchanged on failure.
	const Status Result = Decoder->Decode(Bytes.get(), Size, Decoded);
	if (Result == Ok)
		*Bitmap = Decoded;
	return Result;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipSaveImageToFile(
        GpImage* Image, GDIPCONST WCHAR* FileName, GDIPCONST CLSID* ClsidEncoder, GDIPCONST EncoderParameters* Params)
{
	if (!Image || !FileName || !ClsidEncoder)
		return InvalidParameter;
	const Codec* Encoder = nullptr;
	// The class ids in the table all differ, so going on after a match cannot change the result.
	for (const Codec& Entry : Codecs)
		if (Entry.Clsid == *ClsidEncoder)
			Encoder = &Entry;
	if (!Encoder)
		return InvalidParameter;
	ByteSink Bytes;
	if (Status Encoded = Encoder->Encode(*AsBitmap(Image), Params, Bytes))
		return Encoded;
	return WriteImageFile(FileName, Bytes);
}
