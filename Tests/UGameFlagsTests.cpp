// The game-flag store: keys and their case rules, key order, expiry, the packed
// records both ways, and the natives called through script code. The store's own
// tests use a store of their own; the natives' tests empty the process's store
// before and after each test.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "FlagScript.h"
#include "ScriptBuilder.h"
#include "ScriptNatives.h"
#include "UGameFlags.h"

namespace
{
// A flag as plain values, so that a test can write expected flags as literals and compare whole
// lists of them at once.
struct FlagRow
{
	std::u16string Id;
	INT Value;
	INT Expiration;

	bool operator==(const FlagRow& Other) const
	{
		// Id is compared unit by unit, case included, so DoorOpen and dooropen are different rows
		// although the store holds them under one key. Tests rely on this to see which spelling
		// was kept.
		return Id == Other.Id && Value == Other.Value && Expiration == Other.Expiration;
	}
};

// gtest finds this through the namespace of FlagRow and uses it when a comparison fails. Id is
// UTF-16, which a narrow stream can't print as text, hence the conversion.
std::ostream& operator<<(std::ostream& Out, const FlagRow& Row)
{
	return Out << "{" << appToUtf8(Row.Id.c_str()) << ", " << Row.Value << ", " << Row.Expiration << "}";
}

typedef std::vector<FlagRow> FlagRows;
typedef std::vector<BYTE> Bytes;

std::u16string Text(const FString& String)
{
	// The length is passed along, so the result has Len() units whatever they are.
	return std::u16string(*String, String.Len());
}

FFlag MakeFlag(const FlagRow& Row)
{
	FFlag Flag;
	// Just a pointer is handed over, so an Id holding a zero unit would end there.
	Flag.Id = Row.Id.c_str();
	Flag.Value = Row.Value;
	Flag.Expiration = Row.Expiration;
	return Flag;
}

// Stores the rows in the order given, so of two rows with one key the later wins. Flags already in
// the store stay, so a test that needs these rows alone empties the store first.
void SetFlags(GameFlagMap& Store, const FlagRows& Rows)
{
	for (const FlagRow& Row : Rows)
		Store.Set(MakeFlag(Row));
}

// The store's records in key order.
FlagRows StoredFlags(const GameFlagMap& Store)
{
	FlagRows Rows;
	// The Id is taken from the record and not from the map's key, which would show the lower-case
	// form.
	for (const GameFlagMap::FlagTree::value_type& Entry : Store.GetFlags())
		Rows.push_back({Text(Entry.second.Id), Entry.second.Value, Entry.second.Expiration});
	return Rows;
}

// A store of the test's own, for the tests of the store itself.
class FlagStoreTest : public testing::Test
{
protected:
	// The leading :: is needed: inside the class the plain name finds this one-argument member and
	// hides the function above.
	void SetFlags(const FlagRows& Rows) { ::SetFlags(Store, Rows); }
	FlagRows StoredFlags() const { return ::StoredFlags(Store); }

	// Exports into an array that holds a byte already, which the export drops.
	Bytes Exported() const
	{
		TArray<BYTE> Packed;
		Packed.AddItem(0xEE);
		Store.Export(Packed);
		return Bytes(Packed.begin(), Packed.end());
	}

	// An empty vector gives length 0 and possibly a null pointer, so the empty cases also cover an
	// import with nothing to read.
	void Import(const Bytes& Packed) { Store.Import(Packed.data(), DWORD(Packed.size())); }

	// Lists the Ids into an array that holds a string already, which the list drops.
	std::vector<std::u16string> Ids(bool bKeepOriginalCase) const
	{
		TArray<FString> Ids;
		// This form of new adds an element to the TArray and constructs the string in it.
		new (Ids) FString(TEXT("stale"));
		Store.GetIds(bKeepOriginalCase, Ids);
		std::vector<std::u16string> Result;
		for (const FString& Id : Ids)
			Result.push_back(Text(Id));
		return Result;
	}

	// gtest builds a new fixture for each test, so a test starts with an empty store. A loop over
	// cases inside one test shares it and has to reset it itself.
	GameFlagMap Store;
};
} // namespace

// Three names for one fixture class. gtest takes the name as the suite's, so the tests are grouped
// by subject in its output while sharing the same helpers.
typedef FlagStoreTest GameFlagKeys;
typedef FlagStoreTest GameFlagMapTest;
typedef FlagStoreTest PackedFlags;

