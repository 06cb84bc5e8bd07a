// GDI+'s base types: the status every call returns and the integer rectangle.
#pragma once

#include "windef.h"

#define WINGDIPAPI
#define GDIPCONST const

namespace Gdiplus
{
typedef float REAL;

enum Status
{
	Ok = 0,
	GenericError = 1,
	InvalidParameter = 2,
	OutOfMemory = 3,
	ObjectBusy = 4,
	InsufficientBuffer = 5,
	NotImplemented = 6,
	Win32Error = 7,
	WrongState = 8,
	Aborted = 9,
	FileNotFound = 10,
	ValueOverflow = 11,
	AccessDenied = 12,
	UnknownImageFormat = 13,
	FontFamilyNotFound = 14,
	FontStyleNotFound = 15,
	NotTrueTypeFont = 16,
	UnsupportedGdiplusVersion = 17,
	GdiplusNotInitialized = 18,
	PropertyNotFound = 19,
	PropertyNotSupported = 20,
	ProfileNotFound = 21,
};

// A rectangle in whole pixels: the left and top edges, then the extent to the right and down.
struct Rect
{
	INT X;
	INT Y;
	INT Width;
	INT Height;
};
} // namespace Gdiplus
