// The flying step of the package's pawns, called as the engine calls it, through
// an APawn pointer, in small worlds: the out-of-world check, the velocity update,
// the zone velocity, walls met head-on, glancing and in a corner, steps climbed,
// and the velocity kept or taken from the distance moved.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "LogCapture.h"
#include "MallocCounter.h"
#include "TestWorldFixture.h"
#include "VectorOutput.h"

namespace
{
// A pawn of the package whose step-ups are counted and whose wall hits can move it
// as something other than its own physics would (the move-event flag).
class ATestFlyingPawn : public AHalvrinPawn
{
	DECLARE_CLASS(ATestFlyingPawn, AHalvrinPawn)

public:
	// Neither field is set here: the tests count on a spawned pawn starting with no step-ups and
	// the flag off.
	ATestFlyingPawn() {}

	// Counts the attempt and then climbs as the base class does, so a step up that finds no top is
	// counted as well.
	void stepUp(const FVector& GravDir, const FVector& DesiredDir, const FVector& Delta, FCheckResult& Hit) override
	{
		StepUps++;
		APawn::stepUp(GravDir, DesiredDir, Delta, Hit);
	}
	// The flag goes up after the base handler has run, in the middle of the flying step. To the
	// step this looks like a move made by something else, and it then keeps the velocity.
	void processHitWall(FVector HitNormal, AActor* HitActor) override
	{
		APawn::processHitWall(HitNormal, HitActor);
		if (bTeleportOnHitWall)
			bJustTeleported = 1;
	}

	INT StepUps;
	UBOOL bTeleportOnHitWall;
};

IMPLEMENT_CLASS(ATestFlyingPawn, CLASS_Config, "HalvrinTests")

bool Near(const FVector& A, const FVector& B, FLOAT Tolerance = 2.e-3f)
{
	// The tolerance holds for each axis by itself, not for the distance between the points.
	return std::fabs(A.X - B.X) <= Tolerance && std::fabs(A.Y - B.Y) <= Tolerance && std::fabs(A.Z - B.Z) <= Tolerance;
}

// A direction of length Speed whose own direction has exactly this Z in single
// precision, as the flying step computes it.
FVector WithDirectionZ(FLOAT Z, FLOAT Speed)
{
	// X and Z start out as a direction of length 1, but scaling by Speed and normalising again may
	// round Z away from the value asked for.
	FLOAT X = std::sqrt(1.f - Z * Z);
	for (INT Try = 0; Try < 4096; Try++)
	{
		const FVector Velocity = FVector(X, 0.f, Z) * Speed;
		// Exact equality matters because some cases sit right on a limit such as 0.2 or 0.5, where
		// a difference in the last bit would land them on the other side.
		if (Velocity.SafeNormal().Z == Z)
			return Velocity;
		X = std::nextafter(X, Try % 2 ? 2.f : 0.f);
	}
	// A function that returns a value cannot use the fatal assertions, so it records a failure and
	// returns a zero velocity.
	ADD_FAILURE() << "no direction with Z " << Z;
	return FVector(0.f, 0.f, 0.f);
}

class FlyingTest : public TestWorldTest
{
protected:
	// The base class goes first, since the level info that the volume is read from belongs to its
	// set-up.
	void SetUp() override
	{
		TestWorldTest::SetUp();
		Volume = Info->DefaultPhysicsVolume;
	}

	// A flying pawn that meets the world; its velocity changes only by the distance
	// it moves unless the test asks for the velocity update.
	ATestFlyingPawn* Spawn(const FVector& Location, const FVector& Velocity)
	{
		ATestFlyingPawn* Pawn = SpawnCollider<ATestFlyingPawn>(Level, ATestFlyingPawn::StaticClass(), Location);
		Pawn->Physics = PHYS_Flying;
		// With the update off, friction and acceleration leave the velocity alone, so a test can
		// work out the end point from the velocity it passed in.
		Pawn->bUpdateVelocity = 0;
		Pawn->Velocity = Velocity;
		return Pawn;
	}

