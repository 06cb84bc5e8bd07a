// The player controller: its ledge-check flag, the engine's question that reads it,
// and the class pattern (defaults kept, member-wise copies).
#include <gtest/gtest.h>

#include "AHalvrinPlayerControllerExt.h"
#include "ControllerScript.h"
#include "PawnScript.h"

namespace
{
// A script subclass of this file's own, whose defaults no other test sees.
class ADefaultsPlayerController : public AHalvrinPlayerControllerExt
{
	DECLARE_CLASS(ADefaultsPlayerController, AHalvrinPlayerControllerExt)

public:
	ADefaultsPlayerController() {}
};

IMPLEMENT_CLASS(ADefaultsPlayerController, CLASS_Config, "HalvrinTests")

UProperty* LedgeCheckProperty()
{
	// The property is declared on the first call and shared afterwards. A bit-field has no address
	// or offset that C++ can name, so the helper gets a function that sets the flag instead of a
	// member pointer.
	static UProperty* Property = DeclareFlagProperty<AHalvrinPlayerControllerExt>(
	        TEXT("bWantsLedgeCheck"), [](AHalvrinPlayerControllerExt& Controller) { Controller.bWantsLedgeCheck = 1; });
	return Property;
}

class PlayerControllerTest : public testing::Test
{
protected:
	void SetUp() override
	{
		Level = MakeTestLevel();
		// This one is of the package's own class. The defaults test uses it as the counterpart
		// whose default must stay clear.
		Controller = (AHalvrinPlayerControllerExt*)Level->SpawnActor(AHalvrinPlayerControllerExt::StaticClass());
	}

	ULevel* Level = nullptr;
	AHalvrinPlayerControllerExt* Controller = nullptr;
};
} // namespace

TEST_F(PlayerControllerTest, TheEnginesLedgeQuestionAnswersTheFlagBit)
{
	struct Case
	{
		// Only bit 0 of the value is kept: 3 is binary 11 and gives 1, 2 gives 0, -1 has all bits
		// set and gives 1, and 0x80000000 has only the top bit and gives 0.
		INT Value;
		UBOOL Expected;
	};
	// A walking pawn, for which the engine's own answer would be yes.
	APawn* Pawn = (APawn*)Level->SpawnActor(APawn::StaticClass());
	Pawn->Physics = PHYS_Walking;
	Controller->Pawn = Pawn;
	// Asking through the base type takes the engine's virtual slot. With the walking pawn
	// attached, the cases that expect 0 fail if the engine's own answer comes through.
	AController* Engines = Controller;
	for (const Case& Case : {Case{1, 1}, Case{0, 0}, Case{3, 1}, Case{2, 0}, Case{-1, 1}, Case{INT(0x80000000), 0}})
	{
		Controller->SetWantsLedgeCheck(Case.Value);
		EXPECT_EQ(Engines->WantsLedgeCheck(), Case.Expected) << Case.Value;
	}
}

TEST_F(PlayerControllerTest, TheFlagIsBitZeroOfTheWordAfterTheEnginePart)
{
	UProperty* Flag = LedgeCheckProperty();
	EXPECT_EQ(Flag->BitMask, 1u);
	// The engine part holds pointers, so its size matches the stated constant only where a pointer
	// has 4 bytes.
	if (sizeof(void*) == 4)
	{
		EXPECT_EQ(Flag->Offset, APlayerController::PlayerControllerSize);
	}
	// Script writes the flag; the engine's question reads it.
	ScriptBuilder Script(AHalvrinPlayerControllerExt::StaticClass());
	// The script sets the bit through the property and the native method reads it through the
	// declaration, so the two must mean the same bit.
	Script.Let(Script.Member(Flag), Script.Bool(true));
	ScriptRun Run(Controller, Script.Finish());
	Run.Execute();
	EXPECT_EQ(Controller->WantsLedgeCheck(), 1);
}

TEST_F(PlayerControllerTest, ASpawnedControllerKeepsItsClassDefaults)
{
	const UBOOL True = 1;
	// The default is set before the spawn and on the subclass, so it cannot leak into controllers
	// of the other tests.
	ADefaultsPlayerController::StaticClass()->SetDefaultValue(LedgeCheckProperty(), &True);
	auto* Spawned = (AHalvrinPlayerControllerExt*)Level->SpawnActor(ADefaultsPlayerController::StaticClass());
	ASSERT_NE(Spawned, nullptr);
	EXPECT_EQ(Spawned->WantsLedgeCheck(), 1);
	EXPECT_EQ(Spawned->Role, ROLE_Authority) << "the engine's defaults reach it as well";
	EXPECT_EQ(Controller->WantsLedgeCheck(), 0) << "the package's class default is clear";
}

TEST_F(PlayerControllerTest, CopiesCopyTheFlagWithTheEnginePart)
{
	Controller->SetWantsLedgeCheck(1);
	Controller->MoveTimer = 2.5f;
	Controller->Location = FVector(1.f, 2.f, 3.f);
	// Aligned static storage for a copy built in place, which the test has to destroy itself at
	// the end.
	alignas(AHalvrinPlayerControllerExt) static BYTE Memory[sizeof(AHalvrinPlayerControllerExt)];
	auto* Copy = new ((EInternal*)Memory) AHalvrinPlayerControllerExt(*Controller);
	EXPECT_EQ(Copy->WantsLedgeCheck(), 1);
	EXPECT_EQ(Copy->MoveTimer, 2.5f);
	EXPECT_EQ(Copy->Location, FVector(1.f, 2.f, 3.f));
	// The source now differs from the copy in both parts, so the assignment must clear the flag as
	// well as carry the engine's field over.
	Controller->SetWantsLedgeCheck(0);
	Controller->MoveTimer = 4.f;
	*Copy = *Controller;
	EXPECT_EQ(Copy->WantsLedgeCheck(), 0);
	EXPECT_EQ(Copy->MoveTimer, 4.f);
	// Static storage is not freed by delete, so the destructor is called by hand.
	Copy->~AHalvrinPlayerControllerExt();
}
