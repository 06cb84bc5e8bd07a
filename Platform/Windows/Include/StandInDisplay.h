// The display that the stand-in's DirectDraw reports, which Windows itself keeps in its display
// drivers. Its modes come from the kernel's display connectors: the first connector, in name
// order, under /sys/class/drm whose "status" reads "connected" gives the resolutions in its
// "modes" file ("WIDTHxHEIGHT" a line, a suffix such as "i" for interlaced ignored), in the
// file's order, each once (the file repeats a resolution for every refresh rate), and each is a
// mode at 8, 16 and 32 bits a pixel, the depths DirectDraw offers at every desktop resolution.
// No connector, none connected, or no "modes" file: a display without modes. Tests name another
// folder or give the modes outright (StandInFaults.h).
#pragma once

#include "windef.h"

struct StandInDisplayMode
{
	DWORD Width;    // pixels
	DWORD Height;   // pixels
	DWORD BitCount; // bits a pixel
};

extern "C"
{
	// Writes the display's modes, as many as Capacity allows, to Modes and returns how many the
	// display has. For the stand-in's own libraries: memory that runs out throws std::bad_alloc.
	UINT WINAPI StandInGetDisplayModes(StandInDisplayMode* Modes, UINT Capacity);
}
