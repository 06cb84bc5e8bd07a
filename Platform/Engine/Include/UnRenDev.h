// The render device: the subsystem that draws into the viewports and reads their pixels back.
#pragma once

#include "UnClient.h"
#include "UnEngine.h"

class ENGINE_API URenderDevice : public USubsystem
{
	DECLARE_CLASS(URenderDevice, USubsystem)
public:
	URenderDevice() {}
	// The render device answers no console command here.
	UBOOL Exec(const TCHAR* Cmd, FOutputDevice& Ar) override { return 0; }

	// Writes the viewport's frame to Pixels, SizeX x SizeY colours packed row after row: top
	// row first, or bottom row first when bFlipped. Pixels the frame does not reach, after a
	// size change it has not been drawn at, come out black.
	virtual void ReadPixels(UViewport* Viewport, FColor* Pixels, UBOOL bFlipped);
};
