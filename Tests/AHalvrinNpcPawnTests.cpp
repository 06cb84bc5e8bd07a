// The NPC's alliance queries and carcass memory, through its natives as script
// calls them and through the member functions native callers use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MallocFront.h"
#include "PawnScript.h"
#include "ScriptBuilder.h"
#include "ScriptNatives.h"

namespace
{
// One entry of the NPC's alliance table as a test writes it; SetAlliances turns the text into a
// name.
struct AllianceRow
{
	const char16_t* Alliance; // null for None
	FLOAT Standing;
	FLOAT Agitation;
};

// FNAME_Add enters a text the name table does not know yet, so the same text gives an equal name
// wherever a test asks for it.
FName NameOf(const char16_t* Text)
{
	return Text ? FName(Text, FNAME_Add) : FName(NAME_None);
}

class NpcAllianceTest : public testing::Test
{
protected:
	void SetUp() override
	{
		// The script classes are declared before the first pawn is spawned from them.
		DeclarePawnScriptClasses();
		Level = MakeTestLevel();
		Npc = Spawn<AHalvrinNpcPawn>();
	}

	// T has to be a pawn class with an Alliance and a bTargetable member, since both are set here.
	// Without an argument the pawn's alliance is None, as it is for the fixture's own Npc.
	template <class T>
	T* Spawn(const char16_t* Alliance = nullptr)
	{
		T* Pawn = (T*)Level->SpawnActor(T::StaticClass());
		Pawn->Alliance = NameOf(Alliance);
		// IsValidEnemy turns down a pawn that is not targetable, so pawns start out targetable and
		// a test clears the flag where it wants that refusal.
		Pawn->bTargetable = 1;
		return Pawn;
	}

	// Fills the alliance table from index 0; the rest are empty entries.
	void SetAlliances(const std::vector<AllianceRow>& Rows)
	{
		// Writes the whole table, not just the given rows, so nothing from an earlier case in the
		// same test can match. Rows beyond AllianceCount would be left out.
		for (INT Index = 0; Index < AHalvrinNpcPawn::AllianceCount; Index++)
		{
			FAllianceInfoEx& Entry = Npc->Alliances[Index];
			const bool bUsed = Index < INT(Rows.size());
			Entry.Alliance = bUsed ? NameOf(Rows[Index].Alliance) : FName(NAME_None);
			Entry.Standing = bUsed ? Rows[Index].Standing : 0.f;
			Entry.Agitation = bUsed ? Rows[Index].Agitation : 0.f;
			Entry.bNoDecay = 0;
		}
	}

	// Fills the table and sets the two switches that bend its verdicts.
	void SetStandings(const std::vector<AllianceRow>& Rows, bool bNeutralIsFriendly, bool bInvertAlliances)
	{
		SetAlliances(Rows);
		Npc->bNeutralIsFriendly = bNeutralIsFriendly;
		Npc->bInvertAlliances = bInvertAlliances;
	}

	static UFunction* Native(const TCHAR* Name) { return FindOrDeclareNative(AHalvrinNpcPawn::StaticClass(), Name); }

	// Script code that stores NativeName(Query) in the byte Verdict; Query is a local
	// of QueryKind.
	struct VerdictScript
	{
		UFunction* Function;
		UProperty* Query;
		UProperty* Verdict;
	};
	// The query is a local rather than a constant in the code, so a test builds the function once
	// and runs it again for each case, setting Query through the run. QueryKind must suit the
	// native's parameter: a name for an alliance, an object for a pawn.
	static VerdictScript MakeVerdictScript(const TCHAR* NativeName, EPropertyKind QueryKind)
	{
		ScriptBuilder Script(AHalvrinNpcPawn::StaticClass());
		UProperty* Query = Script.Local(TEXT("Query"), QueryKind);
		UProperty* Verdict = Script.Local(TEXT("Verdict"), CPT_Byte);
		Script.Let(Script.Var(Verdict), Script.Call(Native(NativeName), {Script.Var(Query)}));
		return {Script.Finish(), Query, Verdict};
	}

	ULevel* Level = nullptr;
	AHalvrinNpcPawn* Npc = nullptr;
};
} // namespace

