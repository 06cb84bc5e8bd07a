// The picture that the image benchmarks save, load and scale, the JPEG quality they
// save it at, and the names of their scratch files.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "ImageHelpers.h"

const int PictureSide = 1024;
const int PictureQuality = 100;

// A file of this process in /tmp, removed by the benchmark that writes it.
inline std::string BenchTempPath(const char* Name)
{
	return "/tmp/HalvrinImages-" + std::to_string(getpid()) + "-" + Name;
}

inline std::u16string Wide(const std::string& Ascii)
{
	return std::u16string(Ascii.begin(), Ascii.end());
}

// A photograph's worth of detail: gradients under a fine pseudo-random grain, opaque.
inline const BitmapHolder& Picture()
{
	static BitmapHolder Made = []
	{
		BitmapHolder Holder(PictureSide, PictureSide, 32);
		uint32_t Seed = 12345;
		uint32_t* Pixels = (uint32_t*)Holder.GetBits();
		for (int Y = 0; Y < PictureSide; Y++)
			for (int X = 0; X < PictureSide; X++)
			{
				Seed = Seed * 1103515245u + 12345u;
				const uint32_t Grain = (Seed >> 16) & 0x1F;
				const uint32_t Red = (X / 4 + Grain) & 0xFF, Green = (Y / 4 + Grain) & 0xFF,
				               Blue = ((X + Y) / 8 + Grain) & 0xFF;
				Pixels[Y * PictureSide + X] = 0xFF000000u | Red << 16 | Green << 8 | Blue;
			}
		return Holder;
	}();
	return Made;
}

// Freed blocks stay with the process, so that no pass pays page faults for memory the one
// before it happened to hand back to the kernel: glibc otherwise trims the heap whenever more
// than a threshold it moves with the block sizes lies free at its top.
inline void KeepFreedBlocks()
{
	mallopt(M_MMAP_THRESHOLD, 16 << 20);
	mallopt(M_TRIM_THRESHOLD, 512 << 20);
}
