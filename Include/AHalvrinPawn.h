// The game's pawns: AHalvrinPawn is the common base of its pawns, on the engine's
// pawn, and AHalvrinPlayerPawn the player's, which adds nothing of its own. The
// script class and this declaration describe one object, so the fields are those of
// the script class, in its order and widths, used by native code or not.
//
// Fields that only script uses carry their kind and their position in the script
// declaration, as in UConBase.h (Float6 is the sixth field, a float); the bools of a
// flag word carry its position and their bit (bFlag16_0). Strings, arrays and names
// are the non-initialising kinds, so a new pawn keeps its class defaults.
#pragma once

#include "Engine.h"
#include "HalvrinNative.h"

class HALVRIN_API AHalvrinPawn : public APawn
{
	DECLARE_HALVRIN_CLASS(AHalvrinPawn, APawn)

public:
	TArrayNoInit<INT> Values1; // script only: dynamic array of 4-byte values
	FStringNoInit Text2;       // script only
	FStringNoInit Text3;       // script only
	FStringNoInit Text4;       // script only
	FStringNoInit Text5;       // script only
	FLOAT Float6;              // script only
	FLOAT Float7;              // script only
	FLOAT Float8;              // script only
	FLOAT Float9;              // script only
	FLOAT Float10;             // script only
	FLOAT Float11;             // script only
	FLOAT Float12;             // script only
	FLOAT Float13;             // script only
	FName Alliance{E_NoInit};  // the pawn's own alliance
	FRotator Rotator15;        // script only
	DWORD bFlag16_0 : 1;       // script only
	DWORD bTargetable : 1;     // never a valid enemy without it
	DWORD bFlag16_2 : 1;       // script only
	DWORD bFlag16_3 : 1;       // script only
	DWORD bFlag16_4 : 1;       // script only
	DWORD bFlag16_5 : 1;       // script only
	DWORD bMotionState : 1;    // a motion state is under way; the NPC update ends it
	DWORD bOnFire : 1;         // burning: the NPC update advances BurnTimer
	FLOAT BurnTimer;           // seconds on fire
	FLOAT BurnDuration;        // the BurnTimer value from which the NPC update raises ExtinguishFire
	FVector Vector19;          // script only
	FLOAT Floats20[4];         // script only
	DWORD bFlag21_0 : 1;       // script only
	DWORD bFlag21_1 : 1;       // script only
	INT Value22;               // script only
	INT Value23;               // script only
	INT Value24;               // script only
	INT Value25;               // script only
	INT Value26;               // script only
	INT Value27;               // script only
	INT Value28;               // script only
	INT Value29;               // script only
	INT Value30;               // script only
	INT Value31;               // script only
	INT Value32;               // script only
	FName Name33{E_NoInit};    // script only
	FName Name34{E_NoInit};    // script only

	// The pawn natives (Source/AHalvrinPawn.cpp). The flying step of every pawn of the
	// package is the module's APawn::physFlying, defined in the same unit.
	void execSwimReachable(FFrame& Stack, void* const Result);
	void execFlyReachable(FFrame& Stack, void* const Result);
	void execWalkReachable(FFrame& Stack, void* const Result);
	void execTraceActorsExt(FFrame& Stack, void* const Result);
	void execSetDefaultCollisionSize(FFrame& Stack, void* const Result);

protected:
	AHalvrinPawn();
};

class HALVRIN_API AHalvrinPlayerPawn : public AHalvrinPawn
{
	DECLARE_HALVRIN_CLASS(AHalvrinPlayerPawn, AHalvrinPawn)

protected:
	AHalvrinPlayerPawn();
};
