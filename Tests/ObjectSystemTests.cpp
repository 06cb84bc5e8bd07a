// What the module relies on from the object system: new objects start from their
// class defaults (strings and arrays as copies of their own) before the C++
// constructor runs, and the object table tells live objects from destroyed ones.
#include <gtest/gtest.h>

#include "Core.h"

class UDefaultsProbe : public UObject
{
public:
	static UClass PrivateStaticClass;
	static UClass* StaticClass() { return &PrivateStaticClass; }
	UDefaultsProbe() {}

	INT Count;
	FStringNoInit Label;
	TArrayNoInit<INT> Numbers;
};

UClass UDefaultsProbe::PrivateStaticClass(
        EC_NativeConstructor, sizeof(UDefaultsProbe), 0, UObject::StaticClass(), UObject::StaticClass(),
        FGuid{0, 0, 0, 0}, TEXT("DefaultsProbe"), TEXT("HalvrinTests"), TEXT("System"), RF_Public,
        [](void* Memory) { new ((EInternal*)Memory) UDefaultsProbe(); }, &UObject::StaticConstructor);

static void DeclareDefaults()
{
	UClass* Class = UDefaultsProbe::StaticClass();
	if (Class->FindProperty(FName(TEXT("Label"), FNAME_Find)))
		return;
	INT Count = 5;
	Class->SetDefaultValue(Class->AddProperty(TEXT("Count"), CPT_Int, offsetof(UDefaultsProbe, Count)), &Count);
	FString Label(TEXT("Default label"));
	Class->SetDefaultValue(Class->AddProperty(TEXT("Label"), CPT_String, offsetof(UDefaultsProbe, Label)), &Label);
	UProperty* Inner = new UProperty(FName(TEXT("Number"), FNAME_Add), CPT_Int, 0, 0);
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

TEST(ObjectSystem, DestroyedObjectsAreNoLongerValid)
{
	UDefaultsProbe* Object = ConstructObject<UDefaultsProbe>(UDefaultsProbe::StaticClass());
	EXPECT_TRUE(UObject::IsValidObject(Object));
	Object->ConditionalDestroy();
	EXPECT_FALSE(UObject::IsValidObject(Object));
	UDefaultsProbe* Freed = ConstructObject<UDefaultsProbe>(UDefaultsProbe::StaticClass());
	delete Freed;
	EXPECT_FALSE(UObject::IsValidObject(Freed));
	EXPECT_FALSE(UObject::IsValidObject(nullptr));
}

TEST(ObjectSystem, NamesIgnoreAsciiCaseAndFindDoesNotAdd)
{
	FName Added(TEXT("SomeProbeName"), FNAME_Add);
	EXPECT_EQ(FName(TEXT("someprobename"), FNAME_Find), Added);
	EXPECT_TRUE(FName(TEXT("NeverAddedProbeName"), FNAME_Find).IsNone());
	EXPECT_EQ(FName(TEXT("None"), FNAME_Add), FName(NAME_None));
	EXPECT_EQ(sizeof(FName), 4u);
}