	// The step as the engine calls it.
	static void Fly(APawn* Pawn, FLOAT DeltaTime) { Pawn->physFlying(DeltaTime, 0); }

	APhysicsVolume* Volume = nullptr;
};
} // namespace

TEST_F(FlyingTest, EveryPawnClassOfThePackageFliesByTheModulesStep)
{
	struct Case
	{
		UClass* Class;
		bool bModuleStep;
	};
	// Each pawn is handled through an APawn pointer, so the class alone decides which step runs.
	// The plain APawn is the counterexample: the same call takes the engine's step.
	const Case Cases[] = {
	        {AHalvrinPawn::StaticClass(), true},
	        {AHalvrinNpcPawn::StaticClass(), true},
	        {AHalvrinPlayerPawn::StaticClass(), true},
	        {APawn::StaticClass(), false},
	};
	for (const Case& Case : Cases)
	{
		const std::string Name = appToUtf8(Case.Class->GetName());
		// Outside the world, which only the module's step checks.
		APawn* Pawn = SpawnCollider<APawn>(Level, Case.Class, FVector(3000.f, 0.f, 100.f));
		Pawn->Velocity = FVector(10.f, 0.f, 0.f);
		// Zone 0 is what being outside the world looks like here. Without it the rest would prove
		// nothing, so the test stops.
		ASSERT_EQ(Pawn->Region.ZoneNumber, 0) << Name;
		LogCapture Log;
		Fly(Pawn, 1.f);
		EXPECT_EQ(Pawn->IsPendingKill() != 0, Case.bModuleStep) << Name;
		if (Case.bModuleStep)
		{
			// Fatal, because the next line reads the first entry.
			ASSERT_EQ(Log.Lines.size(), 1u) << Name;
			EXPECT_EQ(Log.Lines[0], std::u16string(Pawn->GetName()) + u" flew out of the world!") << Name;
		}
		else
		{
			EXPECT_TRUE(Log.Lines.empty()) << Name;
			EXPECT_EQ(Pawn->Location, FVector(3010.f, 0.f, 100.f)) << Name << ": the engine's own step moved it";
		}
	}
}

TEST_F(FlyingTest, APawnOutOfTheWorldIsDestroyedUnlessSomethingSparesIt)
{
	// Ordinary and Exempt get the same controller class and differ in bGodMode alone.
	enum EController
	{
		NoController,
		Ordinary,
		Exempt
	};
	struct Case
	{
		const char* Name;
		FVector Location;
		bool bCollideWorld, bIgnoreOutOfWorld;
		EController Controller;
		bool bDestroyed, bMoves;
	};
	const FVector Outside(3000.f, 0.f, 100.f);
	// Being spared comes in two forms. An exempt controller ends the step at once: no destruction
	// and no movement. Opting out or not meeting the world skips the check, and the pawn flies on
	// as usual.
	const Case Cases[] = {
	        {"without a controller", Outside, true, false, NoController, true, false},
	        {"with an ordinary controller", Outside, true, false, Ordinary, true, false},
	        {"with an exempt controller: nothing happens", Outside, true, false, Exempt, false, false},
	        {"opted out of the test", Outside, true, true, NoController, false, true},
	        {"not meeting the world", Outside, false, false, NoController, false, true},
	        {"inside the world", FVector(0.f, 0.f, 100.f), true, false, NoController, false, true},
	};
	for (const Case& Case : Cases)
	{
		ATestFlyingPawn* Pawn = Spawn(Case.Location, FVector(10.f, 20.f, 0.f));
		Pawn->bCollideWorld = Case.bCollideWorld;
		Pawn->bIgnoreOutOfWorld = Case.bIgnoreOutOfWorld;
		// This flag and the two below are raised so that a step that goes past the check leaves
		// traces. For the exempt controller, an unchanged velocity and both flags still up show
		// that the step ended at the check.
		Pawn->bUpdateVelocity = 1;
		Pawn->bHoldVelocity = 1;
		Pawn->bJustTeleported = 1;
		if (Case.Controller != NoController)
		{
			Pawn->Controller = (AController*)Level->SpawnActor(AAIController::StaticClass());
			Pawn->Controller->bGodMode = Case.Controller == Exempt;
		}
		LogCapture Log;
		Fly(Pawn, 0.5f);
		EXPECT_EQ(Pawn->IsPendingKill() != 0, Case.bDestroyed) << Case.Name;
		EXPECT_EQ(Log.Lines.size(), Case.bDestroyed ? 1u : 0u) << Case.Name;
		// A destroyed pawn is pending kill and its fields can still be read, so its location is
		// compared as well.
		EXPECT_EQ(Pawn->Location != Case.Location, Case.bMoves) << Case.Name;
		if (!Case.bDestroyed && !Case.bMoves)
		{
			EXPECT_EQ(Pawn->Velocity, FVector(10.f, 20.f, 0.f)) << Case.Name;
			EXPECT_TRUE(Pawn->bHoldVelocity && Pawn->bJustTeleported) << Case.Name << ": the flags stay";
		}
	}
}

