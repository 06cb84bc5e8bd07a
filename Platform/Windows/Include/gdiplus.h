// GDI+: image decoding and encoding, bitmaps, drawing and pixel access, through its start-up
// calls and its flat interface.
#pragma once

#include "gdiplusflat.h"
#include "gdiplusimaging.h"
#include "gdiplusinit.h"
#include "gdipluspixelformats.h"
#include "gdiplustypes.h"
#include "guiddef.h"
#include "wingdi.h"
