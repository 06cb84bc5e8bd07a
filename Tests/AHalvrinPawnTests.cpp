// The pawn classes as the engine sees them: declarations that match the script
// classes field for field, construction that keeps the class defaults, member-wise
// copies, and the virtual operations in the engine's slots.
#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"
#include "PawnScript.h"

namespace
{
// The alignment the compiler gives a field of this kind.
INT KindAlignment(const ScriptField& Field)
{
	// A bool aligns like the whole DWORD that holds its bit. Strings, arrays and object references
	// take the alignment of a pointer, so the expected layout follows the build: 4 on a 32-bit
	// target, 8 on a 64-bit one. A struct counts as 4, which holds only while no struct field in
	// the tables has a member aligned more strictly.
	switch (Field.Kind)
	{
	case CPT_Byte:
		return 1;
	case CPT_String:
	case CPT_Array:
	case CPT_Object:
		return INT(alignof(void*));
	case CPT_Int:
	case CPT_Bool:
	case CPT_Float:
	case CPT_Name:
	case CPT_Struct:
		return 4;
	}
	// A kind the switch does not name also counts as 4.
	return 4;
}

INT Align(INT Offset, INT Alignment)
{
	// Integer division makes this round up: offset 5 at alignment 4 gives (5 + 3) / 4 * 4 = 8,
	// while 8 stays 8. It needs an offset of at least 0 and an alignment of at least 1.
	return (Offset + Alignment - 1) / Alignment * Alignment;
}

INT FieldSize(const ScriptField& Field)
{
	// KindSize knows a size by kind alone, which is not enough for a struct, so a struct field
	// asks its own script struct. Struct() is called for that kind only.
	const INT Element =
	        Field.Kind == CPT_Struct ? Field.Struct()->GetPropertiesSize() : UProperty::KindSize(Field.Kind);
	return Element * Field.ArrayDim;
}

// Checks that Fields lie one after the other from First, in table order, with no
// more between them than the alignment of the next, bools sharing a word from bit
// 0 on, and that they end the object: whatever the declaration holds that the
// table does not, or the table than the declaration, shows as a gap or an overlap.
void ExpectFieldsTile(const char* Owner, const ScriptFieldTable& Fields, INT First, INT Size, INT Alignment)
{
	// Cursor is the first byte after the last field placed. Callers pass the size of the base
	// class, or 0 for a plain struct, so the inherited part is left out.
	INT Cursor = First;
	// No field has a negative offset, so the first bool of a table can never be taken for a
	// continuation and has to open a word of its own.
	INT BoolWord = -1;
	DWORD NextBit = 0;
	for (const ScriptField& Field : Fields)
	{
		std::string Name = appToUtf8(Field.Name);
		// A further bool in the open word takes no new bytes. Cursor already stands after that
		// word, so only the bit is checked and the offset check below is skipped.
		if (Field.Kind == CPT_Bool && Field.Offset == BoolWord)
		{
			EXPECT_EQ(Field.BitMask, NextBit) << Owner << "." << Name << " takes the next bit of its word";
			// After the 32nd bool the shift leaves 0, so a 33rd one claimed for the same word
			// cannot match a mask that has a bit set.
			NextBit <<= 1;
			continue;
		}
		// With the last field ending at byte 5, an int is expected at 8 and a byte at 5. A larger
		// offset means native bytes the table does not know, a smaller one means two fields share
		// bytes.
		EXPECT_EQ(Field.Offset, Align(Cursor, KindAlignment(Field))) << Owner << "." << Name;
		if (Field.Kind == CPT_Bool)
		{
			EXPECT_EQ(Field.BitMask, 1u) << Owner << "." << Name << " begins its word";
			BoolWord = Field.Offset;
			// Bit 0 went to the bool that opened the word, so the next one is due at mask 2.
			NextBit = 2;
		}
		// The walk goes on from the offset the table states, not from the expected one, so one
		// misplaced field is reported once and does not shift the expectation for those after it.
		Cursor = Field.Offset + FieldSize(Field);
	}
	// The compiler pads the end of the object to its alignment: a last field ending at 10 in a
	// class aligned to 4 gives a size of 12.
	EXPECT_EQ(Align(Cursor, Alignment), Size) << Owner << " ends with its last field";
}

// A script subclass of the NPC of this file's own, whose defaults no other test sees.
class ADefaultsNpcPawn : public AHalvrinNpcPawn
{
	DECLARE_CLASS(ADefaultsNpcPawn, AHalvrinNpcPawn)

public:
	// The body stays empty, so that a value the test reads from a spawned NPC can only have come
	// from the class defaults.
	ADefaultsNpcPawn() {}
};

IMPLEMENT_CLASS(ADefaultsNpcPawn, CLASS_Config, "HalvrinTests")

std::u16string Text(const FString& String)
{
	// The copy compares by characters. Comparing the pointers that *String yields would only tell
	// whether two strings share a buffer.
	return std::u16string(*String);
}

class PawnClassTest : public testing::Test
{
protected:
	void SetUp() override
	{
		// SetUp runs before each test of the fixture, so this declaration is repeated within one
		// process and has to bear being called again.
		DeclarePawnScriptClasses();
		Level = MakeTestLevel();
	}