TEST_F(NpcAllianceTest, VerdictsFollowTheFirstMatchingEntryAndTheSwitches)
{
	struct Case
	{
		const char* Name;
		std::vector<AllianceRow> Table;
		bool bNeutralIsFriendly;
		bool bInvertAlliances;
		const char16_t* Query;
		EAllianceType Expected;
	};
	// The expected verdicts fix the order of the steps: look up the first matching entry, turn
	// neutral into friendly if that switch is on, then invert. With standing 0 and both switches
	// on, neutral becomes friendly and then hostile; with inversion alone, neutral becomes
	// friendly.
	const Case Cases[] = {
	        {"empty table", {}, false, false, u"Guards", ALLIANCE_Neutral},
	        {"empty table, neutral is friendly", {}, true, false, u"Guards", ALLIANCE_Friendly},
	        {"empty table, inverted: neutral inverts to friendly", {}, false, true, u"Guards", ALLIANCE_Friendly},
	        {"empty table, both switches", {}, true, true, u"Guards", ALLIANCE_Hostile},
	        {"None is not looked up, even with a None entry", {{nullptr, -1.f, 0.f}}, false, false, nullptr,
	                ALLIANCE_Neutral},
	        {"None gets the switches", {{nullptr, -1.f, 0.f}}, true, false, nullptr, ALLIANCE_Friendly},
	        {"negative standing", {{u"Guards", -0.5f, 0.f}}, false, false, u"Guards", ALLIANCE_Hostile},
	        {"agitation 1.0 outweighs standing", {{u"Guards", 5.f, 1.f}}, false, false, u"Guards", ALLIANCE_Hostile},
	        {"agitation 0.99 does not", {{u"Guards", 5.f, 0.99f}}, false, false, u"Guards", ALLIANCE_Friendly},
	        {"standing 0 is neutral", {{u"Guards", 0.f, 0.5f}}, false, false, u"Guards", ALLIANCE_Neutral},
	        {"no match is neutral", {{u"Rebels", -1.f, 0.f}}, false, false, u"Guards", ALLIANCE_Neutral},
	        {"the lower index of two decides", {{u"Guards", 1.f, 0.f}, {u"Guards", -1.f, 0.f}}, false, false, u"Guards",
	                ALLIANCE_Friendly},
	        {"the lower index of two decides, hostile first",
	                {{u"Rebels", 1.f, 0.f}, {u"Guards", -1.f, 0.f}, {u"Guards", 1.f, 0.f}}, false, false, u"Guards",
	                ALLIANCE_Hostile},
	        {"inverted friend is hostile", {{u"Guards", 1.f, 0.f}}, false, true, u"Guards", ALLIANCE_Hostile},
	        {"inverted enemy is friendly", {{u"Guards", -1.f, 0.f}}, false, true, u"Guards", ALLIANCE_Friendly},
	        {"a neutral entry made friendly, then inverted", {{u"Guards", 0.f, 0.f}}, true, true, u"Guards",
	                ALLIANCE_Hostile},
	};
	// GetAllianceType(Query) through script code.
	const auto [Function, Query, Verdict] = MakeVerdictScript(TEXT("GetAllianceType"), CPT_Name);
	for (const Case& Case : Cases)
	{
		SetStandings(Case.Table, Case.bNeutralIsFriendly, Case.bInvertAlliances);
		ScriptRun Run(Npc, Function);
		Run.Get<FName>(Query) = NameOf(Case.Query);
		// A start value other than zero, so that a local the native never wrote cannot pass for a
		// verdict whose value is zero.
		Run.Get<BYTE>(Verdict) = 0xEE;
		Run.Execute();
		EXPECT_EQ(Run.Get<BYTE>(Verdict), Case.Expected) << Case.Name;
		// The member function that native callers use must agree with what script was told for the
		// same table and query.
		EXPECT_EQ(Npc->GetAllianceType(NameOf(Case.Query)), Case.Expected) << Case.Name;
	}
}

