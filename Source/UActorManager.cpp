// The actor-manager natives.
#include "UActorManager.h"

#include "NativeCalls.h"

namespace
{
// The trace flags of TraceTexture, which script cannot choose: pawns, movers, the
// level, volumes, other actors and the level's geometry.
const DWORD SurfaceTraceFlags = 159;

// Whether Location lies inside the polygon of Node: on the inner side of every edge,
// or on one. Each edge's plane stands on the polygon's plane, its normal the edge
// crossed with the polygon's normal, not normalised; the point is outside once two
// of those distances have strictly opposite signs.
bool IsInside(const UModel& Model, const FBspNode& Node, const FVector& Location)
{
	const INT Count = Node.NumVertices;
	const FVector Normal(Node.Plane.X, Node.Plane.Y, Node.Plane.Z);
	FLOAT Previous = 0.f;
	for (INT Corner = 0; Corner < Count; Corner++)
	{
		const FVector& A = Model.Points(Model.Verts(Node.iVertPool + Corner).pVertex);
		const FVector& B = Model.Points(Model.Verts(Node.iVertPool + (Corner + 1) % Count).pVertex);
		const FLOAT Distance = FPlane(A, (B - A) ^ Normal).PlaneDot(Location);
		if ((Previous > 0.f && Distance < 0.f) || (Previous < 0.f && Distance > 0.f))
			return false;
		Previous = Distance;
	}
	return true;
}

// Walks the chain of nodes in the plane of the node hit; every one whose polygon
// holds Location writes its surface, so the last such node wins, while a surface
// without a material, or a material without a group, leaves the names before it.
void FindSurface(
        const UModel& Model, INT iNode, const FVector& Location, FName& TexName, FName& TexGroup, INT& TexFlags)
{
	for (; iNode != INDEX_NONE; iNode = Model.Nodes(iNode).iPlane)
	{
		const FBspNode& Node = Model.Nodes(iNode);
		if (Node.iSurf == INDEX_NONE || Node.NumVertices == 0 || !IsInside(Model, Node, Location))
			continue;
		const FBspSurf& Surf = Model.Surfs(Node.iSurf);
		if (Surf.Material)
		{
			TexName = Surf.Material->GetFName();
			if (UObject* Group = Surf.Material->GetOuter())
				TexGroup = Group->GetFName();
		}
		TexFlags = INT(Surf.PolyFlags);
	}
}
} // namespace

void UActorManager::execTraceTexture(FFrame& Stack, void* const Result)
{
	AActor* Actor = nullptr;
	UClass* BaseClass = nullptr;
	TOutParam<AActor*> HitActor;
	TOutParam<FName> TexName;
	TOutParam<FName> TexGroup;
	TOutParam<INT> TexFlags;
	TOutParam<FVector> HitLoc;
	TOutParam<FVector> HitNorm;
	FVector TraceEnd(0.f, 0.f, 0.f);
	FVector TraceStart;
	FVector TraceExtent;
	ReadParams(Stack, InParam(Actor), InParam(BaseClass), OutParam(HitActor), OutParam(TexName), OutParam(TexGroup),
	        OutParam(TexFlags), OutParam(HitLoc), OutParam(HitNorm), InParam(TraceEnd),
	        OptionalParam(TraceStart, [&] { return Actor ? Actor->Location : FVector(0.f, 0.f, 0.f); }),
	        OptionalParam(TraceExtent, FVector(0.f, 0.f, 0.f)));
	if (!BaseClass)
		BaseClass = AActor::StaticClass();
	// The hits live on the scratch stack until the loop ends, however it ends.
	FMemMark Mark(GMem);
	ULevel* Level = Actor ? Actor->GetLevel() : nullptr;
	FCheckResult* Hit = nullptr;
	GuardCall(
	        [&]
	        {
		        if (Level)
			        Hit = Level->MultiLineCheck(
			                GMem, TraceEnd, TraceStart, TraceExtent, Actor->Level, SurfaceTraceFlags, Actor);
	        });
	RunIteratorLoop(Stack,
	        [&]
	        {
		        if (!Hit)
		        {
			        *HitActor = nullptr;
			        return false;
		        }
		        // A hit that is not taken runs the body with the outputs of the pass before.
		        AActor* Other = Hit->Actor;
		        if (Other && !Other->IsPendingKill() && Other->IsA(BaseClass))
		        {
			        *HitActor = Other;
			        *HitLoc = Hit->Location;
			        *HitNorm = Hit->Normal;
			        *TexName = NAME_None;
			        *TexGroup = NAME_None;
			        *TexFlags = 0;
			        if (Other == Actor->Level && Level->Model)
				        FindSurface(*Level->Model, Hit->Item, *HitLoc, *TexName, *TexGroup, *TexFlags);
		        }
		        Hit = Hit->Next;
		        return true;
	        });
	Mark.Pop();
}

void UActorManager::execSetPhysicsEx(FFrame& Stack, void* const Result)
{
	AActor* Actor = nullptr;
	BYTE NewPhysics = 0;
	AActor* NewFloor = nullptr;
	FVector NewFloorVector;
	ReadParams(Stack, InParam(Actor), InParam(NewPhysics), InParam(NewFloor),
	        OptionalParam(NewFloorVector, FVector(0.f, 0.f, 1.f)));
	if (!Actor)
		return;
	GuardCall([&] { Actor->setPhysics(NewPhysics, NewFloor, NewFloorVector); });
}

void UActorManager::execGetActorIndex(FFrame& Stack, void* const Result)
{
	// One word that script passes and nothing reads; wide enough for an object
	// reference on every platform.
	UObject* Level = nullptr;
	AActor* Actor = nullptr;
	ReadParams(Stack, InParam(Level), InParam(Actor));
	GuardCall(Result, INT(INDEX_NONE),
	        [&]
	        {
		        // An actor that no level holds has no index, as one of None has none.
		        ULevel* Own = Actor ? Actor->GetLevel() : nullptr;
		        return Own ? Own->GetActorIndex(Actor) : INT(INDEX_NONE);
	        });
}

void UActorManager::execIsOverlapping(FFrame& Stack, void* const Result)
{
	AActor* ActorA = nullptr;
	AActor* ActorB = nullptr;
	ReadParams(Stack, InParam(ActorA), InParam(ActorB));
	GuardCall(Result, UBOOL(0), [&] { return ActorA && ActorB ? ActorA->IsOverlapping(ActorB) : UBOOL(0); });
}

void UActorManager::execIsBasedOn(FFrame& Stack, void* const Result)
{
	AActor* ActorA = nullptr;
	AActor* ActorB = nullptr;
	ReadParams(Stack, InParam(ActorA), InParam(ActorB));
	GuardCall(Result, UBOOL(0), [&] { return ActorA && ActorB ? ActorA->IsBasedOn(ActorB) : UBOOL(0); });
}
