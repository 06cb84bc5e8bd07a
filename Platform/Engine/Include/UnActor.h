// Actors: the objects that live in a level. AActor holds what every actor has (its
// place, motion and collision cylinder, the level and zone it is in, its network
// roles and life span) and the engine's own per-frame tick.
#pragma once

#include "EngineTypes.h"

class ULevel;
class ALevelInfo;
class AZoneInfo;
class APhysicsVolume;

// How an actor moves.
enum EPhysics : BYTE
{
	PHYS_None = 0,
	PHYS_Walking = 1,
	PHYS_Falling = 2,
	PHYS_Swimming = 3,
	PHYS_Flying = 4,
};

// Who decides about an actor: this copy or a copy elsewhere on the network.
enum ENetRole : BYTE
{
	ROLE_None = 0,
	ROLE_DumbProxy = 1,
	ROLE_SimulatedProxy = 2,
	ROLE_AutonomousProxy = 3,
	ROLE_Authority = 4,
};

// What a frame of the level updates.
enum ELevelTick
{
	LEVELTICK_TimeOnly = 0,      // time passes, nothing is drawn
	LEVELTICK_ViewportsOnly = 1, // only the viewports update, as while the game is paused
	LEVELTICK_All = 2,           // everything
};

// Where in the level's zones a point lies.
struct FPointRegion
{
	AZoneInfo* Zone; // the zone, the level info for a level without zones of its own
	INT iLeaf;       // the BSP leaf, INDEX_NONE when there is no geometry
	BYTE ZoneNumber; // the zone's number; 0 is no zone, outside the world
};

class ENGINE_API AActor : public UObject
{
	DECLARE_CLASS(AActor, UObject)
public:
	AActor() {}
	// Declares the actor's object references and sets the defaults every actor starts from.
	void StaticConstructor();

	// True from the moment the level destroys the actor.
	virtual UBOOL IsPendingKill() { return bDeleteMe; }
	// The engine's actor tick: the life span runs down, and the level destroys the
	// actor when it runs out. Returns whether the actor ticked: false for one that
	// is pending kill.
	virtual UBOOL Tick(FLOAT DeltaTime, ELevelTick TickType);

	ULevel* GetLevel() const { return XLevel; }
	// Gives the actor a collision cylinder of this radius and half-height.
	void SetCollisionSize(FLOAT NewRadius, FLOAT NewHeight);
	// Turns Delta, what is left of a move after it slid along one wall (OldHitNormal)
	// into a second one (HitNormal) at HitTime, so that it goes on along both: along
	// the crease of a corner of a right angle or less, else along the second wall;
	// the zero vector when that would go back against DesiredDir.
	void TwoWallAdjust(const FVector& DesiredDir, FVector& Delta, const FVector& HitNormal, const FVector& OldHitNormal,
	        FLOAT HitTime);

	// Whether Other is the actor's base, or its base's base, and so on up the chain.
	UBOOL IsBasedOn(const AActor* Other) const;
	// Whether the collision cylinders of the two actors intersect: closer across
	// than the sum of their radii and closer up and down than the sum of their
	// half heights. Cylinders that only touch do not, nor does an actor with itself.
	UBOOL IsOverlapping(const AActor* Other) const;
	// The actor stands on NewBase (none to stand on nothing); NewFloor is the normal
	// of the surface it stands on, which pawns keep. A base that stands on the actor,
	// or the actor itself, is refused and the old base stays.
	virtual void SetBase(AActor* NewBase, const FVector& NewFloor = FVector(0.f, 0.f, 1.f));
	// Switches the physics mode and sets the base with the floor normal NewFloorV: in
	// the modes that rest on a floor (none and walking) the base is NewFloor, in the
	// moving modes none. A mode the actor has already changes nothing.
	void setPhysics(BYTE NewPhysics, AActor* NewFloor = nullptr, FVector NewFloorV = FVector(0.f, 0.f, 1.f));

	BYTE Physics;                  // EPhysics
	BYTE RemoteRole;               // ENetRole of the actor's copies elsewhere
	BYTE Role;                     // ENetRole of this copy
	DWORD : 0;                     // the flags take a word of their own, as the engine's compiler lays them out
	DWORD bDeleteMe : 1;           // pending kill: the level has destroyed the actor
	DWORD bIgnoredAsEnemy : 1;     // never taken as an enemy
	DWORD bIgnoredByTraces : 1;    // never reported by a trace for actors
	DWORD bCollideWorld : 1;       // collides with the level's geometry, and so can leave the world
	DWORD bIgnoreOutOfWorld : 1;   // never destroyed for leaving the world
	DWORD bJustTeleported : 1;     // something other than its own physics moved it during the current move
	DWORD bCollideActors : 1;      // has a collision cylinder that traces and other actors meet
	DWORD bBlockActors : 1;        // its cylinder stops the moves of other blocking actors
	FLOAT LifeSpan;                // seconds left to live; 0 lives for ever
	FLOAT LastRenderTime;          // the level time at which the actor was last drawn, in seconds
	ALevelInfo* Level;             // the level-info actor of the actor's level
	ULevel* XLevel;                // the level the actor lives in
	FPointRegion Region;           // the zone the actor's location lies in
	APhysicsVolume* PhysicsVolume; // the volume whose physics apply to the actor
	FVector Location;
	FRotator Rotation;
	FVector Velocity; // units per second
	FVector Acceleration;
	FVector PrePivot; // offset of the drawn actor from its location
	FLOAT CollisionRadius;
	FLOAT CollisionHeight; // half the height of the collision cylinder
	AActor* Base;          // the actor this one stands on, or none; changed only through SetBase

	// The engine's further actor state: rendering, sound, networking, ownership.
	enum
	{
		ActorSize = 900,
		OwnFieldsSize = 4 + 4 + 2 * 4 + 2 * 4 + 12 + 4 + 12 + 12 + 3 * 12 + 2 * 4 + 4,
		ActorStateSize = ActorSize - sizeof(UObject) - OwnFieldsSize,
	};
	BYTE ActorState[ActorStateSize];
};

#if defined(__i386__)
static_assert(sizeof(FPointRegion) == 12, "FPointRegion has the engine's size on x86");
static_assert(sizeof(AActor) == AActor::ActorSize, "AActor has the engine's size on x86");
#endif
