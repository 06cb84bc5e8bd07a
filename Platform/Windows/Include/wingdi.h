// GDI's bitmap description: the header and colour table of a device-independent bitmap, as a DIB
// lies in memory in front of its rows or is handed to GDI+.
#pragma once

#include "windef.h"

#define BI_RGB 0L
#define BI_BITFIELDS 3L

struct RGBQUAD
{
	BYTE rgbBlue;
	BYTE rgbGreen;
	BYTE rgbRed;
	BYTE rgbReserved; // 0
};

struct BITMAPINFOHEADER
{
	DWORD biSize;         // 40, the size of this header
	LONG biWidth;         // pixels
	LONG biHeight;        // pixels; negative for a top-down bitmap, whose first row is the top one
	WORD biPlanes;        // 1
	WORD biBitCount;      // bits a pixel
	DWORD biCompression;  // BI_RGB for uncompressed rows
	DWORD biSizeImage;    // bytes of the rows; may be 0 for BI_RGB
	LONG biXPelsPerMeter; // horizontal resolution, or 0
	LONG biYPelsPerMeter; // vertical resolution, or 0
	DWORD biClrUsed;      // colour-table entries in use, 0 for all that the depth allows
	DWORD biClrImportant; // colours needed to show the bitmap, 0 for all
};

// The header, then a colour table of 2^biBitCount entries at 1 to 8 bits a pixel, else none.
struct BITMAPINFO
{
	BITMAPINFOHEADER bmiHeader;
	RGBQUAD bmiColors[1];
};

static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
