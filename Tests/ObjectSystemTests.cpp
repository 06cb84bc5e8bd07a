// What the module relies on from the object system: new objects start from their
// class defaults (strings and arrays as copies of their own) before the C++
// constructor runs, destruction shows in an object's flags, the object table takes
// a released object's slot again, and names are found by their text in any case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core.h"

class UDefaultsProbe : public UObject
{
	DECLARE_CLASS(UDefaultsProbe, UObject)

public:
	UDefaultsProbe() {}

	INT Count;
	FStringNoInit Label;
	TArrayNoInit<INT> Numbers;
};

IMPLEMENT_CLASS(UDefaultsProbe, 0, "HalvrinTests")

// Classes of their own for the tests below, so that no other test's objects or
// properties share their numbering or their defaults.
class UNamingProbe : public UObject
{
	DECLARE_CLASS(UNamingProbe, UObject)

public:
	UNamingProbe() {}
};

IMPLEMENT_CLASS(UNamingProbe, 0, "HalvrinTests")

class USlotProbe : public UObject
{
	DECLARE_CLASS(USlotProbe, UObject)

public:
	USlotProbe() {}
};

IMPLEMENT_CLASS(USlotProbe, 0, "HalvrinTests")

class ULateBase : public UObject
{
	DECLARE_CLASS(ULateBase, UObject)

public:
	ULateBase() {}

	FStringNoInit BaseText;
};

IMPLEMENT_CLASS(ULateBase, 0, "HalvrinTests")

class ULateDerived : public ULateBase
{
	DECLARE_CLASS(ULateDerived, ULateBase)

public:
	ULateDerived() {}

	TArrayNoInit<INT> OwnNumbers;
};

IMPLEMENT_CLASS(ULateDerived, 0, "HalvrinTests")

static std::u16string Utf16(const std::string& Text)
{
	return std::u16string(Text.begin(), Text.end());
}

static void DeclareDefaults()
{
	UClass* Class = UDefaultsProbe::StaticClass();
	if (Class->FindProperty(FName(TEXT("Label"), FNAME_Find)))
		return;
	INT Count = 5;
	Class->SetDefaultValue(Class->AddProperty(TEXT("Count"), CPT_Int, offsetof(UDefaultsProbe, Count)), &Count);
	FString Label(TEXT("Default label"));
	Class->SetDefaultValue(Class->AddProperty(TEXT("Label"), CPT_String, offsetof(UDefaultsProbe, Label)), &Label);
	UProperty* Inner = new UProperty(FName(TEXT("Number"), FNAME_Add), CPT_Int, 0);
	TArray<INT> Numbers;
	Numbers.AddItem(1);
	Numbers.AddItem(2);
	Class->SetDefaultValue(
	        Class->AddArrayProperty(TEXT("Numbers"), offsetof(UDefaultsProbe, Numbers), Inner), &Numbers);
}

TEST(ObjectSystem, NewObjectsStartFromTheirClassDefaults)
{
	DeclareDefaults();
	UDefaultsProbe* First = ConstructObject<UDefaultsProbe>(UDefaultsProbe::StaticClass(), GSys, NAME_None, RF_Native);
	UDefaultsProbe* Second = ConstructObject<UDefaultsProbe>(UDefaultsProbe::StaticClass(), GSys);
	EXPECT_EQ(First->Count, 5);
	EXPECT_EQ(std::u16string(*First->Label), u"Default label");
	ASSERT_EQ(First->Numbers.Num(), 2);
	EXPECT_EQ(First->Numbers(1), 2);
	// Each object owns its copies.
	First->Label = TEXT("Changed");
	First->Numbers(1) = 7;
	EXPECT_EQ(std::u16string(*Second->Label), u"Default label");
	EXPECT_EQ(Second->Numbers(1), 2);
	EXPECT_EQ(First->GetOuter(), GSys);
	EXPECT_EQ(First->GetFlags(), DWORD(RF_Native));
	EXPECT_NE(First->GetFName(), Second->GetFName());
}

TEST(ObjectSystem, DestructionShowsInTheFlagsAndReleaseEmptiesTheSlot)
{
	UDefaultsProbe* Object = ConstructObject<UDefaultsProbe>(UDefaultsProbe::StaticClass());
	EXPECT_FALSE(Object->GetFlags() & RF_Destroyed);
	EXPECT_TRUE(Object->ConditionalDestroy());
	EXPECT_TRUE(Object->GetFlags() & RF_Destroyed);
	EXPECT_FALSE(Object->ConditionalDestroy()) << "destroyed once";
	const INT Slot = Object->GetIndex();
	EXPECT_EQ(UObject::GObjObjects(Slot), Object) << "a destroyed object keeps its slot until it is released";
	delete Object;
	EXPECT_EQ(UObject::GObjObjects(Slot), nullptr);
}

