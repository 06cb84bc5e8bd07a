// The player controller's ledge-check switch.
#include "AHalvrinPlayerControllerExt.h"

UBOOL AHalvrinPlayerControllerExt::WantsLedgeCheck()
{
	return bWantsLedgeCheck ? 1 : 0;
}

void AHalvrinPlayerControllerExt::SetWantsLedgeCheck(INT Value)
{
	bWantsLedgeCheck = Value & 1;
}