	ULevel* Level = nullptr;
};
} // namespace

TEST(PawnDeclarations, EveryScriptFieldHasItsPlaceInTheNativeDeclaration)
{
	// Each class starts where its base ends, so the two pawn checks together cover the NPC from
	// the end of APawn to its own last byte. The two structs have no base and start at 0.
	ExpectFieldsTile("AHalvrinPawn", PawnScriptFields(), sizeof(APawn), sizeof(AHalvrinPawn), alignof(AHalvrinPawn));
	ExpectFieldsTile("AHalvrinNpcPawn", NpcScriptFields(), sizeof(AHalvrinPawn), sizeof(AHalvrinNpcPawn),
	        alignof(AHalvrinNpcPawn));
	ExpectFieldsTile("FInitialAllianceInfo", InitialAllianceInfoFields(), 0, sizeof(FInitialAllianceInfo),
	        alignof(FInitialAllianceInfo));
	ExpectFieldsTile("FAllianceInfoEx", AllianceInfoExFields(), 0, sizeof(FAllianceInfoEx), alignof(FAllianceInfoEx));
	EXPECT_EQ(sizeof(AHalvrinPlayerPawn), sizeof(AHalvrinPawn)) << "the player pawn adds no field";
	// Named bools take the bits the script declaration gives them in their words.
	struct Case
	{
		const ScriptFieldTable& Fields;
		const char16_t* Name;
		// The bool that opens the word. Equal offsets show that both bools lie in the same word,
		// and the mask then tells which bit is meant: 1u << 6 is the seventh bool from there.
		const char16_t* FirstOfWord;
		DWORD BitMask;
	};
	const Case Cases[] = {
	        {PawnScriptFields(), u"bTargetable", u"bFlag16_0", 1u << 1},
	        {PawnScriptFields(), u"bMotionState", u"bFlag16_0", 1u << 6},
	        {PawnScriptFields(), u"bOnFire", u"bFlag16_0", 1u << 7},
	        {NpcScriptFields(), u"bNeutralIsFriendly", u"bFlag42_0", 1u << 8},
	        {NpcScriptFields(), u"bMotionStateEnded", u"bFlag97_0", 1u << 3},
	        {NpcScriptFields(), u"bHasCloak", u"bFlag114_0", 1u << 1},
	        {NpcScriptFields(), u"bBleeds", u"bBleeds", 1u},
	};
	auto Find = [](const ScriptFieldTable& Fields, const char16_t* Name)
	{
		for (const ScriptField& Field : Fields)
			if (std::u16string(Field.Name) == Name)
				return &Field;
		// The cast gives both return statements the type const ScriptField*, without which the
		// return type of the lambda could not be deduced.
		return (const ScriptField*)nullptr;
	};
	for (const Case& Case : Cases)
	{
		const ScriptField* Field = Find(Case.Fields, Case.Name);
		const ScriptField* First = Find(Case.Fields, Case.FirstOfWord);
		// A misspelt or removed field name ends the test here, before either pointer is followed.
		ASSERT_TRUE(Field && First) << appToUtf8(Case.Name);
		EXPECT_EQ(Field->Offset, First->Offset) << appToUtf8(Case.Name);
		EXPECT_EQ(Field->BitMask, Case.BitMask) << appToUtf8(Case.Name);
	}
}

