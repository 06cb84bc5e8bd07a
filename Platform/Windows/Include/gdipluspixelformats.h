// GDI+'s pixel formats and its 32-bit colour value.
//
// A format value carries its index in its low byte, its bits a pixel in the next byte and its
// properties above. In memory a 32-bit pixel is one little-endian word 0xAARRGGBB, so its bytes
// run blue, green, red, alpha; a 24-bit pixel runs blue, green, red.
#pragma once

#include "windef.h"

namespace Gdiplus
{
// A colour as 0xAARRGGBB, alpha not premultiplied.
typedef DWORD ARGB;
typedef INT PixelFormat;

constexpr PixelFormat PixelFormatIndexed = 0x00010000;   // the pixels index a palette
constexpr PixelFormat PixelFormatGDI = 0x00020000;       // GDI can show the format
constexpr PixelFormat PixelFormatAlpha = 0x00040000;     // the pixels carry alpha
constexpr PixelFormat PixelFormatPAlpha = 0x00080000;    // the colour channels are premultiplied by alpha
constexpr PixelFormat PixelFormatExtended = 0x00100000;  // 16 bits a channel
constexpr PixelFormat PixelFormatCanonical = 0x00200000; // a format GDI+ works in natively
constexpr PixelFormat PixelFormatUndefined = 0;
constexpr PixelFormat PixelFormatDontCare = 0;

constexpr PixelFormat PixelFormat24bppRGB = 8 | (24 << 8) | PixelFormatGDI;
constexpr PixelFormat PixelFormat32bppRGB = 9 | (32 << 8) | PixelFormatGDI; // the fourth byte is ignored
constexpr PixelFormat PixelFormat32bppARGB = 10 | (32 << 8) | PixelFormatAlpha | PixelFormatGDI | PixelFormatCanonical;
constexpr PixelFormat PixelFormat32bppPARGB = 11 | (32 << 8) | PixelFormatAlpha | PixelFormatPAlpha | PixelFormatGDI;

static_assert(PixelFormat32bppARGB == 0x0026200A, "the 32-bit ARGB format has its GDI+ value");

inline UINT GetPixelFormatSize(PixelFormat Format)
{
	return UINT(Format >> 8) & 0xFF;
}
} // namespace Gdiplus
