// What the pawn code relies on from the engine's collision world: the BSP model
// built from polygons, boxes and rooms, the zones of places, the level's
// multi-line check, its sweeps and moves, and the movement operations of actors
// and pawns that sit on them.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Engine.h"
#include "PawnScript.h"
#include "TestWorldFixture.h"
#include "VectorOutput.h"

namespace
{
bool Near(const FVector& A, const FVector& B, FLOAT Tolerance = 1.e-3f)
{
	// Each axis is held to the tolerance by itself, so two points may lie slightly further apart
	// than Tolerance along a diagonal.
	return std::fabs(A.X - B.X) <= Tolerance && std::fabs(A.Y - B.Y) <= Tolerance && std::fabs(A.Z - B.Z) <= Tolerance;
}

// Whether a box of half-size Extent around Center overlaps Solid, more than touching.
bool Overlaps(const FVector& Center, const FVector& Extent, const FBox& Solid)
{
	// Boxes overlap only if they do so on all three axes, and strict comparison leaves touching
	// out: centre 78 with half-size 22 reaches 100 and does not overlap a wall that begins at 100.
	return Center.X + Extent.X > Solid.Min.X && Center.X - Extent.X < Solid.Max.X &&
	       Center.Y + Extent.Y > Solid.Min.Y && Center.Y - Extent.Y < Solid.Max.Y &&
	       Center.Z + Extent.Z > Solid.Min.Z && Center.Z - Extent.Z < Solid.Max.Z;
}

class CollisionTest : public TestWorldTest
{
protected:
	// The pawn collides with a radius and a half-height of 22, which the distances in the tests
	// below build on: one at X 200 is met at 178.
	APawn* SpawnPawn(const FVector& Location) { return SpawnCollider<APawn>(Level, APawn::StaticClass(), Location); }

	// The first node of Box's face toward -X, which a trace along +X meets.
	INT AddWall(const FBox& Box) { return Model->AddBox(Box); }
};
} // namespace

