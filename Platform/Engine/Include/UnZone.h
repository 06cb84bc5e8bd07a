// Zones and volumes: the actors that stand for parts of a level. ALevelInfo stands
// for the level as a whole (and is its zone where it has no zones of its own);
// APhysicsVolume holds the physics of the space it covers.
#pragma once

#include "UnActor.h"

class ENGINE_API AZoneInfo : public AActor
{
	DECLARE_CLASS(AZoneInfo, AActor)
public:
	AZoneInfo() {}
};

class ENGINE_API APhysicsVolume : public AActor
{
	DECLARE_CLASS(APhysicsVolume, AActor)
public:
	APhysicsVolume() {}
	// Sets the physics every volume starts from.
	void StaticConstructor();

	FVector ZoneVelocity;   // velocity the volume adds to what moves in it, units per second
	FVector Gravity;        // acceleration of gravity, units per second squared
	FLOAT FluidFriction;    // friction of the volume's fluid (air or water)
	DWORD bWaterVolume : 1; // its fluid is water, which pawns swim in
};

class ENGINE_API ALevelInfo : public AZoneInfo
{
	DECLARE_CLASS(ALevelInfo, AZoneInfo)
public:
	ALevelInfo() {}
	// Declares the level info's object references.
	void StaticConstructor();

	APhysicsVolume* DefaultPhysicsVolume; // the physics of every place no other volume covers
};