TEST_F(NpcAllianceTest, PawnVerdictsTreatNpcsApartWhenTheNpcIsHostileToItsOwnAlliance)
{
	// Friend and Player share an alliance and differ only in class, so where their verdicts differ
	// for one table, the cause is that one of them is an NPC.
	AHalvrinNpcPawn* Friend = Spawn<AHalvrinNpcPawn>(u"Guards");
	AHalvrinPlayerPawn* Player = Spawn<AHalvrinPlayerPawn>(u"Guards");
	AHalvrinPawn* Stranger = Spawn<AHalvrinPawn>(u"Civilians");
	struct Case
	{
		const char* Name;
		std::vector<AllianceRow> Table;
		bool bNeutralIsFriendly;
		bool bInvertAlliances;
		AHalvrinPawn* Query;
		EAllianceType Expected;
	};
	// The NPC's verdict on its own alliance comes first. With Rebels at -1 it is hostile to
	// itself, so Friend is an enemy although Guards stand at 1, while Player is still judged by
	// Guards. With Rebels at 1 and inversion on, its own alliance turns hostile too, with the same
	// result for Friend. Without a pawn the answer is neutral and neither switch applies.
	const Case Cases[] = {
	        {"no pawn", {{u"Guards", -1.f, 0.f}}, false, false, nullptr, ALLIANCE_Neutral},
	        {"no pawn, whatever the switches", {}, true, false, nullptr, ALLIANCE_Neutral},
	        {"no pawn, inverted", {}, false, true, nullptr, ALLIANCE_Neutral},
	        {"an NPC of a friendly alliance", {{u"Guards", 1.f, 0.f}}, false, false, Friend, ALLIANCE_Friendly},
	        // The NPC's own alliance is Rebels, which it is hostile to.
	        {"hostile to itself: every NPC is an enemy", {{u"Rebels", -1.f, 0.f}, {u"Guards", 1.f, 0.f}}, false, false,
	                Friend, ALLIANCE_Hostile},
	        {"hostile to itself: a player pawn is judged by its alliance",
	                {{u"Rebels", -1.f, 0.f}, {u"Guards", 1.f, 0.f}}, false, false, Player, ALLIANCE_Friendly},
	        {"inverted, its own alliance friendly: every NPC is an enemy", {{u"Rebels", 1.f, 0.f}}, false, true, Friend,
	                ALLIANCE_Hostile},
	        {"inverted: a neutral pawn that is no NPC is a friend", {{u"Rebels", 1.f, 0.f}}, false, true, Stranger,
	                ALLIANCE_Friendly},
	};
	// Set after the spawn, which left the alliance None; None is not looked up, so the NPC could
	// not be hostile to itself through a table entry.
	Npc->Alliance = FName(TEXT("Rebels"), FNAME_Add);
	const auto [Function, Query, Verdict] = MakeVerdictScript(TEXT("GetPawnAllianceType"), CPT_Object);
	for (const Case& Case : Cases)
	{
		SetStandings(Case.Table, Case.bNeutralIsFriendly, Case.bInvertAlliances);
		ScriptRun Run(Npc, Function);
		Run.Get<UObject*>(Query) = Case.Query;
		Run.Execute();
		EXPECT_EQ(Run.Get<BYTE>(Verdict), Case.Expected) << Case.Name;
		EXPECT_EQ(Npc->GetPawnAllianceType(Case.Query), Case.Expected) << Case.Name;
	}
	// An object that is no pawn of the package reaches the query as none.
	SetAlliances({});
	// With this switch on, an alliance without an entry would come out friendly. The neutral
	// answer therefore shows that the level info was treated as no pawn at all.
	Npc->bNeutralIsFriendly = 1;
	ScriptRun Run(Npc, Function);
	Run.Get<UObject*>(Query) = Level->GetLevelInfo();
	Run.Execute();
	EXPECT_EQ(Run.Get<BYTE>(Verdict), ALLIANCE_Neutral);
}