TEST(ObjectSystem, AReleasedObjectsSlotIsTakenByTheNextObject)
{
	USlotProbe* First = ConstructObject<USlotProbe>(USlotProbe::StaticClass(), GSys);
	const INT Slot = First->GetIndex();
	delete First;
	EXPECT_EQ(UObject::GObjObjects(Slot), nullptr);
	USlotProbe* Second = ConstructObject<USlotProbe>(USlotProbe::StaticClass(), GSys);
	EXPECT_EQ(Second->GetIndex(), Slot);
	EXPECT_EQ(UObject::GObjObjects(Slot), Second);
	// Objects made and released over and over leave the table as long as it was.
	delete ConstructObject<USlotProbe>(USlotProbe::StaticClass(), GSys);
	const INT Slots = UObject::GObjObjects.Num();
	for (int Count = 0; Count < 1000; Count++)
		delete ConstructObject<USlotProbe>(USlotProbe::StaticClass(), GSys);
	EXPECT_EQ(UObject::GObjObjects.Num(), Slots);
	delete Second;
}

TEST(ObjectSystem, NamesIgnoreAsciiCaseAndFindDoesNotAdd)
{
	FName Added(TEXT("SomeProbeName"), FNAME_Add);
	EXPECT_EQ(FName(TEXT("someprobename"), FNAME_Find), Added);
	EXPECT_TRUE(FName(TEXT("NeverAddedProbeName"), FNAME_Find).IsNone());
	EXPECT_EQ(FName(TEXT("None"), FNAME_Add), FName(NAME_None));
	EXPECT_EQ(sizeof(FName), 4u);
}

TEST(ObjectSystem, NamesAddedWhileTheNameHashGrowsAreAllFound)
{
	// More new names than the table holds, so that its hash doubles at least once on the
	// way; the prefix carries the table's size, so that the names are new on every run.
	const INT Before = FName::GetMaxNames();
	const std::u16string Prefix = u"GrowthProbe" + Utf16(std::to_string(Before)) + u"_";
	std::vector<std::u16string> Texts;
	std::vector<FName> Added;
	for (INT Count = 0; Count <= Before; Count++)
	{
		Texts.push_back(Prefix + Utf16(std::to_string(Count)));
		Added.push_back(FName(Texts.back().c_str(), FNAME_Add));
		ASSERT_EQ(Added.back().GetIndex(), Before + Count) << "each new name is appended to the table";
	}
	EXPECT_EQ(FName::GetMaxNames(), 2 * Before + 1);
	for (size_t Index = 0; Index < Texts.size(); Index++)
	{
		EXPECT_EQ(std::u16string(*Added[Index]), Texts[Index]);
		EXPECT_EQ(FName::GetEntry(Added[Index].GetIndex())->Index, Added[Index].GetIndex());
		std::u16string Lower = Texts[Index];
		for (char16_t& C : Lower)
			C = (C >= u'A' && C <= u'Z') ? char16_t(C - u'A' + u'a') : C;
		EXPECT_EQ(FName(Lower.c_str(), FNAME_Find), Added[Index]);
		EXPECT_EQ(FName(Texts[Index].c_str(), FNAME_Add), Added[Index]) << "adding it again finds it";
	}
	EXPECT_EQ(FName::GetMaxNames(), 2 * Before + 1);
	EXPECT_EQ(FName(TEXT("Object"), FNAME_Find), UObject::StaticClass()->GetFName()) << "names made before stay";
}

TEST(ObjectSystem, UnnamedObjectsAreNumberedInOrderAndFoundByTheirNames)
{
	// Enough objects to carry the number into a second, third and fourth digit.
	std::vector<UObject*> Objects;
	for (int Count = 0; Count < 1100; Count++)
		Objects.push_back(ConstructObject<UNamingProbe>(UNamingProbe::StaticClass(), GSys));
	const std::u16string First = Objects[0]->GetName();
	ASSERT_EQ(First.substr(0, 11), u"NamingProbe");
	const long Start = std::stol(std::string(First.begin() + 11, First.end()));
	ASSERT_LT(Start, 9) << "the run must cross the carries";
	for (size_t Index = 0; Index < Objects.size(); Index++)
	{
		const std::u16string Expected = u"NamingProbe" + Utf16(std::to_string(Start + long(Index)));
		EXPECT_EQ(std::u16string(Objects[Index]->GetName()), Expected);
		std::u16string Upper = Expected;
		for (char16_t& C : Upper)
			C = (C >= u'a' && C <= u'z') ? char16_t(C - u'a' + u'A') : C;
		EXPECT_EQ(FName(Upper.c_str(), FNAME_Find), Objects[Index]->GetFName()) << "found by its text in any case";
	}
}

