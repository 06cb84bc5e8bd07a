// The client: the engine's side of the windows that show the game, one viewport each. A
// viewport keeps the frame it shows last, which the render device reads back.
#pragma once

#include "UnTex.h"

class ENGINE_API UViewport : public UObject
{
	DECLARE_CLASS(UViewport, UObject)
public:
	UViewport() {}

	// Sizes the viewport and its frame, every pixel of which is then black and transparent.
	// A size below 0 counts as 0; a frame past 2^31 bytes is a fatal error.
	void SetSize(INT InSizeX, INT InSizeY);
	// The frame as SetSize made it, pixels packed row after row, top row first: what the
	// viewport showed last. The render device draws into it; tests paint it.
	TArray<FColor>& GetFrame() { return Frame; }

	INT SizeX; // width in pixels
	INT SizeY; // height in pixels

private:
	TArray<FColor> Frame;
};

class ENGINE_API UClient : public UObject
{
	DECLARE_CLASS(UClient, UObject)
public:
	UClient() {}
	// Declares the client's object references.
	void StaticConstructor();

	TArrayNoInit<UViewport*> Viewports; // the first is the main window's
};