TEST_F(NpcAllianceTest, ValidEnemiesAreOtherLiveTargetableHostilePawns)
{
	SetAlliances({{u"Rebels", -1.f, 0.f}, {u"Guards", 1.f, 0.f}});
	AHalvrinPawn* Enemy = Spawn<AHalvrinPawn>(u"Rebels");
	AHalvrinPawn* Friend = Spawn<AHalvrinPawn>(u"Guards");
	// This pawn and the next two are hostile Rebels with a single property changed each, so that
	// property alone can explain the refusal.
	AHalvrinPawn* Excluded = Spawn<AHalvrinPawn>(u"Rebels");
	Excluded->bIgnoredAsEnemy = 1;
	AHalvrinPawn* Untargetable = Spawn<AHalvrinPawn>(u"Rebels");
	Untargetable->bTargetable = 0;
	AHalvrinPawn* Dead = Spawn<AHalvrinPawn>(u"Rebels");
	Dead->Health = 0;
	AHalvrinPawn* Dying = Spawn<AHalvrinPawn>(u"Rebels");
	// The lowest whole health above 0: the pawn still counts as alive, unlike the one at exactly
	// 0.
	Dying->Health = 1;
	struct Case
	{
		const char* Name;
		UObject* Target;
		ScriptCode (*CheckAlliance)(const ScriptBuilder&); // the argument, or Omitted
		bool bExpected;
	};
	// These three build the second argument with the builder of the case's own script. They
	// capture nothing, so they convert to the plain function pointer in Case.
	auto Omit = [](const ScriptBuilder& Script)
	{
		return Script.Omitted();
	};
	auto Yes = [](const ScriptBuilder& Script)
	{
		return Script.Bool(true);
	};
	auto No = [](const ScriptBuilder& Script)
	{
		return Script.Bool(false);
	};
	// Apart from the friend's, the refusals are tested with the alliance check off, so they come
	// from the condition named and not from an alliance verdict.
	const Case Cases[] = {
	        {"an enemy", Enemy, Omit, true},
	        {"a friend, alliance checked by default", Friend, Omit, false},
	        {"a friend, alliance checked", Friend, Yes, false},
	        {"a friend, alliance not checked", Friend, No, true},
	        {"none", nullptr, No, false},
	        {"itself", Npc, No, false},
	        {"excluded", Excluded, No, false},
	        {"not targetable", Untargetable, No, false},
	        {"health exactly 0", Dead, No, false},
	        {"health 1", Dying, Yes, true},
	        {"not a pawn of the package", Level->GetLevelInfo(), No, false},
	};
	for (const Case& Case : Cases)
	{
		// Target and argument are constants in the code here, so each case needs a script of its
		// own.
		ScriptBuilder Script(AHalvrinNpcPawn::StaticClass());
		UProperty* bValid = Script.Local(TEXT("bValid"), CPT_Bool);
		Script.Let(Script.Var(bValid),
		        Script.Call(Native(TEXT("IsValidEnemy")), {Script.Object(Case.Target), Case.CheckAlliance(Script)}));
		ScriptRun Run(Npc, Script.Finish());
		Run.Execute();
		EXPECT_EQ(Run.Get<UBOOL>(bValid) != 0, Case.bExpected) << Case.Name;
	}
	EXPECT_TRUE(Npc->IsValidEnemy(Friend, 0));
	EXPECT_FALSE(Npc->IsValidEnemy(Friend, 1));
	EXPECT_FALSE(Npc->IsValidEnemy(nullptr, 0));
}

TEST_F(NpcAllianceTest, FourCarcassesAreRememberedAndNoMore)
{
	const FName Names[] = {
	        NameOf(u"Carcass1"), NameOf(u"Carcass2"), NameOf(u"Carcass3"), NameOf(u"Carcass4"), NameOf(u"Carcass5")};
	// AddCarcass of each name, then AddCarcass of the first again, then
	// HaveSeenCarcass of each name into Seen.
	ScriptBuilder Script(AHalvrinNpcPawn::StaticClass());
	UProperty* Seen[5];
	for (const FName& Name : Names)
		Script.Do(Script.Call(Native(TEXT("AddCarcass")), {Script.Name(Name)}));
	// Repeats a name already held while the memory is full; the count and the order of the entries
	// checked below must not change.
	Script.Do(Script.Call(Native(TEXT("AddCarcass")), {Script.Name(Names[0])}));
	for (INT Index = 0; Index < 5; Index++)
	{
		// All five locals carry the same name, so the script code and the checks tell them apart
		// by the returned property, not by looking up the name.
		Seen[Index] = Script.Local(TEXT("Seen"), CPT_Bool);
		Script.Let(Script.Var(Seen[Index]), Script.Call(Native(TEXT("HaveSeenCarcass")), {Script.Name(Names[Index])}));
	}
	ScriptRun Run(Npc, Script.Finish());
	Run.Execute();
	// Six calls leave four entries. The fifth name is dropped instead of pushing out the oldest,
	// so entry 0 is still Carcass1.
	EXPECT_EQ(Npc->CarcassCount, 4);
	for (INT Index = 0; Index < 4; Index++)
	{
		EXPECT_EQ(Npc->Carcasses[Index], Names[Index]);
		EXPECT_TRUE(Run.Get<UBOOL>(Seen[Index])) << Index;
	}
	EXPECT_FALSE(Run.Get<UBOOL>(Seen[4])) << "the fifth is not remembered";
}