TEST_F(PawnClassTest, ASpawnedNpcKeepsItsClassDefaults)
{
	// Defaults belong to the class and outlast the test, which is why they are set on the subclass
	// and not on AHalvrinNpcPawn, where they would reach the NPCs of the other tests.
	UClass* Class = ADefaultsNpcPawn::StaticClass();
	const FName Guards(TEXT("Guards"), FNAME_Add);
	const FName Rebels(TEXT("Rebels"), FNAME_Add);
	const FString Kept(TEXT("kept"));
	// SetDefaultValue takes the address of a value, so even a single float or bool needs a
	// variable of the property's own type.
	const FLOAT Rate = 0.25f;
	const UBOOL True = 1;
	FAllianceInfoEx Entry;
	Entry.Alliance = Rebels;
	Entry.Standing = -1.f;
	Entry.Agitation = 0.5f;
	Entry.bNoDecay = 1;
	Class->SetDefaultValue(PawnProperty(TEXT("Alliance")), &Guards);
	Class->SetDefaultValue(PawnProperty(TEXT("Text3")), &Kept);
	// The index picks one element of a fixed array. Carcasses has four, so 3 is its last, and a
	// wrong element size would put the name elsewhere.
	Class->SetDefaultValue(PawnProperty(TEXT("Carcasses")), &Rebels, 3);
	Class->SetDefaultValue(PawnProperty(TEXT("Alliances")), &Entry, 15);
	Class->SetDefaultValue(PawnProperty(TEXT("AgitationDecayRate")), &Rate);
	Class->SetDefaultValue(PawnProperty(TEXT("bInvertAlliances")), &True);

	// The defaults have to be in place before this call, since the NPC takes them when it is
	// spawned.
	AHalvrinNpcPawn* Npc = (AHalvrinNpcPawn*)Level->SpawnActor(Class);
	ASSERT_NE(Npc, nullptr);
	EXPECT_EQ(Npc->Alliance, Guards);
	EXPECT_EQ(Text(Npc->Text3), u"kept");
	// This compares the buffer pointers, not the text. If the NPC shared the buffer of the default
	// object, changing or destroying one would damage the other.
	EXPECT_NE(*Npc->Text3, *((AHalvrinNpcPawn*)Class->GetDefaultObject())->Text3) << "a copy of its own";
	EXPECT_EQ(Npc->Carcasses[3], Rebels);
	EXPECT_EQ(Npc->Alliances[15].Alliance, Rebels);
	EXPECT_EQ(Npc->Alliances[15].Standing, -1.f);
	EXPECT_TRUE(Npc->Alliances[15].bNoDecay);
	EXPECT_EQ(Npc->AgitationDecayRate, 0.25f);
	EXPECT_TRUE(Npc->bInvertAlliances);
	// The engine's defaults reach the NPC as well.
	EXPECT_EQ(Npc->Role, ROLE_Authority);
	EXPECT_EQ(Npc->Health, 100);
}