TEST_F(FlyingTest, HeadOnTheSlideIsNothingAndTheVelocityIsTheDistanceMoved)
{
	// The box reaches from the floor at 0 to the ceiling at 512, so there is no top to climb onto.
	Model->AddBox(FBox(FVector(100.f, -500.f, 0.f), FVector(116.f, 500.f, 512.f))); // too tall to climb
	struct Case
	{
		const char* Name;
		FVector Start, Velocity;
		FVector End;
		FVector Normal;
		INT StepUps;
	};
	// The pawn reaches 22 from its centre and stops MoveSkin short of a surface. Flying up from
	// 400 at 300 for half a second would end at 550; the ceiling stops it at 490 less the skin.
	// The wall at 100 stops it at 78 less the skin instead of 150.
	const Case Cases[] = {
	        {"up into the ceiling", {0.f, 0.f, 400.f}, {0.f, 0.f, 300.f}, {0.f, 0.f, 512.f - 22.f - MoveSkin},
	                {0.f, 0.f, -1.f}, 0},
	        {"down onto the floor", {0.f, 0.f, 100.f}, {0.f, 0.f, -300.f}, {0.f, 0.f, 22.f + MoveSkin}, {0.f, 0.f, 1.f},
	                0},
	        {"level into a wall: the step up finds no top and comes back down", {0.f, 0.f, 100.f}, {300.f, 0.f, 0.f},
	                {100.f - 22.f - MoveSkin, 0.f, 100.f}, {-1.f, 0.f, 0.f}, 1},
	};
	const FLOAT DeltaTime = 0.5f;
	for (const Case& Case : Cases)
	{
		ATestFlyingPawn* Pawn = Spawn(Case.Start, Case.Velocity);
		Fly(Pawn, DeltaTime);
		EXPECT_TRUE(Near(Pawn->Location, Case.End)) << Case.Name << " " << Pawn->Location;
		// The velocity comes from the distance covered. Against the wall that is about 78 in half
		// a second, so about 156 instead of the 300 it flew in with.
		EXPECT_TRUE(Near(Pawn->Velocity, (Case.End - Case.Start) / DeltaTime)) << Case.Name << " " << Pawn->Velocity;
		EXPECT_EQ(Pawn->Floor, Case.Normal) << Case.Name;
		EXPECT_EQ(Pawn->HitWallCount, 1) << Case.Name;
		EXPECT_EQ(Pawn->HitWallNormal, Case.Normal) << Case.Name;
		// A hit on the world's own geometry is reported with the level info as the actor.
		EXPECT_EQ(Pawn->HitWall, Info) << Case.Name;
		EXPECT_EQ(Pawn->StepUps, Case.StepUps) << Case.Name;
		// The pawn is removed so that the next one, which may start at the same place, does not
		// meet it.
		Level->DestroyActor(Pawn);
	}
}

