// Collision: the hit record that the level's checks and moves fill, and the trace
// flags that choose what a multi-line check reports.
#pragma once

#include "EngineTypes.h"

class AActor;

// What a trace reports: the kinds of actor whose collision cylinders it reports,
// and the level's geometry. Bits 1 and 2 choose nothing here, as the stand-in has
// no movers and no level actor besides the level info.
enum ETraceFlags : DWORD
{
	TRACE_Pawns = 0x01,         // pawns
	TRACE_Volumes = 0x08,       // physics volumes
	TRACE_Others = 0x10,        // every other actor
	TRACE_LevelGeometry = 0x80, // the polygons of the level's BSP model
};

// How far a move stops short of what blocks it, along the blocking normal, so that
// the next move starts clear of it.
constexpr FLOAT MoveSkin = 0.1f;

// One hit of a check or a move.
struct FCheckResult
{
	FCheckResult* Next; // the next hit of a multi-line check, later or at the same time; null after the last
	AActor* Actor;      // the actor hit; for the level's geometry, the level-info actor
	FVector Location;   // where the trace's point, or the centre of its box, is at the hit
	FVector Normal;     // unit normal of what was hit, facing the way the trace came from
	FLOAT Time;         // the fraction of the way done at the hit; 1.0 when nothing was hit
	INT Item;           // for the level's geometry, the BSP node hit; INDEX_NONE otherwise

	explicit FCheckResult(FLOAT InTime = 1.f, FCheckResult* InNext = nullptr)
	    : Next(InNext), Actor(nullptr), Location(0.f, 0.f, 0.f), Normal(0.f, 0.f, 0.f), Time(InTime), Item(INDEX_NONE)
	{
	}
};