TEST_F(PawnClassTest, CopiesCopyEveryFieldAndOwnTheirStrings)
{
	AHalvrinNpcPawn* Npc = (AHalvrinNpcPawn*)Level->SpawnActor(AHalvrinNpcPawn::StaticClass());
	// The values cover the kinds of field that copy differently: a string and an array that own
	// memory, bits that share words, an element inside a struct array, and Health from the
	// engine's part.
	Npc->Text2 = TEXT("first");
	Npc->Values1.AddItem(7);
	Npc->bTargetable = 1;
	Npc->bFlag42_19 = 1;
	Npc->bNeutralIsFriendly = 1;
	Npc->Alliances[2].Alliance = FName(TEXT("Guards"), FNAME_Add);
	Npc->Alliances[2].Agitation = 0.75f;
	Npc->CarcassCount = 2;
	Npc->Health = 40;

	// Raw storage for one NPC, aligned as the class requires. Being static it keeps a large object
	// off the stack and is zero before the copy is built in it.
	alignas(AHalvrinNpcPawn) static BYTE Memory[sizeof(AHalvrinNpcPawn)];
	// The EInternal pointer selects the engine's placement form of new, which constructs in the
	// memory it is given and allocates nothing.
	AHalvrinNpcPawn* Copy = new ((EInternal*)Memory) AHalvrinNpcPawn(*Npc);
	EXPECT_EQ(Text(Copy->Text2), u"first");
	EXPECT_NE(*Copy->Text2, *Npc->Text2);
	ASSERT_EQ(Copy->Values1.Num(), 1);
	EXPECT_EQ(Copy->Values1(0), 7);
	EXPECT_TRUE(Copy->bTargetable && Copy->bFlag42_19 && Copy->bNeutralIsFriendly);
	// A bit never set on the source must stay clear, so the copy has not simply filled the word.
	EXPECT_FALSE(Copy->bFlag42_0);
	EXPECT_EQ(Copy->Alliances[2].Alliance, Npc->Alliances[2].Alliance);
	EXPECT_EQ(Copy->Alliances[2].Agitation, 0.75f);
	EXPECT_EQ(Copy->CarcassCount, 2);
	EXPECT_EQ(Copy->Health, 40);

	// Assignment goes to an object that already owns a string. It must give up the old text, take
	// a copy of the new one, and clear a bit as well as set it.
	Npc->Text2 = TEXT("changed");
	Npc->bNeutralIsFriendly = 0;
	*Copy = *Npc;
	EXPECT_EQ(Text(Copy->Text2), u"changed");
	EXPECT_FALSE(Copy->bNeutralIsFriendly);
	// The object lies in static storage, so nothing destroys it by itself. The explicit call
	// releases its string and array, and the copy must not be used afterwards.
	Copy->~AHalvrinNpcPawn();
}

TEST_F(PawnClassTest, EveryPawnClassTicksAndFliesThroughTheEnginesSlots)
{
	for (UClass* Class :
	        {AHalvrinPawn::StaticClass(), AHalvrinNpcPawn::StaticClass(), AHalvrinPlayerPawn::StaticClass()})
	{
		// The object is held as an APawn, so the calls below go through the engine's virtual
		// slots. A slot out of place in a derived class would run some other function.
		APawn* Pawn = (APawn*)Level->SpawnActor(Class, NAME_None, FVector(1.f, 2.f, 3.f));
		ASSERT_NE(Pawn, nullptr) << appToUtf8(Class->GetName());
		Pawn->Velocity = FVector(10.f, 0.f, -4.f);
		Pawn->bUpdateVelocity = 0; // no friction: the pawn moves by its velocity
		// Half a second at velocity (10, 0, -4) moves the pawn by (5, 0, -2), from (1, 2, 3) to
		// (6, 2, 1).
		Pawn->physFlying(0.5f, 0);
		EXPECT_EQ(Pawn->Location, FVector(6.f, 2.f, 1.f)) << appToUtf8(Class->GetName());
		Pawn->LifeSpan = 2.f;
		EXPECT_TRUE(((AActor*)Pawn)->Tick(0.5f, LEVELTICK_All)) << appToUtf8(Class->GetName());
		EXPECT_EQ(Pawn->LifeSpan, 1.5f) << appToUtf8(Class->GetName()) << ": the engine's tick ran";
	}
}