TEST_F(FlyingTest, AGlancingHitSlidesAlongTheWall)
{
	Model->AddBox(FBox(FVector(100.f, -500.f, 0.f), FVector(116.f, 500.f, 512.f)));
	// Diving steeply enough not to step up.
	ATestFlyingPawn* Pawn = Spawn(FVector(0.f, 0.f, 200.f), FVector(200.f, 100.f, -150.f));
	// The velocity is about 269 long, so its direction has a Z of about -0.56, past the -0.5 at
	// which step-ups end.
	Fly(Pawn, 0.5f);
	// The wall takes only the motion into it. X stops at 78 less the skin, while Y still covers
	// its full 50 and Z its full fall of 75, from 200 to 125.
	const FVector End(100.f - 22.f - MoveSkin, 50.f, 125.f);
	EXPECT_TRUE(Near(Pawn->Location, End)) << Pawn->Location;
	EXPECT_TRUE(Near(Pawn->Velocity, (End - FVector(0.f, 0.f, 200.f)) / 0.5f)) << Pawn->Velocity;
	EXPECT_EQ(Pawn->HitWallCount, 1);
	EXPECT_EQ(Pawn->HitWallNormal, FVector(-1.f, 0.f, 0.f));
	EXPECT_EQ(Pawn->StepUps, 0);
	EXPECT_EQ(Pawn->Floor, FVector(-1.f, 0.f, 0.f));
}

TEST_F(FlyingTest, InACornerThePawnGoesOnAlongTheCreaseOfTheTwoWalls)
{
	Model->AddBox(FBox(FVector(100.f, -500.f, 0.f), FVector(116.f, 100.f, 512.f)));
	Model->AddBox(FBox(FVector(-500.f, 100.f, 0.f), FVector(116.f, 116.f, 512.f)));
	// Climbing steeply enough not to step up; the first wall is met first.
	ATestFlyingPawn* Pawn = Spawn(FVector(0.f, 0.f, 200.f), FVector(200.f, 100.f, 80.f));
	// The direction's Z is about 0.34, above the climbing limit of 0.2. X would reach its wall
	// after about 0.4 seconds and Y after about 0.8, which fixes the order of the two hits.
	Fly(Pawn, 1.f);
	const FLOAT AtWall = 100.f - 22.f - MoveSkin;
	// Both level axes end against a wall, but the crease is vertical, so the climb of 80 is made
	// in full: 200 to 280. Two slides add up their rounding, hence the wider tolerance.
	EXPECT_TRUE(Near(Pawn->Location, FVector(AtWall, AtWall, 280.f), 0.01f)) << Pawn->Location;
	EXPECT_EQ(Pawn->HitWallCount, 2);
	EXPECT_EQ(Pawn->HitWallNormal, FVector(0.f, -1.f, 0.f)) << "the second wall";
	// The step lasts one second, so the distance moved is the velocity without a division.
	EXPECT_TRUE(Near(Pawn->Velocity, Pawn->Location - FVector(0.f, 0.f, 200.f)));
	EXPECT_LE(Pawn->Location.X, AtWall + 1.e-3f) << "never inside a wall";
	EXPECT_LE(Pawn->Location.Y, AtWall + 1.e-3f) << "never inside a wall";
}

TEST_F(FlyingTest, ALowStepIsClimbedAndTheClimbIsNotInTheVelocity)
{
	// The pawn's underside is at 30 - 22 = 8, below the step's top at 20, so it runs into the side
	// and has to climb.
	const INT Step = Model->AddBox(FBox(FVector(100.f, -500.f, 0.f), FVector(300.f, 500.f, 20.f)));
	ATestFlyingPawn* Pawn = Spawn(FVector(0.f, 0.f, 30.f), FVector(200.f, 0.f, 0.f));
	Fly(Pawn, 1.f);
	EXPECT_EQ(Pawn->StepUps, 1);
	// A climb that succeeds is not reported as a wall hit.
	EXPECT_EQ(Pawn->HitWallCount, 0);
	EXPECT_TRUE(Near(Pawn->Location, FVector(200.f, 0.f, 20.f + 22.f + MoveSkin))) << Pawn->Location;
	// The pawn rose by about 12, from 30 to 42 and the skin, yet Z stays 0: counting the climb
	// would throw the pawn upward on its next step.
	EXPECT_TRUE(Near(Pawn->Velocity, FVector(200.f, 0.f, 0.f))) << Pawn->Velocity;
	EXPECT_EQ(Pawn->Floor, FVector(-1.f, 0.f, 0.f)) << "the normal of what blocked the move";
	// Confirms which surface Floor was compared with: the side facing -X at X = 100, whose plane
	// distance is -1 * 100.
	EXPECT_EQ(Model->Nodes(Step).Plane, FPlane(-1.f, 0.f, 0.f, -100.f));
}