TEST_F(NpcAllianceTest, CarcassMemoryStaysInsideItsFourEntriesWhateverTheCount)
{
	const FName Kept = NameOf(u"Kept");
	const FName Added = NameOf(u"Added");
	struct Case
	{
		const char* Name;
		INT CountBefore;
		bool bSeenKept;  // HaveSeenCarcass of the name in entry 0 before AddCarcass
		INT CountAfter;  // after AddCarcass(Added)
		bool bSeenAdded; // HaveSeenCarcass(Added) afterwards
	};
	// The count is used only within 0 to 4. At 9 the lookup still finds Kept in entry 0, and
	// adding changes neither the entries nor the count. At -3 Kept is not found although entry 0
	// holds it, and the next add brings the count to 1.
	const Case Cases[] = {
	        {"empty", 0, false, 1, true},
	        {"one held", 1, true, 2, true},
	        {"full", 4, true, 4, false},
	        {"a count above 4 reads the four entries", 9, true, 9, false},
	        {"a negative count holds nothing and starts over", -3, false, 1, true},
	};
	for (const Case& Case : Cases)
	{
		// Every entry gets a name that is never asked for, so only entry 0 can answer for Kept and
		// only AddCarcass can bring in Added.
		for (FName& Carcass : Npc->Carcasses)
			Carcass = NameOf(u"Other");
		Npc->Carcasses[0] = Kept;
		Npc->CarcassCount = Case.CountBefore;
		// Asked before AddCarcass, because with a count of 0 or -3 the new name takes the place of
		// Kept in entry 0.
		EXPECT_EQ(Npc->HaveSeenCarcass(Kept) != 0, Case.bSeenKept) << Case.Name;
		Npc->AddCarcass(Added);
		EXPECT_EQ(Npc->CarcassCount, Case.CountAfter) << Case.Name;
		EXPECT_EQ(Npc->HaveSeenCarcass(Added) != 0, Case.bSeenAdded) << Case.Name;
	}
	// None is stored and found like any other name.
	Npc->CarcassCount = 0;
	// Setting the count to 0 was enough to empty the memory; the old names may stay in the
	// entries, since the count says how many are in use.
	Npc->AddCarcass(NAME_None);
	EXPECT_EQ(Npc->CarcassCount, 1);
	EXPECT_TRUE(Npc->HaveSeenCarcass(NAME_None));
}

// The guard at each native never has to answer: none takes a block of its own.
TEST_F(NpcAllianceTest, TheNativesTakeNoBlockOfTheModulesOwn)
{
	AHalvrinPawn* Other = Spawn<AHalvrinPawn>(u"Rebels");
	const FName Carcass = NameOf(u"Carcass");
	// This builder only supplies the argument code for the table and is never finished; each case
	// gets its own builder for the function that runs.
	ScriptBuilder Code(AHalvrinNpcPawn::StaticClass());
	struct Case
	{
		const TCHAR* Native;
		ScriptCode Args;
	};
	const Case Cases[] = {
	        {TEXT("AddCarcass"), Code.Arguments({Code.Name(Carcass)})},
	        {TEXT("HaveSeenCarcass"), Code.Arguments({Code.Name(Carcass)})},
	        {TEXT("GetAllianceType"), Code.Arguments({Code.Name(Other->Alliance)})},
	        {TEXT("GetPawnAllianceType"), Code.Arguments({Code.Object(Other)})},
	        {TEXT("IsValidEnemy"), Code.Arguments({Code.Object(Other), Code.Omitted()})},
	};
	for (const Case& Case : Cases)
	{
		// Looked up before the allocator below is in place, because finding the native may also
		// declare it.
		UFunction* Function = Native(Case.Native);
		ScriptBuilder Script(AHalvrinNpcPawn::StaticClass());
		// The function's code is nothing but the arguments, which the native reads from the run's
		// stack when CallNative calls it directly.
		Script.Do(Case.Args);
		ScriptRun Run(Npc, Script.Finish());
		INT Result = 0;
		INT Refused = 0;
		{
			// The allocator lives only for this inner block, so building the script and reporting
			// a failure are not affected. It refuses and counts blocks tagged as the module's own
			// and lets others through, so an engine allocation during the call does not fail the
			// test.
			RefusingMalloc Allocator(
			        [&Refused](DWORD, const TCHAR* Tag)
			        {
				        if (!IsModuleBlock(Tag))
					        return false;
				        Refused++;
				        return true;
			        });
			Run.CallNative(Function, &Result);
		}
		EXPECT_EQ(Refused, 0) << appToUtf8(Case.Native);
	}
	// Shows that AddCarcass really ran and stored its name; a refusal count of 0 alone would also
	// fit a native that did nothing.
	EXPECT_EQ(Npc->CarcassCount, 1);
}
