// The display modes of one colour depth, asked of DirectDraw, which is loaded for the length of
// the call.
#pragma once

#include "ModuleAllocator.h"
#include "Windows.h"

// Appends to Modes a rectangle from (0, 0) to (width, height) for each mode of the primary
// display with BitsPerPixel RGB bits, 640 pixels wide or more, in ascending order of width and
// then height, repeats kept. True only when DirectDraw was loaded and its object, its
// IDirectDraw2 interface and the enumeration all succeeded; Modes is not touched otherwise.
bool EnumerateDisplayModes(TModuleVector<RECT>& Modes, INT BitsPerPixel);
