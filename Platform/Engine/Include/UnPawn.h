// Pawns: the actors that a controller (a player or an AI) possesses and moves.
#pragma once

#include "UnActor.h"

class AController;
struct FCheckResult;

// The kinds of move that a reachability test adds to the reach flags it is given.
enum EReachSpecFlags
{
	R_WALK = 0x1,
	R_FLY = 0x2,
	R_SWIM = 0x4,
};

class ENGINE_API APawn : public AActor
{
	DECLARE_CLASS(APawn, AActor)
public:
	// How high a pawn steps up onto what is in its way.
	static constexpr FLOAT MaxStepHeight = 35.f;
	// The least normal Z of a floor that a pawn can stand on.
	static constexpr FLOAT MinFloorZ = 0.7f;

	APawn() {}
	// Declares the pawn's object references and sets the defaults every pawn starts from.
	void StaticConstructor();

	// Climbs what blocked a move: up by MaxStepHeight against GravDir, on by Delta
	// (sliding along a wall that blocks that too), and down again by the height.
	// Hit holds the last of those moves.
	virtual void stepUp(const FVector& GravDir, const FVector& DesiredDir, const FVector& Delta, FCheckResult& Hit);
	// The pawn's move ran into a wall (HitActor: the level info for the level's
	// geometry). The stand-in keeps the call in HitWallCount, HitWallNormal and HitWall.
	virtual void processHitWall(FVector HitNormal, AActor* HitActor);
	// The flying-physics step of one frame: the pawn moves by its velocity through
	// the level and stops at what blocks it. A module may define this function with
	// a body of its own (the package does), so it is not the class's first virtual
	// function: the first decides where the compiler puts APawn's virtual table,
	// which is the engine's.
	virtual void physFlying(FLOAT DeltaTime, INT Iterations);
	// The pawn keeps the floor's normal in Floor.
	void SetBase(AActor* NewBase, const FVector& NewFloor = FVector(0.f, 0.f, 1.f)) override;

	// The velocity after DeltaTime: the friction takes Friction x DeltaTime of it
	// away (of all of it in a fluid, else of what does not go along AccelDir), the
	// acceleration adds to it, and it is held to MaxSpeed. The stand-in's pawns
	// neither brake nor float, so bBrake and bBuoyant change nothing.
	void calcVelocity(
	        FVector AccelDir, FLOAT DeltaTime, FLOAT MaxSpeed, FLOAT Friction, INT bFluid, INT bBrake, INT bBuoyant);
	// A human player's controller possesses the pawn.
	UBOOL IsHumanControlled();
	// Whether the pawn can go straight to Dest by walking, flying or swimming:
	// ReachFlags with the kind of move added, or 0. Each needs Dest inside the world
	// (where the level has geometry) and the pawn's cylinder to get there in a
	// straight sweep; GoalActor, when given, counts as reached when it is what the
	// sweep runs into. Walking sweeps one step height above the line, rises at most
	// a step, and needs a floor under Dest within a step below the feet; swimming
	// needs the pawn in a water volume. Nothing moves.
	INT walkReachable(FVector Dest, INT ReachFlags, AActor* GoalActor);
	INT flyReachable(FVector Dest, INT ReachFlags, AActor* GoalActor);
	INT swimReachable(FVector Dest, INT ReachFlags, AActor* GoalActor);

	AController* Controller;   // the controller that possesses the pawn, or none
	AActor* Anchor;            // the navigation point the pawn is linked to, or none
	DWORD bUpdateVelocity : 1; // the flying step recalculates the velocity from the acceleration
	DWORD bHoldVelocity : 1;   // the next flying step keeps the velocity, and clears this flag
	INT Health;                // 0 or less is dead
	FLOAT AirSpeed;            // the flying speed, in units per second
	FVector Floor;             // the normal of the surface the pawn last moved against
	INT HitWallCount;          // processHitWall calls so far
	FVector HitWallNormal;     // the normal that the last processHitWall was given
	AActor* HitWall;           // the actor that the last processHitWall was given

	// The engine's further pawn state: movement abilities, animation, inventory.
	enum
	{
		PawnSize = 2100,
		OwnFieldsSize = 2 * 4 + 4 + 4 + 4 + 12 + 4 + 12 + 4,
		PawnStateSize = PawnSize - sizeof(AActor) - OwnFieldsSize,
	};
	BYTE PawnState[PawnStateSize];

private:
	// Whether the pawn's cylinder gets from Start to Dest, or to GoalActor on the way.
	UBOOL ReachesStraight(const FVector& Start, const FVector& Dest, AActor* GoalActor);
};

#if defined(__i386__)
static_assert(sizeof(APawn) == APawn::PawnSize, "APawn has the engine's size on x86");
#endif
