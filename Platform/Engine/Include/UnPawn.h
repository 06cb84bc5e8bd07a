// Pawns: the actors that a controller (a player or an AI) possesses and moves.
#pragma once

#include "UnActor.h"

class AController;

class ENGINE_API APawn : public AActor
{
	DECLARE_CLASS(APawn, AActor)
public:
	APawn() {}
	// Declares the pawn's object references and sets the defaults every pawn starts from.
	void StaticConstructor();

	// The flying-physics step of one frame: the pawn moves by its velocity. The
	// level has no geometry that could block it.
	virtual void physFlying(FLOAT DeltaTime, INT Iterations);
	// The pawn keeps the floor's normal in Floor.
	void SetBase(AActor* NewBase, const FVector& NewFloor = FVector(0.f, 0.f, 1.f)) override;

	AController* Controller;   // the controller that possesses the pawn, or none
	AActor* Anchor;            // the navigation point the pawn is linked to, or none
	DWORD bUpdateVelocity : 1; // the flying step recalculates the velocity from the acceleration
	DWORD bHoldVelocity : 1;   // the next flying step keeps the velocity, and clears this flag
	INT Health;                // 0 or less is dead
	FLOAT AirSpeed;            // the flying speed, in units per second
	FVector Floor;             // the normal of the surface the pawn last moved against

	// The engine's further pawn state: movement abilities, animation, inventory.
	enum
	{
		PawnSize = 2100,
		OwnFieldsSize = 2 * 4 + 4 + 4 + 4 + 12,
		PawnStateSize = PawnSize - sizeof(AActor) - OwnFieldsSize,
	};
	BYTE PawnState[PawnStateSize];
};

#if defined(__i386__)
static_assert(sizeof(APawn) == APawn::PawnSize, "APawn has the engine's size on x86");
#endif