TEST_F(FlyingTest, TheStepUpNeedsAnUprightWallAndALevelFlightAllStrictly)
{
	// A vertical wall across X, and a wall leaning back whose normal has the Z given.
	Model->AddBox(FBox(FVector(100.f, -500.f, 0.f), FVector(116.f, 0.f, 512.f)));
	// The wall passes through Base and reaches 200 to each side, so Y from 50 to 450. The vertical
	// wall ends at Y = 0, so a pawn at Y -250 or 250 meets one kind of wall only.
	auto AddLeaningWall = [&](FLOAT NormalZ)
	{
		const FVector Normal(-std::sqrt(1.f - NormalZ * NormalZ), 0.f, NormalZ);
		const FVector Base(100.f, 250.f, 200.f);
		const FVector Along(0.f, 1.f, 0.f);
		const FVector Up = Normal ^ Along;
		const INT Node = Model->AddPolygon({Base - Along * 200.f - Up * 200.f, Base + Along * 200.f - Up * 200.f,
		        Base + Along * 200.f + Up * 200.f, Base - Along * 200.f + Up * 200.f});
		// A plane worked out from the corners could differ in the last bits, which would spoil the
		// case at exactly 0.2.
		Model->Nodes(Node).Plane = FPlane(Base, Normal); // exactly this normal
		return Node;
	};
	struct Case
	{
		const char* Name;
		FLOAT WallNormalZ; // 0 for the vertical wall
		FLOAT VelocityZ;   // of the velocity's direction; UpDown is its negative
		INT StepUps;
	};
	// A step up needs a wall normal with Z below 0.2 and a direction with Z between -0.5 and 0.2,
	// the limits themselves excluded. Each limit is tried from just inside and right on it, with
	// the other value at 0.
	const Case Cases[] = {
	        {"an upright wall flown at level", 0.f, 0.f, 1},
	        {"a wall leaning back 0.19", 0.19f, 0.f, 1},
	        {"a wall leaning back 0.2 exactly", 0.2f, 0.f, 0},
	        {"diving just under 0.5", 0.f, -0.49f, 1},
	        {"diving 0.5 exactly", 0.f, -0.5f, 0},
	        {"climbing just under 0.2", 0.f, 0.19f, 1},
	        {"climbing 0.2 exactly", 0.f, 0.2f, 0},
	};
	for (const Case& Case : Cases)
	{
		FLOAT Y = -250.f;
		if (Case.WallNormalZ != 0.f)
		{
			// Walls from earlier cases stay in the model, so the 0.2 wall joins the 0.19 one at
			// the same place. The check of Floor.Z below shows that the pawn met the new one.
			AddLeaningWall(Case.WallNormalZ);
			Y = 250.f;
		}
		const FVector Velocity = WithDirectionZ(Case.VelocityZ, 300.f);
		ATestFlyingPawn* Pawn = Spawn(FVector(0.f, Y, 200.f), Velocity);
		// Half a second at 300 is 150 units, enough to reach the wall even at the steepest dive,
		// which loses 75 of the height of 200 and so stays clear of the floor.
		Fly(Pawn, 0.5f);
		EXPECT_EQ(Pawn->StepUps, Case.StepUps) << Case.Name;
		EXPECT_EQ(Pawn->HitWallCount, 1) << Case.Name << ": the wall is hit either way";
		if (Case.WallNormalZ != 0.f)
		{
			EXPECT_EQ(Pawn->Floor.Z, Case.WallNormalZ) << Case.Name << ": the blocking normal as the wall has it";
		}
		Level->DestroyActor(Pawn);
	}
}

