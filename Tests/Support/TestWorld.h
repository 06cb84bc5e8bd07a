// Small worlds for the collision, flying and trace tests and benchmarks: a level's
// model with a room of open space, and actors that collide in it. The rest of a
// world is a few boxes:
//
//     UModel* Model = AddTestRoom(Level);
//     Model->AddBox(FBox(FVector(100, -200, 0), FVector(116, 200, 512))); // a wall across X
//     APawn* Pawn = SpawnCollider<APawn>(Level, APawn::StaticClass(), FVector(0, 0, 100));
#pragma once

#include "Engine.h"

// The open space of the test worlds: 2048 units square and 512 high, the floor at Z 0.
constexpr FBox TestRoom(FVector(-1024.f, -1024.f, 0.f), FVector(1024.f, 1024.f, 512.f));

// Gives Level a model that holds the test room, and returns it.
inline UModel* AddTestRoom(ULevel* Level, UMaterial* Material = nullptr)
{
	UModel* Model = new (Level->GetOuter()) UModel();
	Model->AddRoom(TestRoom, Material);
	Level->Model = Model;
	return Model;
}

// An actor of Class at Location whose cylinder (22 by 22, the actors' default) meets
// the world and blocks other blocking actors.
template <class T>
T* SpawnCollider(ULevel* Level, UClass* Class, const FVector& Location)
{
	T* Actor = (T*)Level->SpawnActor(Class, NAME_None, Location);
	Actor->bCollideWorld = 1;
	Actor->bCollideActors = 1;
	Actor->bBlockActors = 1;
	return Actor;
}

// A corridor along X through the test room, from X -1000 to 1000: two walls 120
// apart at Z 200 that lean back from it, their normals 0.28 up from level, so that
// a pawn flying level into them slides rather than steps up. Each wall reaches 300
// up and down its slope, from below the floor to Z 488, so that what slides up it
// meets the ceiling before the wall's top.
inline void AddLeaningCorridor(UModel* Model)
{
	const FVector Up(0.f, 0.28f, 0.96f); // up the wall on the -Y side, across X
	const FVector Left(0.f, 60.f, 200.f), Right(0.f, -60.f, 200.f);
	const FVector Down(0.f, -0.28f, 0.96f); // up the wall on the +Y side
	const FVector X(1000.f, 0.f, 0.f);
	const FLOAT Reach = 300.f;
	// Counter-clockwise seen from the corridor.
	Model->AddPolygon({Left - X - Up * Reach, Left + X - Up * Reach, Left + X + Up * Reach, Left - X + Up * Reach});
	Model->AddPolygon(
	        {Right - X - Down * Reach, Right - X + Down * Reach, Right + X + Down * Reach, Right + X - Down * Reach});
}
