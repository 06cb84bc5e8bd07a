// Controllers: the actors that possess a pawn and decide how it moves. AController
// is the common base; AAIController thinks for an NPC, APlayerController stands for
// a human player.
#pragma once

#include "UnActor.h"

class APawn;

class ENGINE_API AController : public AActor
{
	DECLARE_CLASS(AController, AActor)
public:
	AController() {}
	// Declares the controller's object references.
	void StaticConstructor();

	// Whether the pawn looks for ledges before it walks off one: while it walks.
	virtual UBOOL WantsLedgeCheck();
	// The acceleration with which the pawn steers toward Dest while it falls:
	// horizontal, at its air speed scaled by AirControl; none without a pawn.
	virtual FVector AirSteering(const FVector& Dest, FLOAT AirControl);

	APawn* Pawn;        // the pawn the controller possesses, or none
	FLOAT MoveTimer;    // seconds the current move may still take
	DWORD bGodMode : 1; // the pawn is never destroyed for leaving the world
	DWORD : 0;          // the flag keeps its word to itself, as the engine's compiler lays it out

	// The engine's further controller state: routes, enemies, sight and hearing.
	enum
	{
		ControllerSize = 1200,
		OwnFieldsSize = 4 + 4 + 4,
		ControllerStateSize = ControllerSize - sizeof(AActor) - OwnFieldsSize,
	};
	BYTE ControllerState[ControllerStateSize];
};

class ENGINE_API AAIController : public AController
{
	DECLARE_CLASS(AAIController, AController)
public:
	AAIController() {}

	// The engine's AI state: skill, scripted sequences, the current goal.
	enum
	{
		AIControllerSize = 1296,
		AIStateSize = AIControllerSize - sizeof(AController),
	};
	BYTE AIState[AIStateSize];
};

class ENGINE_API APlayerController : public AController
{
	DECLARE_CLASS(APlayerController, AController)
public:
	APlayerController() {}

	// The engine's player state: viewport, input, camera, heads-up display.
	enum
	{
		PlayerControllerSize = 3452,
		PlayerStateSize = PlayerControllerSize - sizeof(AController),
	};
	BYTE PlayerState[PlayerStateSize];
};

#if defined(__i386__)
static_assert(sizeof(AController) == AController::ControllerSize, "AController has the engine's size on x86");
static_assert(sizeof(AAIController) == AAIController::AIControllerSize, "AAIController has the engine's size on x86");
static_assert(sizeof(APlayerController) == APlayerController::PlayerControllerSize,
        "APlayerController has the engine's size on x86");
#endif
