// The client with its viewports, and the render device's read-back of a viewport's frame.
#include "Engine.h"

#include <climits>
#include <cstddef>

// A viewport owns a frame of colours sized by SetSize, and the render device copies that frame out
// row by row. The copy goes by the viewport's current size, not the frame's length, and covers the
// difference itself.
IMPLEMENT_CLASS(UViewport, CLASS_Transient, "Engine")
IMPLEMENT_CLASS(UClient, CLASS_Transient, "Engine")
IMPLEMENT_CLASS(URenderDevice, CLASS_Transient, "Engine")

void UClient::StaticConstructor()
{
	if (GetClass() != StaticClass())
		return;
	StaticClass()->AddArrayProperty(TEXT("Viewports"), offsetof(UClient, Viewports),
	        new UProperty(FName(TEXT("Viewport"), FNAME_Add), CPT_Object, 0));
}

void UViewport::SetSize(INT InSizeX, INT InSizeY)
{
	SizeX = InSizeX > 0 ? InSizeX : 0;
	SizeY = InSizeY > 0 ? InSizeY : 0;
	// The product is taken in 64 bits so that it cannot wrap. With 4-byte colours the limit is
	// 536870911 pixels: 32768 x 16384 is one too many.
	if (SQWORD(SizeX) * SizeY > INT_MAX / INT(sizeof(FColor)))
		appErrorf(TEXT("UViewport::SetSize: a viewport cannot be %i x %i"), SizeX, SizeY);
	Frame.Empty(SizeX * SizeY);
	Frame.Add(SizeX * SizeY);
}

void URenderDevice::ReadPixels(UViewport* Viewport, FColor* Pixels, UBOOL bFlipped)
{
	const TArray<FColor>& Frame = Viewport->GetFrame();
	const INT Width = Viewport->SizeX > 0 ? Viewport->SizeX : 0;
	const INT Height = Viewport->SizeY > 0 ? Viewport->SizeY : 0;
	for (INT Row = 0; Row < Height; Row++)
	{
		// Flipped with a height of 3, output rows 0, 1, 2 read frame rows 2, 1, 0.
		const INT FromRow = bFlipped ? Height - 1 - Row : Row;
		for (INT Column = 0; Column < Width; Column++)
		{
			const SQWORD From = SQWORD(FromRow) * Width + Column;
			Pixels[SQWORD(Row) * Width + Column] = From < Frame.Num() ? Frame(INT(From)) : FColor(0, 0, 0, 0);
		}
	}
}