TEST(ObjectSystem, ObjectsAreFoundByOuterAndNameUntilTheyAreReleased)
{
	// More objects than the hash had bins, so that it grows while they are made.
	UPackage* Outer = UObject::CreatePackage(nullptr, TEXT("FindProbes"));
	std::vector<USlotProbe*> Objects;
	for (int Count = 0; Count < 3000; Count++)
		Objects.push_back(ConstructObject<USlotProbe>(USlotProbe::StaticClass(), Outer));
	for (size_t Index = 0; Index < Objects.size(); Index += 2)
		delete Objects[Index];
	for (size_t Index = 1; Index < Objects.size(); Index += 2)
	{
		ASSERT_EQ(
		        UObject::StaticFindObject(USlotProbe::StaticClass(), Outer, Objects[Index]->GetName()), Objects[Index]);
		EXPECT_EQ(UObject::StaticFindObject(nullptr, Outer, Objects[Index]->GetName()), Objects[Index]);
		EXPECT_EQ(UObject::StaticFindObject(UPackage::StaticClass(), Outer, Objects[Index]->GetName()), nullptr)
		        << "an object of another class";
		EXPECT_EQ(UObject::StaticFindObject(USlotProbe::StaticClass(), GSys, Objects[Index]->GetName()), nullptr)
		        << "in another outer";
	}
	UObject* Stand = ConstructObject<USlotProbe>(USlotProbe::StaticClass(), Outer, FName(TEXT("Stand"), FNAME_Add));
	delete Stand;
	EXPECT_EQ(UObject::StaticFindObject(nullptr, Outer, TEXT("Stand")), nullptr) << "released";
	for (size_t Index = 1; Index < Objects.size(); Index += 2)
		delete Objects[Index];
}

TEST(ObjectSystem, PropertiesDeclaredAfterObjectsExistAreCopiedIntoLaterOnes)
{
	UClass* Derived = ULateDerived::StaticClass();
	ULateDerived* Before = ConstructObject<ULateDerived>(Derived, GSys);
	EXPECT_EQ(Before->BaseText.Len(), 0);
	// One on the super class and one on the class itself, after both have made objects.
	UProperty* Text =
	        ULateBase::StaticClass()->AddProperty(TEXT("BaseText"), CPT_String, offsetof(ULateBase, BaseText));
	UProperty* Inner = new UProperty(FName(TEXT("OwnNumber"), FNAME_Add), CPT_Int, 0);
	UProperty* Numbers = Derived->AddArrayProperty(TEXT("OwnNumbers"), offsetof(ULateDerived, OwnNumbers), Inner);
	FString Default(TEXT("late default"));
	Derived->SetDefaultValue(Text, &Default);
	TArray<INT> Values;
	Values.AddItem(4);
	Derived->SetDefaultValue(Numbers, &Values);

	ULateDerived* First = ConstructObject<ULateDerived>(Derived, GSys);
	ULateDerived* Second = ConstructObject<ULateDerived>(Derived, GSys);
	const ULateDerived* Defaults = (const ULateDerived*)Derived->GetDefaults();
	for (ULateDerived* Object : {First, Second})
	{
		EXPECT_EQ(std::u16string(*Object->BaseText), u"late default");
		ASSERT_EQ(Object->OwnNumbers.Num(), 1);
		EXPECT_EQ(Object->OwnNumbers(0), 4);
		EXPECT_NE(*Object->BaseText, *Defaults->BaseText) << "a copy of its own, not the defaults' text";
		EXPECT_NE(Object->OwnNumbers.GetData(), Defaults->OwnNumbers.GetData());
	}
	First->BaseText = TEXT("changed");
	First->OwnNumbers(0) = 9;
	EXPECT_EQ(std::u16string(*Second->BaseText), u"late default");
	EXPECT_EQ(Second->OwnNumbers(0), 4);
}

TEST(EngineArray, GrowthNearTheLimitAndShrinkingBackStayWithinTheirArithmetic)
{
	// 781 million bytes get room for about 1.07 billion, twice which no longer fits
	// an INT; shrinking back reckons with that room. The elements stay uninitialised,
	// so the pages are never touched.
	TArray<BYTE> Bytes;
	EXPECT_EQ(Bytes.FArray::Add(781000000, 1), 0);
	EXPECT_EQ(Bytes.Num(), 781000000);
	EXPECT_GT(Bytes.GetSlack(), 0);
	Bytes.FArray::Remove(10, Bytes.Num() - 10, 1);
	EXPECT_EQ(Bytes.Num(), 10);
	EXPECT_EQ(Bytes.GetSlack(), 0) << "the room is given back";
}