TEST_F(CollisionTest, ABoxHasSixFacesFacingOutAndARoomSixFacingIn)
{
	// The fixture has already put its room into the model, so the test counts what is added and
	// not the totals.
	const INT PointsBefore = Model->Points.Num();
	const INT VertsBefore = Model->Verts.Num();
	const INT RoomsBefore = Model->Rooms.Num();
	// AddBox returns the node of the first face, and the other five follow it in the order of the
	// Outward table: -X, +X, -Y, +Y, -Z, +Z. Other tests use this, with First + 5 as the top.
	const INT First = Model->AddBox(FBox(FVector(0.f, 0.f, 0.f), FVector(10.f, 20.f, 30.f)));
	EXPECT_EQ(Model->Points.Num() - PointsBefore, 8) << "the box's corners are its 8 points";
	EXPECT_EQ(Model->Verts.Num() - VertsBefore, 24) << "each face names its 4";
	EXPECT_EQ(Model->Rooms.Num(), RoomsBefore) << "a box is solid";
	const INT FirstOfRoom = Model->AddRoom(FBox(FVector(-5.f, -5.f, -5.f), FVector(5.f, 5.f, 5.f)));
	EXPECT_EQ(Model->Rooms.Num(), RoomsBefore + 1) << "a room is open space of the world";
	const FVector Outward[6] = {
	        {-1.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, {0.f, -1.f, 0.f}, {0.f, 1.f, 0.f}, {0.f, 0.f, -1.f}, {0.f, 0.f, 1.f}};
	for (INT Face = 0; Face < 6; Face++)
	{
		const FBspNode& Node = Model->Nodes(First + Face);
		EXPECT_EQ(FVector(Node.Plane), Outward[Face]) << Face;
		EXPECT_EQ(FVector(Model->Nodes(FirstOfRoom + Face).Plane), -Outward[Face]) << Face << " of the room";
		EXPECT_EQ(Node.iSurf, Model->Nodes(First).iSurf + Face) << "a surface of its own";
		// The corner loop needs four vertices, so a wrong count ends the test before they are
		// read.
		ASSERT_EQ(Node.NumVertices, 4);
		// The coordinates are small whole numbers and the planes lie along the axes, so the
		// distance is exactly 0 and needs no tolerance.
		for (INT Corner = 0; Corner < 4; Corner++)
			EXPECT_EQ(Node.Plane.PlaneDot(Model->GetCorner(Node, Corner)), 0.f) << "corners lie in the plane";
	}
}

TEST_F(CollisionTest, FacesInOnePlaneFormOneChainFromThePlanesFirstNode)
{
	UPackage* Textures = UObject::CreatePackage(nullptr, TEXT("CollisionTestTextures"));
	UMaterial* Stone = new (Textures, FName(TEXT("Stone"), FNAME_Add)) UMaterial();
	const INT Planes = Model->Planes.Num();
	// Two slabs side by side: their tops, bottoms and the far faces share planes.
	const INT Left = Model->AddBox(FBox(FVector(0.f, 0.f, 0.f), FVector(10.f, 10.f, 4.f)), Stone, 0x10);
	const INT Right = Model->AddBox(FBox(FVector(10.f, 0.f, 0.f), FVector(20.f, 10.f, 4.f)));
	const INT LeftTop = Left + 5, RightTop = Right + 5;
	// iPlane links to the next node in the same plane, and INDEX_NONE ends the chain. The later
	// face is reached only through the first.
	EXPECT_EQ(Model->Nodes(LeftTop).iPlane, RightTop);
	EXPECT_EQ(Model->Nodes(RightTop).iPlane, INDEX_NONE);
	EXPECT_EQ(Model->Planes.FindItemIndex(RightTop), INDEX_NONE) << "only the plane's first node is kept";
	EXPECT_NE(Model->Planes.FindItemIndex(LeftTop), INDEX_NONE);
	// The slabs' facing sides (+X of the left, -X of the right) face apart: two planes.
	EXPECT_EQ(Model->Nodes(Left + 1).iPlane, INDEX_NONE);
	EXPECT_EQ(Model->Nodes(Right).iPlane, INDEX_NONE);
	// Of the right slab's six faces, top, bottom and both Y sides join planes of the left slab, so
	// 12 faces give 8 planes. The facing direction is part of the plane, which keeps the bottoms
	// at Z 0 apart from the room's floor there.
	EXPECT_EQ(Model->Planes.Num(), Planes + 8) << "6 planes of the left slab and the right's two own sides";
	const FBspSurf& Surf = Model->Surfs(Model->Nodes(LeftTop).iSurf);
	EXPECT_EQ(Surf.Material, Stone);
	EXPECT_EQ(Surf.PolyFlags, 0x10u);
	// Sharing a plane does not share a surface: the right slab was added without a material and
	// stays without one.
	EXPECT_EQ(Model->Surfs(Model->Nodes(RightTop).iSurf).Material, nullptr);
}

TEST_F(CollisionTest, APlaceInsideARoomIsInTheWorldAndOneOutsideIsNot)
{
	struct Case
	{
		const char* Name;
		FVector Location;
		BYTE ZoneNumber;
	};
	// The room reaches to X 1024 and its floor is at Z 0. A place exactly on a wall counts as
	// inside, while one unit below the floor is out.
	const Case Cases[] = {
	        {"inside", FVector(0.f, 0.f, 100.f), 1},
	        {"on the room's wall", FVector(1024.f, 0.f, 100.f), 1},
	        {"outside", FVector(2000.f, 0.f, 100.f), 0},
	        {"below the floor", FVector(0.f, 0.f, -1.f), 0},
	};
	for (const Case& Case : Cases)
	{
		const FPointRegion Region = Model->PointRegion(Info, Case.Location);
		EXPECT_EQ(Region.ZoneNumber, Case.ZoneNumber) << Case.Name;
		// The zone actor is the level info in both cases. Only the number and the leaf tell
		// whether a place is in the world, so code must not test Zone for null to find out.
		EXPECT_EQ(Region.Zone, Info) << Case.Name;
		EXPECT_EQ(Region.iLeaf, Case.ZoneNumber ? 0 : INDEX_NONE) << Case.Name;
		EXPECT_EQ(
		        Level->SpawnActor(AActor::StaticClass(), NAME_None, Case.Location)->Region.ZoneNumber, Case.ZoneNumber)
		        << Case.Name << ": a spawned actor takes its zone";
	}
	ULevel* Bare = MakeTestLevel();
	EXPECT_EQ(Bare->SpawnActor(AActor::StaticClass(), NAME_None, FVector(0.f, 0.f, 100.f))->Region.ZoneNumber, 0)
	        << "a level without geometry has no world";
}

TEST_F(CollisionTest, AMultiLineCheckReportsEveryHitInTheOrderOfTime)
{
	// The index is that of the wall's face toward -X, the one the trace meets, and is expected as
	// Item in the results.
	const INT NearWall = AddWall(FBox(FVector(100.f, -200.f, 0.f), FVector(116.f, 200.f, 512.f)));
	const INT FarWall = AddWall(FBox(FVector(300.f, -200.f, 0.f), FVector(316.f, 200.f, 512.f)));
	// The source stands at the start of the trace and would be the first thing hit. Passing it to
	// the check leaves it out.
	APawn* Source = SpawnPawn(FVector(0.f, 0.f, 100.f));
	APawn* Pawn = SpawnPawn(FVector(200.f, 0.f, 100.f));
	AActor* Volume = SpawnCollider<AActor>(Level, APhysicsVolume::StaticClass(), FVector(250.f, 0.f, 100.f));
	AActor* Other = SpawnCollider<AActor>(Level, AActor::StaticClass(), FVector(400.f, 0.f, 100.f));
	// This actor lies on the line but does not collide, so it must be missing from all the lists
	// below.
	AActor* Quiet = Level->SpawnActor(AActor::StaticClass(), NAME_None, FVector(500.f, 0.f, 100.f)); // no cylinder
	ASSERT_FALSE(Quiet->bCollideActors);
	struct Hit
	{
		AActor* Actor;
		FLOAT X; // where the trace meets it, on the line Y 0, Z 100
		// The node index of the polygon for a hit on the level, INDEX_NONE for a hit on an actor.
		INT Item;
	};
	struct Case
	{
		const char* Name;
		DWORD TraceFlags;
		std::vector<Hit> Hits;
	};
	// The fixture's room is first in the model, so its faces are nodes 0 to 5 and the +X wall is
	// node 1.
	const INT RoomFace = 1; // the room's +X wall, facing in
	// An actor is met at its centre less its radius: 200 - 22 = 178 for the pawn, 250 - 22 = 228
	// for the volume, 400 - 22 = 378 for the last. The walls' rear faces do not appear, as the
	// trace comes at them from behind.
	const Case Cases[] = {
	        {"the pawn trace's flags: actors and the level", 147,
	                {{Info, 100.f, NearWall}, {Pawn, 178.f, INDEX_NONE}, {Info, 300.f, FarWall},
	                        {Other, 378.f, INDEX_NONE}, {Info, 1024.f, RoomFace}}},
	        {"the surface trace's flags add the volumes", 159,
	                {{Info, 100.f, NearWall}, {Pawn, 178.f, INDEX_NONE}, {Volume, 228.f, INDEX_NONE},
	                        {Info, 300.f, FarWall}, {Other, 378.f, INDEX_NONE}, {Info, 1024.f, RoomFace}}},
	        {"the level alone", TRACE_LevelGeometry,
	                {{Info, 100.f, NearWall}, {Info, 300.f, FarWall}, {Info, 1024.f, RoomFace}}},
	        {"pawns alone", TRACE_Pawns, {{Pawn, 178.f, INDEX_NONE}}},
	        {"nothing", 0, {}},
	};
	const FVector Start(0.f, 0.f, 100.f), End(2000.f, 0.f, 100.f);
	for (const Case& Case : Cases)
	{
		// The results are allocated from GMem and belong to the mark. They are valid until Pop, so
		// everything is read before it.
		FMemMark Mark(GMem);
		std::vector<const FCheckResult*> Got;
		// The end of the trace is passed before its start. The results form a list linked through
		// Next, which is null at once when nothing is hit.
		for (const FCheckResult* Result =
		                Level->MultiLineCheck(GMem, End, Start, FVector(0.f, 0.f, 0.f), Info, Case.TraceFlags, Source);
		        Result; Result = Result->Next)
			Got.push_back(Result);
		ASSERT_EQ(Got.size(), Case.Hits.size()) << Case.Name;
		for (size_t Index = 0; Index < Got.size(); Index++)
		{
			const Hit& Expected = Case.Hits[Index];
			EXPECT_EQ(Got[Index]->Actor, Expected.Actor) << Case.Name << " " << Index;
			EXPECT_EQ(Got[Index]->Item, Expected.Item) << Case.Name << " " << Index;
			// Time is the fraction of the whole trace: the near wall at 100 on a line of 2000
			// gives 0.05.
			EXPECT_NEAR(Got[Index]->Time, Expected.X / 2000.f, 1.e-6f) << Case.Name << " " << Index;
			EXPECT_TRUE(Near(Got[Index]->Location, FVector(Expected.X, 0.f, 100.f)))
			        << Case.Name << " " << Index << " " << Got[Index]->Location;
			EXPECT_TRUE(Near(Got[Index]->Normal, FVector(-1.f, 0.f, 0.f)))
			        << Case.Name << " " << Index << " faces back along the trace";
		}
		Mark.Pop();
	}
}

TEST_F(CollisionTest, ATraceMeetsPolygonsFromTheFrontOnlyAndEdgesCount)
{
	const INT Wall = AddWall(FBox(FVector(100.f, -200.f, 0.f), FVector(116.f, 200.f, 400.f)));
	struct Case
	{
		const char* Name;
		FVector Start, End, Extent;
		INT Hits;     // on the wall's planes
		FLOAT FirstX; // where the first is met
		FVector FirstNormal;
	};
	const FVector Point(0.f, 0.f, 0.f);
	// The wall's face includes its edge, so Y 200 hits and Y 200.01 does not. A box counts by its
	// size: at Y 210 with half-size 20 it reaches to 190, and its centre stops at 100 - 20 = 80.
	// In the case from above X never changes, so 108 is simply the trace's own X.
	const Case Cases[] = {
	        {"through the wall: the face toward the trace only", {0.f, 0.f, 100.f}, {200.f, 0.f, 100.f}, Point, 1,
	                100.f, {-1.f, 0.f, 0.f}},
	        {"from inside the wall out", {108.f, 0.f, 100.f}, {200.f, 0.f, 100.f}, Point, 0, 0.f, {}},
	        {"back the other way", {200.f, 0.f, 100.f}, {0.f, 0.f, 100.f}, Point, 1, 116.f, {1.f, 0.f, 0.f}},
	        {"along the wall's edge", {0.f, 200.f, 100.f}, {200.f, 200.f, 100.f}, Point, 1, 100.f, {-1.f, 0.f, 0.f}},
	        {"just past the edge", {0.f, 200.01f, 100.f}, {200.f, 200.01f, 100.f}, Point, 0, 0.f, {}},
	        {"a box past the edge meets the wall", {0.f, 210.f, 100.f}, {200.f, 210.f, 100.f}, {20.f, 20.f, 20.f}, 1,
	                80.f, {-1.f, 0.f, 0.f}},
	        {"a box from above meets the top", {108.f, 0.f, 430.f}, {108.f, 0.f, 350.f}, {5.f, 5.f, 10.f}, 1, 108.f,
	                {0.f, 0.f, 1.f}},
	        {"a trace of no length", {0.f, 0.f, 100.f}, {0.f, 0.f, 100.f}, Point, 0, 0.f, {}},
	};
	for (const Case& Case : Cases)
	{
		FMemMark Mark(GMem);
		std::vector<const FCheckResult*> OnWall;
		// The trace sees the whole level, the room included, so only hits on the six nodes of the
		// wall are kept.
		for (const FCheckResult* Result = Level->MultiLineCheck(
		             GMem, Case.End, Case.Start, Case.Extent, Info, TRACE_LevelGeometry, nullptr);
		        Result; Result = Result->Next)
			if (Result->Item >= Wall && Result->Item < Wall + 6)
				OnWall.push_back(Result);
		ASSERT_EQ(INT(OnWall.size()), Case.Hits) << Case.Name;
		// Without hits the list is empty, and the last two values of the case mean nothing.
		if (Case.Hits)
		{
			EXPECT_NEAR(OnWall[0]->Location.X, Case.FirstX, 1.e-3f) << Case.Name;
			EXPECT_TRUE(Near(OnWall[0]->Normal, Case.FirstNormal)) << Case.Name << " " << OnWall[0]->Normal;
		}
		Mark.Pop();
	}
}

TEST_F(CollisionTest, ABoxTraceMeetsActorsGrownByItsSize)
{
	APawn* Pawn = SpawnPawn(FVector(200.f, 0.f, 100.f));
	struct Case
	{
		const char* Name;
		FLOAT Y, Z;
		FVector Extent;
		bool bHit;
		FVector Normal;
	};
	// The cylinder grows by the half-size of the box. A line at Y 28.8 misses the radius of 22,
	// but with 26 added the radius is 48, and 28.8 / 48 = 0.6 gives the normal (-0.8, 0.6, 0).
	// Upright, Z 123 is above the top at 122 until a box of 10 raises that to 132, and the side is
	// then met first.
	const Case Cases[] = {
	        {"a line beside the cylinder", 28.8f, 100.f, {0.f, 0.f, 0.f}, false, {}},
	        {"a box that reaches it", 28.8f, 100.f, {26.f, 26.f, 26.f}, true, {-0.8f, 0.6f, 0.f}},
	        {"a line over the top", 0.f, 123.f, {0.f, 0.f, 0.f}, false, {}},
	        {"a box that reaches down to it", 0.f, 123.f, {10.f, 10.f, 10.f}, true, {-1.f, 0.f, 0.f}},
	};
	for (const Case& Case : Cases)
	{
		FMemMark Mark(GMem);
		const FCheckResult* Hit = Level->MultiLineCheck(GMem, FVector(400.f, Case.Y, Case.Z),
		        FVector(0.f, Case.Y, Case.Z), Case.Extent, Info, TRACE_Pawns, nullptr);
		// The check yields null when nothing is hit, so the normal is compared only in the cases
		// that expect a hit.
		ASSERT_EQ(Hit != nullptr, Case.bHit) << Case.Name;
		if (Hit)
		{
			EXPECT_EQ(Hit->Actor, Pawn) << Case.Name;
			EXPECT_TRUE(Near(Hit->Normal, Case.Normal)) << Case.Name << " " << Hit->Normal;
		}
		Mark.Pop();
	}
}

TEST_F(CollisionTest, AMoveStopsShortOfWhatBlocksIt)
{
	AddWall(FBox(FVector(100.f, -200.f, 0.f), FVector(116.f, 200.f, 512.f)));
	APawn* Blocker = SpawnPawn(FVector(0.f, 300.f, 100.f));
	struct Case
	{
		const char* Name;
		FVector Delta;
		UBOOL bTest, bIgnorePawns, bIgnoreBases;
		bool bCollideWorld, bOnBlocker;
		FVector End;
		AActor* HitActor;
		FVector Normal;
	};
	const FVector Start(0.f, 0.f, 100.f);
	const FVector Free(0.f, 0.f, 0.f);
	// A blocked move ends MoveSkin before contact. At the wall that is 100 - 22 - MoveSkin, and at
	// another pawn both radii count: 300 - 44 - MoveSkin. Standing on a pawn does not let a move
	// pass through it, only bIgnoreBases does.
	const Case Cases[] = {
	        {"nothing in the way", {50.f, 0.f, 0.f}, 0, 0, 0, true, false, {50.f, 0.f, 100.f}, nullptr, Free},
	        {"into the wall", {200.f, 0.f, 0.f}, 0, 0, 0, true, false, {100.f - 22.f - MoveSkin, 0.f, 100.f}, Info,
	                {-1.f, 0.f, 0.f}},
	        {"into the wall, as a test", {200.f, 0.f, 0.f}, 1, 0, 0, true, false, Start, Info, {-1.f, 0.f, 0.f}},
	        {"through the wall for an actor that ignores the world", {200.f, 0.f, 0.f}, 0, 0, 0, false, false,
	                {200.f, 0.f, 100.f}, nullptr, Free},
	        {"into the floor", {0.f, 0.f, -200.f}, 0, 0, 0, true, false, {0.f, 0.f, 22.f + MoveSkin}, Info,
	                {0.f, 0.f, 1.f}},
	        {"into a pawn", {0.f, 400.f, 0.f}, 0, 0, 0, true, false, {0.f, 300.f - 44.f - MoveSkin, 100.f}, Blocker,
	                {0.f, -1.f, 0.f}},
	        {"past a pawn that is ignored", {0.f, 400.f, 0.f}, 0, 1, 0, true, false, {0.f, 400.f, 100.f}, nullptr,
	                Free},
	        {"into the pawn it stands on", {0.f, 400.f, 0.f}, 0, 0, 0, true, true,
	                {0.f, 300.f - 44.f - MoveSkin, 100.f}, Blocker, {0.f, -1.f, 0.f}},
	        {"past the pawn it stands on when bases are ignored", {0.f, 400.f, 0.f}, 0, 0, 1, true, true,
	                {0.f, 400.f, 100.f}, nullptr, Free},
	};
	for (const Case& Case : Cases)
	{
		// Each case gets a fresh pawn, destroyed at its end, because one left at the start would
		// block the next.
		APawn* Pawn = SpawnPawn(Start);
		Pawn->bCollideWorld = Case.bCollideWorld;
		Pawn->SetBase(Case.bOnBlocker ? Blocker : nullptr);
		// The hit begins with a time of 0.5, which no case expects, so a move that failed to write
		// its result would be noticed.
		FCheckResult Hit(0.5f);
		// The call succeeds even when a wall or pawn cuts the move short. Whether something was
		// met has to be read from Hit.
		ASSERT_TRUE(Level->MoveActor(
		        Pawn, Case.Delta, FRotator(0, 1000, 0), Hit, Case.bTest, Case.bIgnorePawns, Case.bIgnoreBases))
		        << Case.Name;
		EXPECT_TRUE(Near(Pawn->Location, Case.End)) << Case.Name << " " << Pawn->Location;
		// A test changes neither place nor rotation. In a real move the new rotation is taken even
		// if the way was blocked.
		EXPECT_EQ(Pawn->Rotation, Case.bTest ? FRotator(0, 0, 0) : FRotator(0, 1000, 0)) << Case.Name;
		EXPECT_EQ(Hit.Actor, Case.HitActor) << Case.Name;
		EXPECT_TRUE(Near(Hit.Normal, Case.Normal)) << Case.Name << " " << Hit.Normal;
		const FVector Reached = Start + Case.Delta * Hit.Time;
		// A test leaves the pawn where it was, so the place it would have reached is found only in
		// Hit.Location.
		EXPECT_TRUE(Near(Reached, Case.bTest ? Hit.Location : Pawn->Location))
		        << Case.Name << ": the time is the fraction moved";
		// Exactly 1 means that the way was clear, so callers may compare the time with 1.f without
		// a tolerance.
		EXPECT_EQ(Hit.Time == 1.f, Case.HitActor == nullptr) << Case.Name;
		Level->DestroyActor(Pawn);
	}
}

TEST_F(CollisionTest, AMovingActorNeverEndsInsideAWallAndLeavesTheWorldOnlyWithoutIt)
{
	const FBox Pillars[] = {
	        {{100.f, -200.f, 0.f}, {116.f, 200.f, 512.f}},
	        {{-300.f, -300.f, 0.f}, {-200.f, -200.f, 80.f}},
	        {{-50.f, 150.f, 200.f}, {250.f, 180.f, 230.f}},
	};
	for (const FBox& Pillar : Pillars)
		Model->AddBox(Pillar);
	APawn* Pawn = SpawnPawn(FVector(0.f, 0.f, 100.f));
	// The fixed seed repeats the same walk on each run with one standard library. The
	// distribution's results are not fixed by the standard, so another library may walk
	// differently.
	std::mt19937 Random(13);
	std::uniform_real_distribution<float> Step(-150.f, 150.f);
	const FVector Extent(22.f, 22.f, 22.f);
	// Each move starts where the last one ended, so a gap lost a little at a time would in the end
	// let the pawn into a pillar. One good move alone would not show that.
	for (INT Move = 0; Move < 2000; Move++)
	{
		FCheckResult Hit;
		Level->MoveActor(Pawn, FVector(Step(Random), Step(Random), Step(Random)), Pawn->Rotation, Hit);
		for (const FBox& Pillar : Pillars)
			ASSERT_FALSE(Overlaps(Pawn->Location, Extent, Pillar)) << "move " << Move << " " << Pawn->Location;
		ASSERT_TRUE(TestRoom.IsInside(Pawn->Location)) << "move " << Move;
		ASSERT_EQ(Pawn->Region.ZoneNumber, 1);
	}
	// From here the level no longer blocks the pawn, so a move of 2000 upward takes it through the
	// ceiling and its zone has to be found anew.
	Pawn->bCollideWorld = 0;
	FCheckResult Hit;
	Level->MoveActor(Pawn, FVector(0.f, 0.f, 2000.f), Pawn->Rotation, Hit);
	EXPECT_EQ(Pawn->Region.ZoneNumber, 0) << "through the ceiling, out of the world";
}

TEST_F(CollisionTest, AStartInsideTheGeometryBlocksUnlessTheMoveMayNotFail)
{
	AddWall(FBox(FVector(100.f, -200.f, 0.f), FVector(116.f, 200.f, 512.f)));
	for (const UBOOL bNoFail : {0, 1})
	{
		APawn* Pawn = SpawnPawn(FVector(90.f, 0.f, 100.f)); // its front is 12 deep in the wall
		FCheckResult Hit;
		Level->MoveActor(Pawn, FVector(50.f, 0.f, 0.f), Pawn->Rotation, Hit, 0, 0, 0, bNoFail);
		// A start inside the wall blocks at time 0, and the pawn is not pushed out. With bNoFail
		// it goes the full 50 to 140, where its rear at 118 is clear of the wall's far side at
		// 116.
		EXPECT_EQ(Pawn->Location.X, bNoFail ? 140.f : 90.f) << bNoFail;
		EXPECT_EQ(Hit.Time, bNoFail ? 1.f : 0.f) << bNoFail;
		Level->DestroyActor(Pawn);
	}
}

TEST(PawnMovement, TwoWallAdjustGoesAlongBothWallsOrStops)
{
	struct Case
	{
		const char* Name;
		FVector DesiredDir, Delta, HitNormal, OldHitNormal;
		FLOAT HitTime;
		FVector Expected;
	};
	// The square root of one half, about 0.7071, makes the diagonal directions and normals unit
	// vectors.
	const FLOAT Half = std::sqrt(0.5f);
	// HitTime is the part of the move already spent. With normals at a right angle, what is left
	// of Delta along the crease remains: 4 * (1 - 0.5) = 2 upward. With an open corner, the part
	// into the second wall is dropped, so (10, 10, 0) becomes (10, 0, 0) and half of it is left.
	// If that goes against DesiredDir, the result is zero.
	const Case Cases[] = {
	        {"a right-angled corner: along the crease", {Half, Half, 0.f}, {0.f, 10.f, 4.f}, {0.f, -1.f, 0.f},
	                {-1.f, 0.f, 0.f}, 0.5f, {0.f, 0.f, 2.f}},
	        {"the crease taken the way the move goes", {0.f, 0.f, -1.f}, {0.f, 10.f, -4.f}, {0.f, -1.f, 0.f},
	                {-1.f, 0.f, 0.f}, 0.f, {0.f, 0.f, -4.f}},
	        {"an open corner: along the second wall", {1.f, 0.f, 0.f}, {10.f, 10.f, 0.f}, {0.f, -1.f, 0.f},
	                {-Half, -Half, 0.f}, 0.5f, {5.f, 0.f, 0.f}},
	        {"an open corner that turns back: stop", {-1.f, 0.f, 0.f}, {10.f, 10.f, 0.f}, {0.f, -1.f, 0.f},
	                {-Half, -Half, 0.f}, 0.5f, {0.f, 0.f, 0.f}},
	};
	for (const Case& Case : Cases)
	{
		// The class default object stands in for an actor, so this test needs neither a level nor
		// a spawn.
		AActor* Actor = (AActor*)AActor::StaticClass()->GetDefaultObject();
		// The call takes the move from Delta and writes the adjusted one back into it, so it works
		// on a copy of the case.
		FVector Delta = Case.Delta;
		Actor->TwoWallAdjust(Case.DesiredDir, Delta, Case.HitNormal, Case.OldHitNormal, Case.HitTime);
		EXPECT_TRUE(Near(Delta, Case.Expected, 1.e-5f)) << Case.Name << " " << Delta;
	}
}

TEST_F(CollisionTest, VelocityLosesToFrictionGainsTheAccelerationAndKeepsToTheSpeed)
{
	struct Case
	{
		const char* Name;
		FVector Velocity, Acceleration, AccelDir;
		FLOAT MaxSpeed, Friction;
		INT bFluid;
		FVector Expected;
	};
	// The step is 0.5 seconds. Friction 0.5 takes a quarter, so 100 becomes 75. An acceleration of
	// 200 adds 100. The speed limit scales the vector and keeps its direction: (300, 400) has
	// length 500 and is halved to 250. Friction 5 would take 2.5 times the velocity, but the
	// result stops at zero and never reverses.
	const Case Cases[] = {
	        {"a fluid drags all of it", {100.f, 40.f, 0.f}, {0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, 1000.f, 0.5f, 1,
	                {75.f, 30.f, 0.f}},
	        {"the acceleration adds", {100.f, 0.f, 0.f}, {0.f, 0.f, 200.f}, {0.f, 0.f, 1.f}, 1000.f, 0.f, 1,
	                {100.f, 0.f, 100.f}},
	        {"held to the speed", {300.f, 0.f, 0.f}, {0.f, 800.f, 0.f}, {0.f, 1.f, 0.f}, 250.f, 0.f, 1,
	                {150.f, 200.f, 0.f}},
	        {"friction past all of it stops it", {100.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}, 1000.f, 5.f, 1,
	                {0.f, 0.f, 0.f}},
	        {"outside a fluid only what crosses the acceleration", {100.f, 40.f, 0.f}, {0.f, 0.f, 0.f}, {1.f, 0.f, 0.f},
	                1000.f, 0.5f, 0, {100.f, 30.f, 0.f}},
	};
	APawn* Pawn = SpawnPawn(FVector(0.f, 0.f, 100.f));
	for (const Case& Case : Cases)
	{
		// Velocity and acceleration are both set anew, so nothing is carried over from the case
		// before.
		Pawn->Velocity = Case.Velocity;
		Pawn->Acceleration = Case.Acceleration;
		Pawn->calcVelocity(Case.AccelDir, 0.5f, Case.MaxSpeed, Case.Friction, Case.bFluid, 0, 0);
		EXPECT_TRUE(Near(Pawn->Velocity, Case.Expected)) << Case.Name << " " << Pawn->Velocity;
	}
}

TEST_F(CollisionTest, AStepUpClimbsALowObstacleAndSlidesAlongATallOne)
{
	const INT Step = Model->AddBox(FBox(FVector(100.f, -200.f, 0.f), FVector(300.f, 200.f, 20.f)));
	Model->AddBox(FBox(FVector(100.f, 300.f, 0.f), FVector(116.f, 500.f, 512.f))); // too tall to climb
	struct Case
	{
		const char* Name;
		FVector Start;
		FVector Delta;
		FVector End;
		INT HitWalls;
	};
	// The height of the pawn's centre when it rests on the step: the step's 20, its own
	// half-height of 22 and the gap a move leaves.
	const FLOAT Standing = 20.f + 22.f + MoveSkin; // on the step
	// The first pawn's front is at 92, 8 short of the step, and the full 100 takes it to X 170,
	// well onto the top. The second is stopped at the tall wall. It starts at Z 30, above its
	// resting height, so ending at 30 again shows that it was lowered just as far as it had been
	// raised.
	const Case Cases[] = {
	        {"onto the step", {70.f, 0.f, 30.f}, {100.f, 0.f, 0.f}, {170.f, 0.f, Standing}, 0},
	        {"against the tall wall: back down where it was", {70.f, 400.f, 30.f}, {100.f, 0.f, 0.f},
	                {100.f - 22.f - MoveSkin, 400.f, 30.f}, 1},
	};
	const FVector GravDir(0.f, 0.f, -1.f);
	for (const Case& Case : Cases)
	{
		APawn* Pawn = SpawnPawn(Case.Start);
		FCheckResult Hit;
		Pawn->stepUp(GravDir, Case.Delta.SafeNormal(), Case.Delta, Hit);
		EXPECT_TRUE(Near(Pawn->Location, Case.End)) << Case.Name << " " << Pawn->Location;
		EXPECT_EQ(Pawn->HitWallCount, Case.HitWalls) << Case.Name;
		// The wall is reported to the pawn once, with the level info as the actor hit. A climb
		// reports nothing, and its final hit is face 5 of the step, its top.
		if (Case.HitWalls)
			EXPECT_TRUE(Near(Pawn->HitWallNormal, FVector(-1.f, 0.f, 0.f)) && Pawn->HitWall == Info) << Case.Name;
		else
			EXPECT_EQ(Hit.Item, Step + 5) << Case.Name << ": the last move came down on the step";
		Level->DestroyActor(Pawn);
	}
}

TEST_F(CollisionTest, OnlyAPlayersControllerMakesAPawnHumanControlled)
{
	APawn* Pawn = SpawnPawn(FVector(0.f, 0.f, 100.f));
	EXPECT_FALSE(Pawn->IsHumanControlled());
	// Having a controller is not enough, as one for the AI still leaves the answer at no.
	Pawn->Controller = (AController*)Level->SpawnActor(AAIController::StaticClass());
	EXPECT_FALSE(Pawn->IsHumanControlled());
	Pawn->Controller = (AController*)Level->SpawnActor(APlayerController::StaticClass());
	EXPECT_TRUE(Pawn->IsHumanControlled());
	Pawn->SetCollisionSize(30.f, 50.f);
	EXPECT_EQ(Pawn->CollisionRadius, 30.f);
	EXPECT_EQ(Pawn->CollisionHeight, 50.f);
}

TEST_F(CollisionTest, ReachabilityIsAStraightWayThatIsClear)
{
	// A wall too high to fly over low, a ledge too high to step onto, and a goal.
	Model->AddBox(FBox(FVector(100.f, -200.f, 0.f), FVector(116.f, 200.f, 300.f)));
	Model->AddBox(FBox(FVector(-600.f, -200.f, 0.f), FVector(-300.f, 200.f, 100.f)));
	const FLOAT Ground = 22.f + MoveSkin; // a pawn's height standing on the floor
	APawn* Pawn = SpawnPawn(FVector(0.f, 0.f, Ground));
	// The goal is a pawn that stands in the way to the places at Y -600, so it blocks like
	// anything else unless it is passed as the goal.
	AActor* Goal = SpawnPawn(FVector(0.f, -400.f, Ground));
	// The volume fills no space of the level. A case puts the pawn in water by assigning it to
	// PhysicsVolume, and the volume the pawn was spawned with is kept to switch back.
	APhysicsVolume* Water = (APhysicsVolume*)Level->SpawnActor(APhysicsVolume::StaticClass());
	Water->bWaterVolume = 1;
	APhysicsVolume* Air = Pawn->PhysicsVolume;
	enum EKind
	{
		Walk,
		Fly,
		Swim
	};
	struct Case
	{
		const char* Name;
		EKind Kind;
		FVector Start, Dest;
		AActor* GoalActor;
		bool bInWater;
		// A way that is clear gives the flags passed in, here 0x10, with the flag of the movement
		// added. A failure gives 0 and drops the incoming flags too.
		INT Expected;
	};
	const FVector OnFloor(0.f, 0.f, Ground);
	const FVector OnLedge(-400.f, 0.f, 100.f + Ground);
	// The wall is 300 high, so flying at Z 100 meets it and at 400 passes over. Meeting the goal
	// on the way counts as arriving, though Dest lies 200 beyond it. The ledge is 100 high and
	// ends at X -300: too high to step onto, and walking off it toward -200 fails as well.
	const Case Cases[] = {
	        {"fly across the room", Fly, OnFloor, {0.f, 300.f, 200.f}, nullptr, false, 0x10 | R_FLY},
	        {"fly into the wall", Fly, OnFloor, {200.f, 0.f, 100.f}, nullptr, false, 0},
	        {"fly over the wall", Fly, {0.f, 0.f, 400.f}, {200.f, 0.f, 400.f}, nullptr, false, 0x10 | R_FLY},
	        {"fly to a goal that is in the way", Fly, OnFloor, {0.f, -600.f, Ground}, Goal, false, 0x10 | R_FLY},
	        {"fly into something else in the way", Fly, OnFloor, {0.f, -600.f, Ground}, nullptr, false, 0},
	        {"fly out of the world", Fly, OnFloor, {0.f, 0.f, 900.f}, nullptr, false, 0},
	        {"walk on the floor", Walk, OnFloor, {0.f, 300.f, Ground}, nullptr, false, 0x10 | R_WALK},
	        {"walk up onto a ledge higher than a step", Walk, {-200.f, 0.f, Ground}, OnLedge, nullptr, false, 0},
	        {"walk off the ledge into the air", Walk, OnLedge, {-200.f, 0.f, 100.f + Ground}, nullptr, false, 0},
	        {"swim out of water", Swim, OnFloor, {0.f, 300.f, 200.f}, nullptr, false, 0},
	        {"swim in water", Swim, OnFloor, {0.f, 300.f, 200.f}, nullptr, true, 0x10 | R_SWIM},
	        {"swim into the wall", Swim, OnFloor, {200.f, 0.f, 100.f}, nullptr, true, 0},
	};
	for (const Case& Case : Cases)
	{
		// The location is set directly, so the start of a case does not depend on where the last
		// one was.
		Pawn->Location = Case.Start;
		Pawn->PhysicsVolume = Case.bInWater ? Water : Air;
		const INT Got = Case.Kind == Walk  ? Pawn->walkReachable(Case.Dest, 0x10, Case.GoalActor)
		                : Case.Kind == Fly ? Pawn->flyReachable(Case.Dest, 0x10, Case.GoalActor)
		                                   : Pawn->swimReachable(Case.Dest, 0x10, Case.GoalActor);
		EXPECT_EQ(Got, Case.Expected) << Case.Name;
		// Exact equality is meant. Trying the way out must put the pawn back on the very same
		// spot, not merely near it.
		EXPECT_EQ(Pawn->Location, Case.Start) << Case.Name << ": a test moves nothing";
	}
}

TEST_F(CollisionTest, ThePlainEnginePawnFliesByItsVelocityAndStopsAtWalls)
{
	AddWall(FBox(FVector(100.f, -200.f, 0.f), FVector(116.f, 200.f, 512.f)));
	APawn* Pawn = SpawnPawn(FVector(0.f, 0.f, 100.f));
	Pawn->Velocity = FVector(100.f, 0.f, 0.f);
	Pawn->physFlying(0.5f, 0);
	EXPECT_TRUE(Near(Pawn->Location, FVector(50.f, 0.f, 100.f)));
	// A full second would carry the pawn from 50 to 150, but the wall holds it at 78 less the gap.
	Pawn->physFlying(1.f, 0);
	EXPECT_TRUE(Near(Pawn->Location, FVector(100.f - 22.f - MoveSkin, 0.f, 100.f)));
	EXPECT_EQ(Pawn->Velocity, FVector(100.f, 0.f, 0.f)) << "the engine's step keeps the velocity";
	// The plain engine pawn stops without being told of the wall, unlike the step up, which
	// reports one it cannot climb.
	EXPECT_EQ(Pawn->HitWallCount, 0);
}