TEST_F(PawnClassTest, ScriptReadsAndWritesThePawnsFields)
{
	AHalvrinNpcPawn* Npc = (AHalvrinNpcPawn*)Level->SpawnActor(AHalvrinNpcPawn::StaticClass());
	const FName Seen(TEXT("Seen"), FNAME_Add);
	const FName Last(TEXT("Last"), FNAME_Add);
	// These values are written natively and read by the script. Others go the opposite way below,
	// so both sides have to agree on the offsets.
	Npc->Alliances[2].Agitation = 0.75f;
	Npc->BlendTarget = FVector(1.f, 2.f, 3.f);
	Npc->Carcasses[3] = Last;
	UProperty* Alliances = PawnProperty(TEXT("Alliances"));
	UProperty* Carcasses = PawnProperty(TEXT("Carcasses"));
	ScriptBuilder Script(AHalvrinNpcPawn::StaticClass());
	UProperty* Agitation = Script.Local(TEXT("Agitation"), CPT_Float);
	UProperty* Y = Script.Local(TEXT("Y"), CPT_Float);
	UProperty* Clamped = Script.Local(TEXT("Clamped"), CPT_Name);
	// Agitation = Alliances[2].Agitation in script terms. FNAME_Find looks up a name that already
	// exists and adds none.
	Script.Let(
	        Script.Var(Agitation), StructMember(ArrayElement(Script.Member(Alliances), Script.Int(2)),
	                                       AllianceInfoExStruct()->FindProperty(FName(TEXT("Agitation"), FNAME_Find))));
	Script.Let(StructMember(ArrayElement(Script.Member(Alliances), Script.Int(3)),
	                   AllianceInfoExStruct()->FindProperty(FName(TEXT("bNoDecay"), FNAME_Find))),
	        Script.Bool(true));
	Script.Let(ArrayElement(Script.Member(Carcasses), Script.Int(1)), Script.Name(Seen));
	Script.Let(Script.Var(Y), StructMember(Script.Member(PawnProperty(TEXT("BlendTarget"))),
	                                  VectorStruct()->FindProperty(FName(TEXT("Y"), FNAME_Find))));
	Script.Let(Script.Member(PawnProperty(TEXT("Text4"))), Script.Str(TEXT("written")));
	Script.Let(Script.Member(PawnProperty(TEXT("bOnFire"))), Script.Bool(true));
	// Carcasses has four elements, so index 7 is out of range. The script still gets a value, that
	// of element 3, which was set to Last above.
	Script.Let(Script.Var(Clamped), ArrayElement(Script.Member(Carcasses), Script.Int(7)));
	ScriptRun Run(Npc, Script.Finish());
	// The capture starts just before the run, so the count of lines below covers the script alone
	// and not the set-up.
	LogCapture Log;
	Run.Execute();
	EXPECT_EQ(Run.Get<FLOAT>(Agitation), 0.75f);
	EXPECT_TRUE(Npc->Alliances[3].bNoDecay);
	// The script wrote to element 3. A wrong element size or bit would show here in its neighbour.
	EXPECT_FALSE(Npc->Alliances[2].bNoDecay);
	EXPECT_EQ(Npc->Carcasses[1], Seen);
	EXPECT_EQ(Run.Get<FLOAT>(Y), 2.f);
	EXPECT_EQ(Text(Npc->Text4), u"written");
	EXPECT_TRUE(Npc->bOnFire);
	EXPECT_FALSE(Npc->bTargetable) << "the other bools of the word stay";
	// An index out of bounds is logged and held to the last element.
	EXPECT_EQ(Run.Get<FName>(Clamped), Last);
	// The assertion guards the index in the next check, and the exact count shows that no other
	// access of the script was out of bounds.
	ASSERT_EQ(Log.Lines.size(), 1u);
	EXPECT_NE(Log.Lines[0].find(u"Accessed array 'Carcasses' out of bounds (7/4)"), std::u16string::npos);
}
