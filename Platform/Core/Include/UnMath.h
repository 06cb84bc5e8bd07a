// The engine's vector and rotator, as script structures hold them: three floats
// and three integer angles (65536 to a full turn).
#pragma once

#include "CoreTypes.h"

struct FVector
{
	FLOAT X, Y, Z;

	FVector() {}
	FVector(FLOAT InX, FLOAT InY, FLOAT InZ) : X(InX), Y(InY), Z(InZ) {}
};

struct FRotator
{
	INT Pitch, Yaw, Roll;

	FRotator() {}
	FRotator(INT InPitch, INT InYaw, INT InRoll) : Pitch(InPitch), Yaw(InYaw), Roll(InRoll) {}
};
