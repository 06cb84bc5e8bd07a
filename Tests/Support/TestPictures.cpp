// Test pictures and their files, written with libpng, giflib, stb_image_write and libjpeg.
#include "TestPictures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <stb_image_write.h>

TestPicture MakeGradient(int Width, int Height)
{
	TestPicture Picture;
	Picture.Width = Width;
	Picture.Height = Height;
	for (int Y = 0; Y < Height; Y++)
		for (int X = 0; X < Width; X++)
		{
			// Dividing by Width - 1 lets the last column reach 255; a single column would divide
			// by zero and gets 0. With Width 5, X = 2 gives 510 / 4 = 127.
			const uint32_t Red = Width > 1 ? uint32_t(X * 255 / (Width - 1)) : 0;
			const uint32_t Green = Height > 1 ? uint32_t(Y * 255 / (Height - 1)) : 0;
			Picture.Pixels.push_back(0xFF000000u | Red << 16 | Green << 8 | 0x40u);
		}
	return Picture;
}

TestPicture MakeSolid(int Width, int Height, uint32_t Color)
{
	TestPicture Picture;
	Picture.Width = Width;
	Picture.Height = Height;
	Picture.Pixels.assign(size_t(Width) * size_t(Height), Color);
	return Picture;
}

// Shifting takes the low byte first on any machine, so 0xFF102040 becomes 40 20 10 FF: blue,
// green, red, alpha.
std::vector<uint8_t> PictureBytes(const TestPicture& Picture)
{
	std::vector<uint8_t> Bytes(Picture.Pixels.size() * 4);
	for (size_t Index = 0; Index < Picture.Pixels.size(); Index++)
		for (int Byte = 0; Byte < 4; Byte++)
			Bytes[Index * 4 + size_t(Byte)] = uint8_t(Picture.Pixels[Index] >> (8 * Byte));
	return Bytes;
}

bool WritePngFile(const std::string& Path, const TestPicture& Picture, bool bAlpha)
{
	png_image Image;
	// libpng's simplified API expects a cleared structure with its version set before anything
	// else.
	std::memset(&Image, 0, sizeof(Image));
	Image.version = PNG_IMAGE_VERSION;
	Image.width = png_uint_32(Picture.Width);
	Image.height = png_uint_32(Picture.Height);
	Image.format = bAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
	std::vector<uint8_t> Rows;
	for (uint32_t Pixel : Picture.Pixels)
	{
		Rows.insert(Rows.end(), {uint8_t(Pixel), uint8_t(Pixel >> 8), uint8_t(Pixel >> 16)});
		if (bAlpha)
			Rows.push_back(uint8_t(Pixel >> 24));
	}
	// A row stride of 0 tells libpng that the rows follow one another without padding.
	return png_image_write_to_file(&Image, Path.c_str(), 0, Rows.data(), 0, nullptr) != 0;
}

bool WriteGifFile(const std::string& Path, const TestPicture& Picture)
{
	// Index 0 is transparent; the opaque colours follow in the order they first appear.
	std::map<uint32_t, int> Indices;
	std::vector<GifColorType> Colors(1, GifColorType{0, 0, 0});
	std::vector<GifPixelType> Line(size_t(Picture.Width));
	// The colour's index is the table size before it is added, so the first opaque colour gets 1.
	// Pixels differing only in a nonzero alpha share an entry.
	for (uint32_t Pixel : Picture.Pixels)
		if ((Pixel >> 24) != 0 && Indices.emplace(Pixel & 0xFFFFFF, int(Colors.size())).second)
			Colors.push_back({GifByteType(Pixel >> 16), GifByteType(Pixel >> 8), GifByteType(Pixel)});
	// Entry 0 is taken by the transparent colour, so 255 distinct opaque colours fit and one more
	// returns false before the file is opened.
	if (Colors.size() > 256)
		return false;
	// giflib accepts only colour maps whose size is a power of two, so 5 entries are padded to 8.
	int MapSize = 2;
	while (MapSize < int(Colors.size()))
		MapSize *= 2;
	Colors.resize(size_t(MapSize), GifColorType{0, 0, 0});
	ColorMapObject* Map = GifMakeMapObject(MapSize, Colors.data());
	int Error = 0;
	GifFileType* Gif = EGifOpenFileName(Path.c_str(), false, &Error);
	if (!Gif || !Map)
		return false;
	// The last 0 names the transparent index. The block has to be written before the image
	// descriptor, as it applies to the image that follows.
	GraphicsControlBlock Control = {DISPOSAL_UNSPECIFIED, false, 0, 0};
	GifByteType Extension[4];
	const size_t ExtensionLength = EGifGCBToExtension(&Control, Extension);
	bool bWritten = EGifPutScreenDesc(Gif, Picture.Width, Picture.Height, 8, 0, Map) == GIF_OK &&
	                EGifPutExtension(Gif, GRAPHICS_EXT_FUNC_CODE, int(ExtensionLength), Extension) == GIF_OK &&
	                EGifPutImageDesc(Gif, 0, 0, Picture.Width, Picture.Height, false, nullptr) == GIF_OK;
	for (int Y = 0; bWritten && Y < Picture.Height; Y++)
	{
		for (int X = 0; X < Picture.Width; X++)
		{
			const uint32_t Pixel = Picture.At(X, Y);
			Line[size_t(X)] = GifPixelType((Pixel >> 24) == 0 ? 0 : Indices[Pixel & 0xFFFFFF]);
		}
		bWritten = EGifPutLine(Gif, Line.data(), Picture.Width) == GIF_OK;
	}
	// Closing comes first in the condition so that it happens even after a failed step, and a
	// failure to close also counts.
	bWritten = EGifCloseFile(Gif, &Error) == GIF_OK && bWritten;
	// giflib made its own copy of the map for the screen description, so this one is still ours to
	// free.
	GifFreeMapObject(Map);
	return bWritten;
}