TEST_F(GameFlagKeys, LowerCaseEachUnitAloneAndKeepTheLength)
{
	struct Case
	{
		const char* Name;
		std::u16string Id;
		std::u16string Key;
	};
	// Lower-casing maps one unit to one unit, without looking at its neighbours. A sigma at the
	// end of a word becomes U+03C3 and not the final form U+03C2, and U+0130 gives a single i
	// without a combining dot. U+10400 has a lower-case form as a whole character, but its two
	// surrogates have none when taken singly.
	const Case Cases[] = {
	        {"ASCII letters only", u"DoorOpen_2", u"dooropen_2"},
	        {"Latin-1 capitals", u"\u00C9T\u00C9", u"\u00E9t\u00E9"},
	        {"sigma has no final form here", u"\u039F\u0394\u039F\u03A3", u"\u03BF\u03B4\u03BF\u03C3"},
	        {"dotted capital I becomes one plain i", u"\u0130X", u"ix"},
	        {"capital sharp s", u"\u1E9E", u"\u00DF"},
	        {"Kelvin sign", u"\u212A", u"k"},
	        {"a surrogate pair stays as it is", u"\U00010400", u"\U00010400"},
	        {"empty", u"", u""},
	};
	for (const Case& Case : Cases)
	{
		FString Id(Case.Id.c_str());
		FlagKey Key = MakeLowerKey(Id);
		EXPECT_EQ(std::u16string(Key.data(), Key.size()), Case.Key) << Case.Name;
		EXPECT_EQ(std::u16string(MakeKey(Id).data(), MakeKey(Id).size()), Case.Id) << Case.Name << ": case kept";
	}
}

TEST_F(GameFlagKeys, NamesDifferingOnlyInCaseAreOneFlag)
{
	SetFlags({{u"DoorOpen", 1, 0}});
	const FFlag* Found = Store.Find(FString(TEXT("dOOROPEN")));
	// An ASSERT, because the next check dereferences Found.
	ASSERT_NE(Found, nullptr);
	EXPECT_EQ(Text(Found->Id), u"DoorOpen");
	EXPECT_EQ(Ids(true), (std::vector<std::u16string>{u"DoorOpen"}));
	EXPECT_EQ(Ids(false), (std::vector<std::u16string>{u"dooropen"}));

	// A later store replaces the whole record, the case of its Id included.
	SetFlags({{u"ABC", 1, 2}, {u"abc", 3, 4}, {u"\u00C9t\u00E9", 5, 6}, {u"\u00E9T\u00C9", 7, 8}});
	Store.Delete(FString(TEXT("DOOROPEN")));
	EXPECT_EQ(StoredFlags(), (FlagRows{{u"abc", 3, 4}, {u"\u00E9T\u00C9", 7, 8}}));
	Store.Delete(FString(TEXT("absent")));
	EXPECT_EQ(StoredFlags().size(), 2u);
}

TEST_F(GameFlagKeys, KeysSortByUnsignedCodeUnits)
{
	// Digits sort before the underscore, which sorts before lower-case letters;
	// a key sorts before every longer key it begins; upper-case names sort by their
	// lower-case keys; a unit of 0x8000 or above sorts after every smaller one.
	SetFlags({{u"\uE000", 0, 0}, {u"ab", 0, 0}, {u"flag2", 0, 0}, {u"Zz", 0, 0}, {u"a_b", 0, 0}, {u"flag10", 0, 0},
	        {u"\u00FF", 0, 0}, {u"a", 0, 0}, {u"B", 0, 0}});
	// Order is by code unit and not by number: flag10 comes before flag2 because 0x31 is below
	// 0x32 at the fifth unit. Likewise a_b comes before ab, as 0x5F is below 0x62. Compared as a
	// signed 16-bit value, 0xE000 would be negative and come first.
	EXPECT_EQ(Ids(false),
	        (std::vector<std::u16string>{u"a", u"a_b", u"ab", u"b", u"flag10", u"flag2", u"zz", u"\u00FF", u"\uE000"}));
	// Asking for the original case changes the spelling but not the order. B stays between ab and
	// flag10, although its own unit 0x42 is below that of a.
	EXPECT_EQ(Ids(true),
	        (std::vector<std::u16string>{u"a", u"a_b", u"ab", u"B", u"flag10", u"flag2", u"Zz", u"\u00FF", u"\uE000"}));
}

