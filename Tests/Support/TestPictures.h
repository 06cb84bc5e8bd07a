// Pictures with known pixels, and image files of them written with the image libraries
// themselves, so that what a decoder gives can be checked against what went in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestPicture
{
	int Width = 0;
	int Height = 0;
	std::vector<uint32_t> Pixels; // 0xAARRGGBB, top row first

	uint32_t At(int X, int Y) const { return Pixels[size_t(Y) * size_t(Width) + size_t(X)]; }
};

// Red rising to the right, green rising downwards, blue 0x40, opaque.
TestPicture MakeGradient(int Width, int Height);
// One colour everywhere.
TestPicture MakeSolid(int Width, int Height, uint32_t Color);
// The picture as it lies in a bitmap's memory: each pixel a little-endian 32-bit word.
std::vector<uint8_t> PictureBytes(const TestPicture& Picture);

// Each writes Path and returns true on success. PNG keeps alpha when bAlpha, else drops it. GIF
// needs at most 256 colours among the opaque pixels and makes every pixel with alpha 0
// transparent. BMP is 32-bit with alpha when bAlpha, else 24-bit. JPEG drops alpha.
bool WritePngFile(const std::string& Path, const TestPicture& Picture, bool bAlpha);
bool WriteGifFile(const std::string& Path, const TestPicture& Picture);
bool WriteBmpFile(const std::string& Path, const TestPicture& Picture, bool bAlpha);
bool WriteJpegFile(const std::string& Path, const TestPicture& Picture, int Quality);

// The largest difference of any channel between two pictures of the same size.
int LargestChannelDifference(const TestPicture& First, const TestPicture& Second);