TEST_F(FlyingTest, ZoneVelocityCarriesHumansAlwaysAndOthersOnlyAboveThreeHundred)
{
	struct Case
	{
		const char* Name;
		FVector ZoneVelocity;
		bool bHuman;
		bool bCarried;
	};
	// The limit is strict: exactly 300 carries no one but a human, 300.5 carries others too.
	const Case Cases[] = {
	        {"300 exactly, no human", {300.f, 0.f, 0.f}, false, false},
	        {"300 exactly, a human", {300.f, 0.f, 0.f}, true, true},
	        {"above 300, no human", {0.f, 300.5f, 0.f}, false, true},
	        {"slow, a human", {10.f, 0.f, 0.f}, true, true},
	};
	for (const Case& Case : Cases)
	{
		// The volume is shared by the cases, so each sets its own zone velocity.
		Volume->ZoneVelocity = Case.ZoneVelocity;
		const FVector Start(-500.f, -500.f, 200.f);
		ATestFlyingPawn* Pawn = Spawn(Start, FVector(0.f, 100.f, 0.f));
		// A player controller is what makes the pawn count as human; the other cases leave it
		// without a controller.
		if (Case.bHuman)
			Pawn->Controller = (AController*)Level->SpawnActor(APlayerController::StaticClass());
		Fly(Pawn, 0.5f);
		const FVector Carried = Case.bCarried ? Case.ZoneVelocity : FVector(0.f, 0.f, 0.f);
		// The zone velocity adds to the pawn's own. The human at 300 moves by (300, 100) for half
		// a second, so by (150, 50), and the velocity afterwards includes the zone's share.
		EXPECT_TRUE(Near(Pawn->Location, Start + (FVector(0.f, 100.f, 0.f) + Carried) * 0.5f))
		        << Case.Name << " " << Pawn->Location;
		EXPECT_TRUE(Near(Pawn->Velocity, FVector(0.f, 100.f, 0.f) + Carried)) << Case.Name;
		EXPECT_EQ(Pawn->Floor, FVector(0.f, 0.f, 1.f)) << Case.Name << ": an unblocked move";
		Level->DestroyActor(Pawn);
	}
}

TEST_F(FlyingTest, TheVelocityIsRecalculatedAtHalfTheFluidFrictionOnlyWhenAskedFor)
{
	Volume->FluidFriction = 0.4f;
	// With 0, friction and acceleration are both ignored and 100 stays 100.
	for (const UBOOL bUpdateVelocity : {0, 1})
	{
		const FVector Start(-500.f, 0.f, 200.f);
		ATestFlyingPawn* Pawn = Spawn(Start, FVector(100.f, 0.f, 0.f));
		Pawn->bUpdateVelocity = bUpdateVelocity;
		Pawn->Acceleration = FVector(0.f, 0.f, 40.f);
		Fly(Pawn, 0.5f);
		// Half the friction over half a second takes a tenth; the acceleration adds 20 upward.
		const FVector Expected = bUpdateVelocity ? FVector(90.f, 0.f, 20.f) : FVector(100.f, 0.f, 0.f);
		EXPECT_TRUE(Near(Pawn->Velocity, Expected)) << bUpdateVelocity << " " << Pawn->Velocity;
		// The velocity is updated before the move, so the pawn covers 90 * 0.5 = 45 along X, not
		// 50.
		EXPECT_TRUE(Near(Pawn->Location, Start + Expected * 0.5f)) << bUpdateVelocity;
		Level->DestroyActor(Pawn);
	}
}