TEST_F(GameFlagMapTest, DeleteExpiredRemovesNonZeroExpirationsUpToTheLevel)
{
	// Neighbours in key order, the last one included.
	const FlagRows Flags = {{u"a", 10, 0}, {u"b", 11, 2}, {u"c", 12, 3}, {u"d", 13, -1}, {u"e", 14, 4}};
	struct Case
	{
		INT Level;
		std::vector<std::u16string> Kept;
	};
	// A flag goes when its expiration is not 0 and is at most the level. Level 3 takes 2, 3 and
	// -1, and leaves 0 and 4. That removes b, c and d one after another, and level 4 goes on to e,
	// the last entry, so a loop that loses its place after an erase would show here. Level 0 takes
	// d alone, and -2 takes nothing.
	const Case Cases[] = {
	        {3, {u"a", u"e"}},
	        {4, {u"a"}},
	        {0, {u"a", u"b", u"c", u"e"}},
	        {-2, {u"a", u"b", u"c", u"d", u"e"}},
	        {INT(0x7FFFFFFF), {u"a"}},
	};
	for (const Case& Case : Cases)
	{
		// SetFlags only adds or replaces, so without this each case would start from what the one
		// before left.
		Store.DeleteAll();
		SetFlags(Flags);
		Store.DeleteExpired(Case.Level);
		EXPECT_EQ(Ids(true), Case.Kept) << "level " << Case.Level;
	}
}

TEST_F(GameFlagMapTest, DeleteAllEmptiesTheStore)
{
	SetFlags({{u"a", 1, 0}, {u"b", 2, 0}});
	Store.DeleteAll();
	EXPECT_TRUE(StoredFlags().empty());
	// With no flags there are no bytes at all: the format has no header or count, and the byte
	// Exported puts in beforehand is gone.
	EXPECT_TRUE(Exported().empty());
}

