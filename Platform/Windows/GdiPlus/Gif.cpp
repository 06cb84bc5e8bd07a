// The GIF codec on giflib: the first frame decoded onto a transparent canvas of the file's screen
// size, and bitmaps encoded as one opaque frame with an exact palette when they have at most 256
// colours, else with giflib's quantised one.
#include "GdiplusObjects.h"

#include <algorithm>
#include <cstring>

#include <gif_lib.h>

namespace GdiplusStandIn
{
namespace
{
struct MemoryReader
{
	const BYTE* Cursor;
	size_t Left;
};

int ReadFromMemory(GifFileType* Gif, GifByteType* To, int Count)
{
	MemoryReader& Reader = *(MemoryReader*)Gif->UserData;
	const size_t Taken = size_t(Count) < Reader.Left ? size_t(Count) : Reader.Left;
	std::memcpy(To, Reader.Cursor, Taken);
	Reader.Cursor += Taken;
	Reader.Left -= Taken;
	return int(Taken);
}

int WriteToSink(GifFileType* Gif, const GifByteType* From, int Count)
{
	return ((ByteSink*)Gif->UserData)->Append(From, size_t(Count)) ? Count : 0;
}

class OpenGif
{
public:
	explicit OpenGif(GifFileType* InGif) : Gif(InGif) {}
	~OpenGif()
	{
		int Error = 0;
		if (Gif)
			DGifCloseFile(Gif, &Error);
	}
	GifFileType* Get() const { return Gif; }

private:
	GifFileType* Gif;
};

// Reads the first frame's rows onto the canvas; false when the data do not decode.
bool ReadFrame(GifFileType* Gif, int Transparent, BitmapObject& Canvas)
{
	const GifImageDesc& Frame = Gif->Image;
	const ColorMapObject* Map = Frame.ColorMap ? Frame.ColorMap : Gif->SColorMap;
	if (!Map || Frame.Width < 1 || Frame.Height < 1 || CheckSize(Frame.Width, Frame.Height) != Ok)
		return false;
	std::unique_ptr<GifPixelType[]> Line(new (std::nothrow) GifPixelType[size_t(Frame.Width)]);
	if (!Line)
		return false;
	// Interlaced rows come in four passes: every eighth row from 0, every eighth from 4, every
	// fourth from 2, every second from 1.
	static const int PassStart[] = {0, 4, 2, 1};
	static const int PassStep[] = {8, 8, 4, 2};
	const int Passes = Frame.Interlace ? 4 : 1;
	for (int Pass = 0; Pass < Passes; Pass++)
		for (int Row = Frame.Interlace ? PassStart[Pass] : 0; Row < Frame.Height;
		        Row += Frame.Interlace ? PassStep[Pass] : 1)
		{
			if (DGifGetLine(Gif, Line.get(), Frame.Width) != GIF_OK)
				return false;
			const int Y = Frame.Top + Row;
			if (Y < 0 || Y >= Canvas.Height)
				continue;
			DWORD* Pixels = (DWORD*)Canvas.Row(Y);
			for (int Column = 0; Column < Frame.Width; Column++)
			{
				const int X = Frame.Left + Column;
				const int Index = Line[size_t(Column)];
				if (X < 0 || X >= Canvas.Width || Index == Transparent)
					continue;
				// An index past the palette shows as opaque black.
				DWORD Color = 0xFF000000;
				if (Index < Map->ColorCount)
				{
					const GifColorType& Entry = Map->Colors[Index];
					Color |= DWORD(Entry.Red) << 16 | DWORD(Entry.Green) << 8 | Entry.Blue;
				}
				Pixels[X] = Color;
			}
		}
	return true;
}

// Gives every colour its own palette entry, in the order of first use; false when there are more
// than 256. The colours are found through a table of twice the palette's size, by open addressing.
bool FindExactPalette(const DWORD* Pixels, size_t Count, GifColorType* Palette, int& PaletteSize, GifByteType* Indices)
{
	const DWORD Empty = 0xFFFFFFFF; // no pixel's colour: colours have no alpha bits
	DWORD Colors[512];
	int Entries[512];
	std::fill(Colors, Colors + 512, Empty);
	PaletteSize = 0;
	for (size_t Index = 0; Index < Count; Index++)
	{
		const DWORD Color = Pixels[Index] & 0xFFFFFF;
		size_t Slot = (Color * 2654435761u) >> 23;
		while (Colors[Slot] != Empty && Colors[Slot] != Color)
			Slot = (Slot + 1) & 511;
		if (Colors[Slot] == Empty)
		{
			if (PaletteSize == 256)
				return false;
			Colors[Slot] = Color;
			Entries[Slot] = PaletteSize;
			Palette[PaletteSize++] = {GifByteType(Color >> 16), GifByteType(Color >> 8), GifByteType(Color)};
		}
		Indices[Index] = GifByteType(Entries[Slot]);
	}
	return true;
}
} // namespace

Status DecodeGif(const BYTE* Data, size_t Size, BitmapObject*& Out)
{
	MemoryReader Reader = {Data, Size};
	int Error = 0;
	OpenGif Gif(DGifOpen(&Reader, &ReadFromMemory, &Error));
	if (!Gif.Get())
		return GenericError;
	if (Status Checked = CheckSize(Gif.Get()->SWidth, Gif.Get()->SHeight))
		return Checked == InvalidParameter ? GenericError : Checked;
	int Transparent = -1;
	for (;;)
	{
		GifRecordType Record;
		if (DGifGetRecordType(Gif.Get(), &Record) != GIF_OK)
			return GenericError;
		if (Record == TERMINATE_RECORD_TYPE)
			return GenericError; // no frame
		if (Record == EXTENSION_RECORD_TYPE)
		{
			int Code = 0;
			GifByteType* Block = nullptr;
			if (DGifGetExtension(Gif.Get(), &Code, &Block) != GIF_OK)
				return GenericError;
			GraphicsControlBlock Control;
			if (Code == GRAPHICS_EXT_FUNC_CODE && Block && Block[0] >= 4 &&
			        DGifExtensionToGCB(Block[0], Block + 1, &Control) == GIF_OK)
				Transparent = Control.TransparentColor;
			while (Block)
				if (DGifGetExtensionNext(Gif.Get(), &Block) != GIF_OK)
					return GenericError;
			continue;
		}
		if (Record != IMAGE_DESC_RECORD_TYPE)
			continue;
		if (DGifGetImageDesc(Gif.Get()) != GIF_OK)
			return GenericError;
		BitmapObject* Canvas = nullptr;
		if (Status Made = MakeOwnedBitmap(Gif.Get()->SWidth, Gif.Get()->SHeight, PixelFormat32bppARGB, true, Canvas))
			return Made;
		if (!ReadFrame(Gif.Get(), Transparent, *Canvas))
		{
			delete Canvas;
			return GenericError;
		}
		Out = Canvas;
		return Ok;
	}
}

Status EncodeGif(const BitmapObject& Image, const EncoderParameters* Params, ByteSink& Out)
{
	if (!HasNoParameters(Params))
		return InvalidParameter;
	OwnedBlock Argb = CopyAsArgb(Image);
	const size_t Count = size_t(Image.Width) * size_t(Image.Height);
	std::unique_ptr<GifByteType[]> Indices(new (std::nothrow) GifByteType[Count]);
	if (!Argb || !Indices)
		return OutOfMemory;
	const DWORD* Pixels = (const DWORD*)Argb.get();

	GifColorType Palette[256] = {};
	int PaletteSize = 0;
	if (!FindExactPalette(Pixels, Count, Palette, PaletteSize, Indices.get()))
	{
		std::unique_ptr<GifByteType[]> Planes(new (std::nothrow) GifByteType[Count * 3]);
		if (!Planes)
			return OutOfMemory;
		for (size_t Index = 0; Index < Count; Index++)
		{
			Planes[Index] = GifByteType(Pixels[Index] >> 16);
			Planes[Count + Index] = GifByteType(Pixels[Index] >> 8);
			Planes[2 * Count + Index] = GifByteType(Pixels[Index]);
		}
		PaletteSize = 256;
		if (GifQuantizeBuffer(unsigned(Image.Width), unsigned(Image.Height), &PaletteSize, Planes.get(),
		            Planes.get() + Count, Planes.get() + 2 * Count, Indices.get(), Palette) != GIF_OK)
			return OutOfMemory;
	}
	// A palette has a power of two entries, two at least.
	int MapSize = 2;
	while (MapSize < PaletteSize)
		MapSize *= 2;
	ColorMapObject* Map = GifMakeMapObject(MapSize, Palette);
	if (!Map)
		return OutOfMemory;
	int Error = 0;
	GifFileType* Gif = EGifOpen(&Out, &WriteToSink, &Error);
	bool bWritten = Gif && EGifPutScreenDesc(Gif, Image.Width, Image.Height, 8, 0, Map) == GIF_OK &&
	                EGifPutImageDesc(Gif, 0, 0, Image.Width, Image.Height, false, nullptr) == GIF_OK;
	for (INT Y = 0; bWritten && Y < Image.Height; Y++)
		bWritten = EGifPutLine(Gif, Indices.get() + size_t(Y) * size_t(Image.Width), Image.Width) == GIF_OK;
	if (Gif && EGifCloseFile(Gif, &Error) != GIF_OK)
		bWritten = false;
	GifFreeMapObject(Map);
	return bWritten ? Ok : OutOfMemory;
}
} // namespace GdiplusStandIn