TEST_F(FlyingTest, TheVelocityIsKeptForAHoldOrAMoveByOtherMeansAndTheHoldLastsOneStep)
{
	struct Case
	{
		const char* Name;
		bool bHold, bTeleport;
		bool bKept;
	};
	const Case Cases[] = {
	        {"neither: from the distance moved", false, false, false},
	        {"held", true, false, true},
	        {"moved by something during the move", false, true, true},
	};
	for (const Case& Case : Cases)
	{
		// Into the ceiling, so that the distance moved differs from the velocity.
		ATestFlyingPawn* Pawn = Spawn(FVector(0.f, 0.f, 400.f), FVector(0.f, 0.f, 300.f));
		Pawn->bHoldVelocity = Case.bHold;
		Pawn->bTeleportOnHitWall = Case.bTeleport;
		Fly(Pawn, 0.5f);
		// The ceiling stops the pawn at 490 less the skin, so the distance moved gives about 180.
		// That is far enough from the 300 it started with to tell a kept velocity from a derived
		// one.
		const FVector Moved = (Pawn->Location - FVector(0.f, 0.f, 400.f)) / 0.5f;
		EXPECT_TRUE(Near(Pawn->Velocity, Case.bKept ? FVector(0.f, 0.f, 300.f) : Moved)) << Case.Name;
		EXPECT_FALSE(Pawn->bHoldVelocity) << Case.Name << ": the hold is cleared";
		// The next step, against the ceiling already, derives the velocity again.
		Pawn->bTeleportOnHitWall = 0;
		Fly(Pawn, 0.5f);
		// A held 300 that lasted a second step would show here; against the ceiling nothing moves,
		// so the derived velocity is 0.
		EXPECT_TRUE(Near(Pawn->Velocity, FVector(0.f, 0.f, 0.f))) << Case.Name << " " << Pawn->Velocity;
		Level->DestroyActor(Pawn);
	}
}

TEST_F(FlyingTest, AStepOfNoTimeLeavesAUsableVelocity)
{
	ATestFlyingPawn* Pawn = Spawn(FVector(0.f, 0.f, 200.f), FVector(30.f, -40.f, 0.f));
	// The update is on so that it too runs with a time of zero.
	Pawn->bUpdateVelocity = 1;
	Fly(Pawn, 0.f);
	// Deriving the velocity from the distance would divide zero by zero here. The result would not
	// equal anything, so this comparison also catches it.
	EXPECT_EQ(Pawn->Velocity, FVector(30.f, -40.f, 0.f));
	EXPECT_EQ(Pawn->Location, FVector(0.f, 0.f, 200.f));
}

TEST_F(FlyingTest, TenThousandStepsAlongWallsTakeNothingFromTheHeap)
{
	AddLeaningCorridor(Model);
	ATestFlyingPawn* Pawn = Spawn(FVector(-900.f, 0.f, 200.f), FVector(0.f, 0.f, 0.f));
	Pawn->bUpdateVelocity = 1;
	auto Run = [&](INT Steps)
	{
		for (INT Step = 0; Step < Steps; Step++)
		{
			// Every hundred steps the pawn goes back to its starting place, so it does not run out
			// of corridor. A hundred steps are about 3.3 seconds, or some 1000 units at the
			// starting speed of 300.
			if (Step % 100 == 0)
			{
				Pawn->Location = FVector(-900.f, 0.f, 200.f);
				Pawn->Velocity = FVector(300.f, 0.f, 0.f);
			}
			// The strong sideways push drives the pawn back against the wall after each slide.
			Pawn->Acceleration = FVector(0.f, 2500.f, 0.f);
			Fly(Pawn, 1.f / 30.f);
		}
	};
	// A short run first, so that anything allocated once on first use is not counted.
	Run(10);
	const INT WallsBefore = Pawn->HitWallCount;
	MallocCounter Counter;
	Run(10000);
	EXPECT_EQ(Counter.Calls, 0);
	// Guards against an empty success: without wall hits the zero above would say nothing about
	// sliding.
	EXPECT_GT(Pawn->HitWallCount - WallsBefore, 5000) << "the steps slid along the walls";
	EXPECT_EQ(Pawn->StepUps, 0);
}