TEST_F(PackedFlags, RecordsReadBackAsWritten)
{
	struct Case
	{
		const char* Name;
		FlagRows Flags;
		Bytes Packed;
	};
	// A record is the Id at one byte per unit, a code that is the number of value bytes less one,
	// the value with its low byte first, and one expiry byte. The value takes as few bytes as hold
	// it unsigned: 258 is 0x0102, so code 1 and bytes 02 01, while -1 is 0xFFFFFFFF and needs code
	// 3. The Id has no terminator. The code ends it, which works because bytes from 0x21 up, such
	// as the ! here, still belong to the Id.
	const Case Cases[] = {
	        {"empty store", {}, {}},
	        // Id, length code, value bytes, expiry byte.
	        {"two value bytes", {{u"Ab", 258, 5}}, {0x41, 0x62, 0x01, 0x02, 0x01, 0x05}},
	        {"negative value", {{u"x", -1, 0}}, {0x78, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
	        {"zero takes one value byte", {{u"z", 0, 7}}, {0x7A, 0x00, 0x00, 0x07}},
	        {"one byte FF is not sign-extended", {{u"z", 255, 0}}, {0x7A, 0x00, 0xFF, 0x00}},
	        {"65536 takes three bytes", {{u"v", 65536, 0}}, {0x76, 0x02, 0x00, 0x00, 0x01, 0x00}},
	        {"largest value", {{u"m", 0x7FFFFFFF, 255}}, {0x6D, 0x03, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}},
	        {"empty Id", {{u"", 9, 1}}, {0x00, 0x09, 0x01}},
	        {"Latin-1 Id", {{u"\u00E9!~", 1, 0}}, {0xE9, 0x21, 0x7E, 0x00, 0x01, 0x00}},
	        {"records in key order, back to back", {{u"A", 2, 0}, {u"b", 1, 3}},
	                {0x41, 0x00, 0x02, 0x00, 0x62, 0x00, 0x01, 0x03}},
	};
	for (const Case& Case : Cases)
	{
		Store.DeleteAll();
		SetFlags(Case.Flags);
		EXPECT_EQ(Exported(), Case.Packed) << Case.Name;
		// Emptied again so that the rows compared below can only come from the packed bytes.
		Store.DeleteAll();
		Import(Case.Packed);
		EXPECT_EQ(StoredFlags(), Case.Flags) << Case.Name;
	}
}

TEST_F(PackedFlags, WhatDoesNotSurviveARoundTrip)
{
	struct Case
	{
		const char* Name;
		FlagRow Flag;
		Bytes Packed;
		FlagRows AfterImport;
	};
	// Each unit and each expiration is cut to its low byte: U+0141 becomes 0x41, 300 is 0x012C and
	// becomes 0x2C or 44, and -1 becomes 255. 256 becomes 0, which DeleteExpired leaves alone at
	// every level. A unit whose low byte is 0x20 or less is read back as the length code, so a
	// space gives code 32, which is above 3 and stops the import.
	const Case Cases[] = {
	        {"a unit above 0xFF keeps its low byte", {u"\u0141x", 5, 0}, {0x41, 0x78, 0x00, 0x05, 0x00},
	                {{u"Ax", 5, 0}}},
	        {"a space ends the Id as length code 32", {u"a b", 1, 0}, {0x61, 0x20, 0x62, 0x00, 0x01, 0x00}, {}},
	        // Id "a", length code 0, value 0x62, expiry 0; then an empty Id with length
	        // code 1 whose bytes are missing.
	        {"U+0100 ends the Id early", {u"a\u0100b", 1, 0}, {0x61, 0x00, 0x62, 0x00, 0x01, 0x00}, {{u"a", 0x62, 0}}},
	        {"expiration -1", {u"e", 1, -1}, {0x65, 0x00, 0x01, 0xFF}, {{u"e", 1, 255}}},
	        {"expiration 300", {u"e", 1, 300}, {0x65, 0x00, 0x01, 0x2C}, {{u"e", 1, 44}}},
	        {"expiration 256 never expires", {u"e", 1, 256}, {0x65, 0x00, 0x01, 0x00}, {{u"e", 1, 0}}},
	};
	for (const Case& Case : Cases)
	{
		Store.DeleteAll();
		SetFlags({Case.Flag});
		EXPECT_EQ(Exported(), Case.Packed) << Case.Name;
		// The flag is still stored at this point. The case with the space expects an empty store,
		// so it also shows that the import drops old flags before it reads.
		Import(Case.Packed);
		EXPECT_EQ(StoredFlags(), Case.AfterImport) << Case.Name;
	}
}

TEST_F(PackedFlags, ImportEmptiesTheStoreAndStopsAtTheFirstBadRecord)
{
	struct Case
	{
		const char* Name;
		Bytes Packed;
		FlagRows Stored;
	};
	// A record with code n needs n + 2 more bytes, its value and the expiry; code 3 followed by
	// four bytes is one short and is dropped whole. The array with code 7 has nine bytes after the
	// code, enough for eight value bytes and an expiry, so the code itself must be refused and not
	// just the length. Ab and AB share a key, so the second replaces the first.
	const Case Cases[] = {
	        {"empty array", {}, {}},
	        {"Id without length code", {0x41, 0x62}, {}},
	        {"length code above 3", {0x41, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x00, 0x01, 0x00}, {}},
	        {"value bytes without expiry byte", {0x41, 0x62, 0x01, 0x02}, {}},
	        {"four value bytes cut short", {0x41, 0x03, 0xFF, 0xFF, 0xFF, 0xFF}, {}},
	        {"the later record of a key stays", {0x41, 0x62, 0x00, 0x01, 0x05, 0x41, 0x42, 0x00, 0x02, 0x06},
	                {{u"AB", 2, 6}}},
	        {"records before a cut-short one stay", {0x61, 0x00, 0x01, 0x02, 0x62, 0x01, 0x01}, {{u"a", 1, 2}}},
	        // The third record is well formed, but nothing after the bad one is read.
	        {"nothing after a bad record is read", {0x61, 0x00, 0x01, 0x02, 0x62, 0x05, 0x63, 0x00, 0x01, 0x00},
	                {{u"a", 1, 2}}},
	        {"records need no order", {0x62, 0x00, 0x01, 0x00, 0x61, 0x00, 0x02, 0x00}, {{u"a", 2, 0}, {u"b", 1, 0}}},
	};
	for (const Case& Case : Cases)
	{
		// Set again for each case, so that even an empty array or a bad first record is seen to
		// clear the store.
		SetFlags({{u"Old", 1, 0}});
		Import(Case.Packed);
		EXPECT_EQ(StoredFlags(), Case.Stored) << Case.Name;
	}
}

// The natives, called through script code as script calls them.
class GameFlagsScriptTest : public testing::Test
{
protected:
	static UFunction* Native(const TCHAR* Name) { return FindOrDeclareNative(UGameFlags::StaticClass(), Name); }

	void SetUp() override
	{
		GetGameFlagMap().DeleteAll();
		// The object serves as the target the script runs on. The flags live in the process's
		// store and not in it.
		Flags = ConstructObject<UGameFlags>(UGameFlags::StaticClass());
	}
	void TearDown() override { GetGameFlagMap().DeleteAll(); }

	UGameFlags* Flags = nullptr;
};

TEST_F(GameFlagsScriptTest, SetFlagThenGetFlagIgnoresCase)
{
	ScriptBuilder Script(UGameFlags::StaticClass());
	UProperty* NewFlag = Script.LocalStruct(TEXT("NewFlag"), FlagStruct());
	UProperty* Got = Script.LocalStruct(TEXT("Got"), FlagStruct());
	UProperty* Kept = Script.LocalStruct(TEXT("Kept"), FlagStruct());
	UProperty* bFound = Script.Local(TEXT("bFound"), CPT_Bool);
	UProperty* bMissing = Script.Local(TEXT("bMissing"), CPT_Bool);
	Script.Do(Script.Call(Native(TEXT("SetFlag")), {Script.Var(NewFlag)}));
	Script.Let(
	        Script.Var(bFound), Script.Call(Native(TEXT("GetFlag")), {Script.Str(TEXT("dooropen")), Script.Var(Got)}));
	Script.Let(Script.Var(bMissing),
	        Script.Call(Native(TEXT("GetFlag")), {Script.Str(TEXT("absent")), Script.Var(Kept)}, true));
	ScriptRun Run(Flags, Script.Finish());
	// The locals belong to the run, so they are filled after it is built and before Execute. The
	// script then passes them to the natives as they stand.
	Run.Get<FFlag>(NewFlag) = MakeFlag({u"DoorOpen", -7, 2});
	Run.Get<FFlag>(Kept) = MakeFlag({u"Kept", 1, 1});
	Run.Execute();

	EXPECT_TRUE(Run.Get<UBOOL>(bFound));
	const FFlag& Found = Run.Get<FFlag>(Got);
	EXPECT_EQ((FlagRow{Text(Found.Id), Found.Value, Found.Expiration}), (FlagRow{u"DoorOpen", -7, 2}));
	// An absent name leaves the script's variable as it was.
	EXPECT_FALSE(Run.Get<UBOOL>(bMissing));
	const FFlag& Untouched = Run.Get<FFlag>(Kept);
	EXPECT_EQ((FlagRow{Text(Untouched.Id), Untouched.Value, Untouched.Expiration}), (FlagRow{u"Kept", 1, 1}));
	// One record is left, so looking up the absent name has not added an entry for it.
	EXPECT_EQ(StoredFlags(GetGameFlagMap()), (FlagRows{{u"DoorOpen", -7, 2}}));
}

TEST_F(GameFlagsScriptTest, EveryObjectOfTheClassReachesTheOneStore)
{
	UFunction* GetFlag = Native(TEXT("GetFlag"));
	ScriptBuilder Script(UGameFlags::StaticClass());
	UProperty* Got = Script.LocalStruct(TEXT("Got"), FlagStruct());
	UProperty* bFound = Script.Local(TEXT("bFound"), CPT_Bool);
	Script.Let(Script.Var(bFound), Script.Call(GetFlag, {Script.Str(TEXT("SHARED")), Script.Var(Got)}));
	UFunction* Function = Script.Finish();
	// Stored after the script is built: the lookup happens when the script runs.
	SetFlags(GetGameFlagMap(), {{u"Shared", 4, 0}});
	UObject* Default = UGameFlags::StaticClass()->GetDefaultObject();
	// The casts give the list one element type. The class's default object is among the targets,
	// since script may call the natives on it too.
	for (UObject* Target : {(UObject*)Flags, (UObject*)ConstructObject<UGameFlags>(UGameFlags::StaticClass()), Default})
	{
		// Each target has its own run and so its own locals; a hit on one object can't be mistaken
		// for a hit on the next.
		ScriptRun Run(Target, Function);
		Run.Execute();
		EXPECT_TRUE(Run.Get<UBOOL>(bFound));
		EXPECT_EQ(Run.Get<FFlag>(Got).Value, 4);
	}
}

TEST_F(GameFlagsScriptTest, GetAllFlagIdsInKeyOrder)
{
	// Stored against key order, and Beta would also come first if the Ids were compared with their
	// capitals, as 0x42 is below 0x61.
	SetFlags(GetGameFlagMap(), {{u"Beta", 1, 0}, {u"alpha", 2, 0}});
	ScriptBuilder Script(UGameFlags::StaticClass());
	UProperty* Original = Script.LocalArray(TEXT("Original"), CPT_String);
	UProperty* Lower = Script.LocalArray(TEXT("Lower"), CPT_String);
	// The flag is passed as the integer 2 to show that a value other than 0 counts as true, not
	// just 1.
	Script.Let(Script.Var(Original), Script.Call(Native(TEXT("GetAllFlagIds")), {Script.Int(2)}));
	Script.Let(Script.Var(Lower), Script.Call(Native(TEXT("GetAllFlagIds")), {Script.Bool(false)}));
	ScriptRun Run(Flags, Script.Finish());
	Run.Execute();
	auto Strings = [](const TArray<FString>& Array)
	{
		std::vector<std::u16string> Result;
		for (const FString& String : Array)
			Result.push_back(Text(String));
		return Result;
	};
	EXPECT_EQ(Strings(Run.Get<TArray<FString>>(Original)), (std::vector<std::u16string>{u"alpha", u"Beta"}));
	EXPECT_EQ(Strings(Run.Get<TArray<FString>>(Lower)), (std::vector<std::u16string>{u"alpha", u"beta"}));
}

TEST_F(GameFlagsScriptTest, DeleteNativesChangeTheStore)
{
	SetFlags(GetGameFlagMap(), {{u"Keep", 1, 0}, {u"Gone", 2, 0}, {u"Old", 3, 2}, {u"Later", 4, 5}});
	ScriptBuilder Script(UGameFlags::StaticClass());
	UProperty* AfterDelete = Script.LocalArray(TEXT("AfterDelete"), CPT_String);
	UFunction* GetAllFlagIds = Native(TEXT("GetAllFlagIds"));
	Script.Do(Script.Call(Native(TEXT("DeleteFlag")), {Script.Str(TEXT("GONE"))}));
	Script.Do(Script.Call(Native(TEXT("DeleteFlag")), {Script.Str(TEXT("NeverSet"))}));
	// At level 4 this removes Old, with expiration 2. Later, with 5, and Keep, with 0, stay.
	Script.Do(Script.Call(Native(TEXT("DeleteExpiredFlags")), {Script.Int(4)}));
	// The Ids are listed before DeleteAllFlags runs, as the store can no longer show what the
	// first three calls left.
	Script.Let(Script.Var(AfterDelete), Script.Call(GetAllFlagIds, {Script.Bool(true)}));
	Script.Do(Script.Call(Native(TEXT("DeleteAllFlags")), {}));
	ScriptRun Run(Flags, Script.Finish());
	Run.Execute();
	const TArray<FString>& Kept = Run.Get<TArray<FString>>(AfterDelete);
	ASSERT_EQ(Kept.Num(), 2);
	EXPECT_EQ(Text(Kept(0)), u"Keep");
	EXPECT_EQ(Text(Kept(1)), u"Later");
	EXPECT_TRUE(StoredFlags(GetGameFlagMap()).empty());
}

TEST_F(GameFlagsScriptTest, ExportThenImportRestoresTheStoreAndLeavesTheArray)
{
	const FlagRows Saved = {{u"Ab", 258, 5}, {u"x", -1, 0}};
	// Ab with 258 and 5 takes the first six bytes, and x with -1 and 0 the other seven.
	const Bytes Packed = {0x41, 0x62, 0x01, 0x02, 0x01, 0x05, 0x78, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
	SetFlags(GetGameFlagMap(), Saved);
	ScriptBuilder Script(UGameFlags::StaticClass());
	UProperty* RawFlags = Script.LocalArray(TEXT("RawFlags"), CPT_Byte);
	Script.Let(Script.Var(RawFlags), Script.Call(Native(TEXT("ExportFlagsToArray")), {}));
	Script.Do(Script.Call(Native(TEXT("DeleteAllFlags")), {}));
	// Runs between the delete and the import. An import that merged into the store instead of
	// replacing it would leave this flag behind and fail the last check.
	Script.Hook([](UObject*, FFrame&) { SetFlags(GetGameFlagMap(), {{u"Dropped", 1, 0}}); });
	Script.Do(Script.Call(Native(TEXT("ImportFlagsFromArray")), {Script.Var(RawFlags)}));
	ScriptRun Run(Flags, Script.Finish());
	Run.Execute();
	const TArray<BYTE>& Array = Run.Get<TArray<BYTE>>(RawFlags);
	EXPECT_EQ(Bytes(Array.begin(), Array.end()), Packed);
	EXPECT_EQ(StoredFlags(GetGameFlagMap()), Saved);
}
