// The fixtures of the tests of actors in a level: a new level for each test, for
// the tests that move actors through a small world one whose model holds the test
// room.
//
//     class FlyingTest : public TestWorldTest {};
//     TEST_F(FlyingTest, ...) { APawn* Pawn = SpawnCollider<APawn>(Level, APawn::StaticClass(), ...); }
#pragma once

#include <gtest/gtest.h>

#include "PawnScript.h"
#include "TestWorld.h"

// A new level for each test, and plain actors spawned into it.
class TestLevelTest : public testing::Test
{
protected:
	void SetUp() override { Level = MakeTestLevel(); }

	AActor* Spawn(UClass* Class = AActor::StaticClass()) { return Level->SpawnActor(Class); }

	ULevel* Level = nullptr;
};

// A new level whose model holds the test room.
class TestWorldTest : public testing::Test
{
protected:
	void SetUp() override
	{
		Level = MakeTestLevel();
		Model = AddTestRoom(Level);
		Info = Level->GetLevelInfo();
	}

	// Where the next push onto GMem would land: the same before and after a step
	// or a trace that popped all it pushed.
	static BYTE* TopOfGMem()
	{
		FMemMark Mark(GMem);
		BYTE* Next = GMem.PushBytes(1, 16);
		Mark.Pop();
		return Next;
	}

	ULevel* Level = nullptr;
	UModel* Model = nullptr;
	ALevelInfo* Info = nullptr;
};