bool WriteBmpFile(const std::string& Path, const TestPicture& Picture, bool bAlpha)
{
	std::vector<uint8_t> Rows;
	for (uint32_t Pixel : Picture.Pixels)
	{
		// stb_image_write takes red first and swaps to the BMP order itself, unlike the blue-first
		// rows of the PNG writer.
		Rows.insert(Rows.end(), {uint8_t(Pixel >> 16), uint8_t(Pixel >> 8), uint8_t(Pixel)});
		if (bAlpha)
			Rows.push_back(uint8_t(Pixel >> 24));
	}
	return stbi_write_bmp(Path.c_str(), Picture.Width, Picture.Height, bAlpha ? 4 : 3, Rows.data()) != 0;
}

bool WriteJpegFile(const std::string& Path, const TestPicture& Picture, int Quality)
{
	FILE* File = std::fopen(Path.c_str(), "wb");
	if (!File)
		return false;
	jpeg_compress_struct Info;
	jpeg_error_mgr Errors;
	// The standard error handler ends the process on a fatal error, so false is returned only when
	// the file cannot be opened or closed.
	Info.err = jpeg_std_error(&Errors);
	jpeg_create_compress(&Info);
	jpeg_stdio_dest(&Info, File);
	Info.image_width = JDIMENSION(Picture.Width);
	Info.image_height = JDIMENSION(Picture.Height);
	Info.input_components = 4;
	// Matches the byte order of PictureBytes, with the fourth byte ignored. It must be set before
	// jpeg_set_defaults, which chooses the file's colour space from it.
	Info.in_color_space = JCS_EXT_BGRX;
	jpeg_set_defaults(&Info);
	jpeg_set_quality(&Info, Quality, TRUE);
	jpeg_start_compress(&Info, TRUE);
	const std::vector<uint8_t> Bytes = PictureBytes(Picture);
	// jpeg_write_scanlines advances next_scanline, which is what ends the loop.
	while (Info.next_scanline < Info.image_height)
	{
		JSAMPROW Row = (JSAMPROW)&Bytes[size_t(Info.next_scanline) * size_t(Picture.Width) * 4];
		jpeg_write_scanlines(&Info, &Row, 1);
	}
	jpeg_finish_compress(&Info);
	jpeg_destroy_compress(&Info);
	// Buffered data may reach the disk only now, so a failed close means a failed write.
	return std::fclose(File) == 0;
}

int LargestChannelDifference(const TestPicture& First, const TestPicture& Second)
{
	int Largest = 0;
	for (size_t Index = 0; Index < First.Pixels.size() && Index < Second.Pixels.size(); Index++)
		for (int Shift = 0; Shift < 32; Shift += 8)
			Largest = std::max(Largest,
			        std::abs(int((First.Pixels[Index] >> Shift) & 0xFF) - int((Second.Pixels[Index] >> Shift) & 0xFF)));
	// Differing pixel counts give 256, more than the 255 two channels can differ by, so any
	// sensible tolerance rejects them.
	return First.Pixels.size() == Second.Pixels.size() ? Largest : 256;
}
