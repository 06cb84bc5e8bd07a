// The conversions between an engine texture and a bitmap holder, through which every texture
// operation of the graphics services goes: a P8 or RGBA8 texture's first mip level into a
// holder's 32-bit rows, the palette resolved into every pixel, and a holder's rows back into a
// texture, which becomes RGBA8. Pixels cross as 32-bit words; their channels are never reordered.
#pragma once

#include "BitmapHolder.h"
#include "gdiplus.h"

class UTexture;

// Fills the holder with the texture's picture, rows in their order or, with bFlip, the last
// first. Mip 0 is loaded from its package first when it has not been. UnknownImageFormat for a
// format other than P8 and RGBA8; InvalidParameter for a texture without mip levels, with a
// negative size, whose mip 0 holds fewer bytes than its size asks, or, in P8, without a palette
// of 256 colours; ValueOverflow for a picture too large for a holder. The holder is left as it
// was whenever the result is not Ok.
Gdiplus::Status TextureToBitmap(BitmapHolder& Holder, UTexture* Texture, bool bFlip);

// Makes the texture an RGBA8 texture of the bitmap's size holding its rows, in their order or,
// with bFlip, the last first. The bitmap has 32 bits a pixel. Always Ok.
Gdiplus::Status BitmapToTexture(const BitmapWrapper& Wrapper, UTexture* Texture, bool bFlip);
