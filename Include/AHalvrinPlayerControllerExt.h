// The player's controller: the engine's player controller, which answers the
// engine's question whether the player's pawn checks for ledges from a flag that
// script or other native code sets.
#pragma once

#include "Engine.h"
#include "HalvrinNative.h"

class HALVRIN_API AHalvrinPlayerControllerExt : public APlayerController
{
	DECLARE_HALVRIN_CLASS(AHalvrinPlayerControllerExt, APlayerController)

public:
	AHalvrinPlayerControllerExt();

	// 1 while bWantsLedgeCheck is set, else 0, whatever the pawn is doing.
	UBOOL WantsLedgeCheck() override;
	// bWantsLedgeCheck takes bit 0 of Value: 3 sets it, 2 clears it.
	void SetWantsLedgeCheck(INT Value);

	DWORD bWantsLedgeCheck : 1; // bit 0 of the class's one flag word; the other bits carry nothing
};
