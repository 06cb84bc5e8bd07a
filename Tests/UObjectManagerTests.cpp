// The object-manager natives called through script code: the material an actor is
// drawn with, object flags, destruction, garbage collection that keeps the native
// objects, and names made from text.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "ConFixture.h"
#include "Engine.h"
#include "GarbageFixture.h"
#include "ScriptBuilder.h"
#include "ScriptNatives.h"
#include "UConDialogue.h"
#include "UConEvent.h"
#include "UGameManager.h"
#include "UObjectManager.h"

namespace
{
// Looks the native up by name on UObjectManager's class, so the scripts built here call the same
// UFunction that other script on that class would.
UFunction* ManagerNative(const TCHAR* Name)
{
	return FindOrDeclareNative(UObjectManager::StaticClass(), Name);
}

// A call is passed as a callback because its operands have to be built by the ScriptBuilder that
// later finishes the script. RunForResult and RunScript own that builder and hand it in.
typedef std::function<ScriptCode(ScriptBuilder&)> FCall;

// Runs Call, a call of an object-manager native, through script on the class's
// default object; the result is a local of Kind.
template <class TResult>
TResult RunForResult(EPropertyKind Kind, const FCall& Call)
{
	ScriptBuilder Script(UObjectManager::StaticClass());
	UProperty* Result = Script.Local(TEXT("Result"), Kind);
	// Call runs here, once, and only builds code; the native itself runs at Execute. The callbacks
	// may therefore capture their arguments by reference.
	Script.Let(Script.Var(Result), Call(Script));
	ScriptRun Run(UObjectManager::StaticClass()->GetDefaultObject(), Script.Finish());
	Run.Execute();
	// TResult has to fit Kind, since the local is read back as that type: UObject* with
	// CPT_Object, INT with CPT_Int, FName with CPT_Name.
	return Run.Get<TResult>(Result);
}

// For natives called for their effect: the call is a statement of its own, with no local to take a
// result.
void RunScript(const FCall& Call)
{
	ScriptBuilder Script(UObjectManager::StaticClass());
	Script.Do(Call(Script));
	ScriptRun Run(UObjectManager::StaticClass()->GetDefaultObject(), Script.Finish());
	Run.Execute();
}

// Actor is a plain UObject* so that a test can also pass an object that is no actor.
UMaterial* GetMeshTexture(UObject* Actor, INT MaterialIndex)
{
	// The cast is unchecked. The tests only compare the pointer or hand it to NameOf, which uses
	// it as a UObject.
	return (UMaterial*)RunForResult<UObject*>(CPT_Object,
	        [&](ScriptBuilder& S) {
		        return S.Call(ManagerNative(TEXT("GetMeshTexture")), {S.Object(Actor), S.Int(MaterialIndex)});
	        });
}

INT GetObjectFlags(UObject* Object)
{
	return RunForResult<INT>(CPT_Int,
	        [&](ScriptBuilder& S) { return S.Call(ManagerNative(TEXT("GetObjectFlags")), {S.Object(Object)}); });
}

template <class T>
T* New()
{
	return ConstructObject<T>(T::StaticClass());
}

UMaterial* NewMaterial(const TCHAR* Name)
{
	// FNAME_Add enters the name in the name table if it is not there yet. The distinct names let a
	// failed case say which material came back.
	return ConstructObject<UMaterial>(UMaterial::StaticClass(), UObject::GetTransientPackage(), FName(Name, FNAME_Add));
}

std::string NameOf(UObject* Object)
{
	// None is a valid answer of GetMeshTexture, so the failure text has to cope with a null
	// object.
	return Object ? appToUtf8(Object->GetName()) : "None";
}

// A conversation file of one dialogue, with a flag reference and an event, as read.
ConRead ReadOneDialogue()
{
	ConFileWriter Writer = ConFileStart(28, {1}, 1);
	// One flag reference and one event are written because the tests read FlagRefs(0) and
	// Events(0) of the dialogue.
	Writer.Dialogue(4, "name", "owner").Int(1).FlagRef("f", true, 1).Int(1).Event(11).String("t");
	return ReadConImage(Writer.Image());
}
} // namespace

// A mesh whose instance is not the one it holds: the native asks the mesh, not its field.
class UMadeInstanceMesh : public UMesh
{
	DECLARE_CLASS(UMadeInstanceMesh, UMesh)
public:
	UMadeInstanceMesh() {}
	UMeshInstance* GetDefaultInstance() override { return Made; }

	// Set by the test, while the inherited DefaultInstance field is left alone. A native that read
	// the field would miss the materials reachable through this override.
	UMeshInstance* Made;
};

IMPLEMENT_CLASS(UMadeInstanceMesh, 0, "HalvrinTests")

TEST(ObjectManager, GetMeshTextureLooksInTheSkinsThenInTheMeshOfTheDrawType)
{
	UMaterial* Default = UMaterial::GetDefaultMaterial();
	// Default has to be non-null, or the cases that expect the fallback could not be told from
	// those that expect a None entry.
	ASSERT_NE(Default, nullptr);
	// Each list gets materials of its own, so the pointer returned shows which list and which
	// index answered.
	UMaterial* Skin0 = NewMaterial(TEXT("Skin0"));
	UMaterial* Skin1 = NewMaterial(TEXT("Skin1"));
	UMaterial* Mesh0 = NewMaterial(TEXT("Mesh0"));
	UMaterial* Mesh2 = NewMaterial(TEXT("Mesh2"));
	UMaterial* Static0 = NewMaterial(TEXT("Static0"));
	UMaterial* Static1 = NewMaterial(TEXT("Static1"));

	// A mesh with three materials, the second None; one with two.
	UMesh* ThreeMaterials = New<UMesh>();
	ThreeMaterials->DefaultInstance = New<UMeshInstance>();
	// The cast gives the braced list a single element type; with a bare nullptr the type could not
	// be deduced.
	for (UMaterial* Material : {Mesh0, (UMaterial*)nullptr, Mesh2})
		ThreeMaterials->DefaultInstance->Materials.AddItem(Material);
	// With two entries, index 2 is the first one past the end, where ThreeMaterials still has
	// Mesh2. The pair of cases pins the upper bound.
	UMesh* TwoMaterials = New<UMesh>();
	TwoMaterials->DefaultInstance = New<UMeshInstance>();
	TwoMaterials->DefaultInstance->Materials.AddItem(Mesh0);
	TwoMaterials->DefaultInstance->Materials.AddItem(Mesh2);
	UMesh* NoInstance = New<UMesh>();
	UMadeInstanceMesh* MadeInstance = New<UMadeInstanceMesh>();
	MadeInstance->Made = ThreeMaterials->DefaultInstance;
	UStaticMesh* StaticMesh = New<UStaticMesh>();
	// The second member differs between the two entries, and both materials are expected back, so
	// the lookup must not depend on it.
	StaticMesh->Materials.AddItem(FStaticMeshMaterial{Static0, 1});
	StaticMesh->Materials.AddItem(FStaticMeshMaterial{Static1, 0});
	UStaticMesh* StaticWithNone = New<UStaticMesh>();
	StaticWithNone->Materials.AddItem(FStaticMeshMaterial{Static0, 1});
	StaticWithNone->Materials.AddItem(FStaticMeshMaterial{nullptr, 1});

	struct ActorSpec
	{
		BYTE DrawType;
		std::vector<UMaterial*> Skins;
		UMesh* Mesh;
		UStaticMesh* StaticMesh;
	};
	// Builds a new actor at each call, so no case sees an actor that another one used.
	const auto MakeActor = [](const ActorSpec& Spec)
	{
		AActor* Actor = New<AActor>();
		Actor->DrawType = Spec.DrawType;
		for (UMaterial* Skin : Spec.Skins)
			Actor->Skins.AddItem(Skin);
		Actor->Mesh = Spec.Mesh;
		Actor->StaticMesh = Spec.StaticMesh;
		return Actor;
	};
	struct Case
	{
		const char* Name;
		ActorSpec Actor;
		INT MaterialIndex;
		// Default means that no list had the index; nullptr means that an entry was there and held
		// None.
		UMaterial* Expected;
	};
	// The skins are tried first, then the list of the mesh that the draw type names, both with the
	// same index. With skins {Skin0, Skin1}, index 2 is past the skins and reads entry 2 of the
	// mesh, Mesh2; it is not reduced by the two skins to entry 0. A None entry ends the search and
	// is returned as None, while a negative index or one past both lists gives Default. For the
	// sprite, brush and none draw types even the skins are passed over.
	const Case Cases[] = {
	        {"mesh: first skin", {DT_Mesh, {Skin0, Skin1}, ThreeMaterials, nullptr}, 0, Skin0},
	        {"mesh: second skin", {DT_Mesh, {Skin0, Skin1}, ThreeMaterials, nullptr}, 1, Skin1},
	        {"mesh: past the skins, the mesh's entry", {DT_Mesh, {Skin0, Skin1}, ThreeMaterials, nullptr}, 2, Mesh2},
	        {"mesh: past the mesh's list too", {DT_Mesh, {Skin0, Skin1}, ThreeMaterials, nullptr}, 3, Default},
	        {"mesh: at the end of a two-entry list", {DT_Mesh, {Skin0, Skin1}, TwoMaterials, nullptr}, 2, Default},
	        {"mesh: -1", {DT_Mesh, {Skin0, Skin1}, ThreeMaterials, nullptr}, -1, Default},
	        {"mesh: the lowest index", {DT_Mesh, {Skin0}, ThreeMaterials, nullptr}, INT_MIN, Default},
	        {"mesh: the highest index", {DT_Mesh, {Skin0}, ThreeMaterials, nullptr}, INT_MAX, Default},
	        {"mesh: no skins", {DT_Mesh, {}, ThreeMaterials, nullptr}, 0, Mesh0},
	        {"mesh: a None entry of the mesh", {DT_Mesh, {}, ThreeMaterials, nullptr}, 1, nullptr},
	        {"mesh: a None skin", {DT_Mesh, {nullptr, Skin1}, ThreeMaterials, nullptr}, 0, nullptr},
	        {"mesh: no mesh", {DT_Mesh, {}, nullptr, nullptr}, 0, Default},
	        {"mesh: skins without a mesh", {DT_Mesh, {Skin0}, nullptr, nullptr}, 0, Skin0},
	        {"mesh: a mesh without an instance", {DT_Mesh, {}, NoInstance, nullptr}, 0, Default},
	        {"mesh: the instance the mesh hands out", {DT_Mesh, {}, MadeInstance, nullptr}, 2, Mesh2},
	        {"mesh: its static mesh is not asked", {DT_Mesh, {}, nullptr, StaticMesh}, 0, Default},
	        {"static mesh: first material", {DT_StaticMesh, {}, nullptr, StaticMesh}, 0, Static0},
	        {"static mesh: second material", {DT_StaticMesh, {}, nullptr, StaticMesh}, 1, Static1},
	        {"static mesh: past its list", {DT_StaticMesh, {}, nullptr, StaticMesh}, 2, Default},
	        {"static mesh: -1", {DT_StaticMesh, {}, nullptr, StaticMesh}, -1, Default},
	        {"static mesh: a skin first", {DT_StaticMesh, {Skin0}, nullptr, StaticMesh}, 0, Skin0},
	        {"static mesh: past the skins", {DT_StaticMesh, {Skin0}, nullptr, StaticMesh}, 1, Static1},
	        {"static mesh: a None entry", {DT_StaticMesh, {}, nullptr, StaticWithNone}, 1, nullptr},
	        {"static mesh: no static mesh", {DT_StaticMesh, {}, nullptr, nullptr}, 0, Default},
	        {"static mesh: its mesh is not asked", {DT_StaticMesh, {}, ThreeMaterials, nullptr}, 0, Default},
	        {"sprite with skins", {DT_Sprite, {Skin0}, ThreeMaterials, StaticMesh}, 0, Default},
	        {"no draw type with skins", {DT_None, {Skin0}, ThreeMaterials, StaticMesh}, 0, Default},
	        {"brush with skins", {DT_Brush, {Skin0}, ThreeMaterials, StaticMesh}, 0, Default},
	};
	// The streamed text is evaluated only when the expectation fails, so the second call of the
	// native, on a second actor of the same spec, costs nothing in a passing run.
	for (const Case& Case : Cases)
		EXPECT_EQ(GetMeshTexture(MakeActor(Case.Actor), Case.MaterialIndex), Case.Expected)
		        << Case.Name << ": got " << NameOf(GetMeshTexture(MakeActor(Case.Actor), Case.MaterialIndex));
	EXPECT_EQ(GetMeshTexture(nullptr, 0), Default) << "None";
	// A material stands where an actor belongs: the native has to check the class before it reads
	// any actor field.
	EXPECT_EQ(GetMeshTexture(Skin0, 0), Default) << "an object that is no actor";
}

TEST(ObjectManager, GetObjectFlagsGivesTheFlagsAndZeroForNone)
{
	const ConRead Read = ReadOneDialogue();
	// Stops the test here if the dialogues were not read, as at(0) below needs one.
	ASSERT_EQ(Read.DialogsStatus, ConStatusOk);
	UConDialogue* Dialogue = Read.Dialogs.at(0);
	// The header, the dialogue and the parts inside it are expected to carry one and the same flag
	// word. The casts give the list a single element type.
	for (UObject* Object :
	        {(UObject*)Read.Header, (UObject*)Dialogue, (UObject*)Dialogue->FlagRefs(0), (UObject*)Dialogue->Events(0)})
		EXPECT_EQ(GetObjectFlags(Object), 0x04084004) << NameOf(Object);
	// The flags are given at construction, so the expected value is exactly what was passed in.
	UObject* Plain = ConstructObject<UObject>(UObject::StaticClass(), GSys, NAME_None, RF_Public | RF_Transactional);
	EXPECT_EQ(GetObjectFlags(Plain), INT(RF_Public | RF_Transactional));
	EXPECT_EQ(GetObjectFlags(nullptr), 0);
}

TEST(ObjectManager, SetObjectFlagsAddsFlagsAndClearsNone)
{
	UObject* Object = ConstructObject<UObject>(UObject::StaticClass(), GSys, NAME_None, RF_Public | RF_Transient);
	const auto SetFlags = [](UObject* Target, INT Flags)
	{
		RunScript(
		        [&](ScriptBuilder& S) {
			        return S.Call(ManagerNative(TEXT("SetObjectFlags")), {S.Object(Target), S.Int(Flags)});
		        });
	};
	// RF_Public is set already and RF_Standalone is new, while RF_Transient is not named. The
	// result must hold all three: flags are added to the old ones, not put in their place.
	SetFlags(Object, RF_Standalone | RF_Public);
	EXPECT_EQ(Object->GetFlags(), DWORD(RF_Public | RF_Transient | RF_Standalone));
	SetFlags(Object, 0);
	EXPECT_EQ(Object->GetFlags(), DWORD(RF_Public | RF_Transient | RF_Standalone)) << "0 clears nothing";
	// As an INT this value is negative, so it shows that the sign bit passes through script and is
	// added like any other flag.
	SetFlags(Object, INT(0x80000000));
	EXPECT_EQ(Object->GetFlags(), 0x80000000u | RF_Public | RF_Transient | RF_Standalone) << "the top bit too";
	// There is nothing to compare for None; the call only has to return.
	SetFlags(nullptr, RF_Standalone);
}

TEST(ObjectManager, DestroyDestroysOnceAndIgnoresNone)
{
	AActor* Actor = New<AActor>();
	const auto Destroy = [](UObject* Target)
	{
		RunScript([&](ScriptBuilder& S) { return S.Call(ManagerNative(TEXT("Destroy")), {S.Object(Target)}); });
	};
	Destroy(Actor);
	EXPECT_TRUE(Actor->GetFlags() & RF_Destroyed);
	// The object still sits in its slot of the object table, which is why its flags can be read
	// after the destruction.
	EXPECT_EQ(UObject::GObjObjects(Actor->GetIndex()), Actor) << "destroyed, not freed: that is the collector's";
	// A second call on an object already marked has to return and leave the mark in place.
	Destroy(Actor);
	EXPECT_TRUE(Actor->GetFlags() & RF_Destroyed);
	Destroy(nullptr);
}

TEST(ObjectManager, StringToNameAddsNamesThatAreMissing)
{
	const auto StringToName = [](const TCHAR* Text)
	{
		return RunForResult<FName>(
		        CPT_Name, [&](ScriptBuilder& S) { return S.Call(ManagerNative(TEXT("StringToName")), {S.Str(Text)}); });
	};
	// Added beforehand, so that the native has to give back the existing name.
	const FName Existing(TEXT("ObjectManagerExistingName"), FNAME_Add);
	EXPECT_EQ(StringToName(TEXT("ObjectManagerExistingName")), Existing);
	// FNAME_Find looks a name up without adding it. The name must be unknown at this point, or the
	// test would not show that the native adds it, so nothing else run earlier in the process may
	// use this text.
	ASSERT_TRUE(FName(TEXT("ObjectManagerNewName"), FNAME_Find).IsNone());
	const FName Added = StringToName(TEXT("ObjectManagerNewName"));
	EXPECT_FALSE(Added.IsNone());
	EXPECT_EQ(std::u16string(*Added), u"ObjectManagerNewName");
	EXPECT_EQ(FName(TEXT("ObjectManagerNewName"), FNAME_Find), Added) << "now in the name table";
	// Empty text and the text None both give the none name.
	EXPECT_TRUE(StringToName(TEXT("")).IsNone());
	EXPECT_TRUE(StringToName(TEXT("None")).IsNone());
}

namespace
{
// The game manager is made anew in each test, before the objects of the process are held.
class ObjectManagerGarbageTest : public GarbageTest
{
protected:
	void SetUp() override
	{
		// This has to come before the base SetUp: the old manager is then gone when the process's
		// objects are held, and the one made later in the test owes its survival to the collection
		// itself.
		delete GGameManager;
		GarbageTest::SetUp();
	}

	static void CollectGarbageThroughScript(INT KeepFlags)
	{
		RunScript([&](ScriptBuilder& S) { return S.Call(ManagerNative(TEXT("CollectGarbage")), {S.Int(KeepFlags)}); });
	}
};
} // namespace

TEST_F(ObjectManagerGarbageTest, CollectGarbageAlwaysKeepsNativeObjects)
{
	const ConRead Read = ReadOneDialogue();
	ASSERT_EQ(Read.DialogsStatus, ConStatusOk);
	UConDialogue* Dialogue = Read.Dialogs.at(0);
	// Fetched before the collection, so that the pointer can be compared with what the getter
	// gives afterwards.
	UObject* Manager = GetGameManagerInstance();
	struct Case
	{
		const char* Name;
		UObject* Object;
		bool bKept;
	};
	// RF_Native is its only flag, so nothing else can account for its being kept.
	UObject* OnlyNative = ConstructObject<UObject>(UObject::StaticClass(), GSys, NAME_None, RF_Native);
	// Collected in this test, because script passes no keep flags; the next test passes
	// RF_Standalone and the same kind of object stays.
	UObject* Standalone = ConstructObject<UObject>(UObject::StaticClass(), GSys, NAME_None, RF_Standalone);
	UObject* Plain = ConstructObject<UObject>(UObject::StaticClass(), GSys);
	const Case Cases[] = {
	        {"file header", Read.Header, true},
	        {"dialogue", Dialogue, true},
	        {"flag reference", Dialogue->FlagRefs(0), true},
	        {"event", Dialogue->Events(0), true},
	        {"game manager", Manager, true},
	        {"an object with the native flag alone", OnlyNative, true},
	        {"a standalone object", Standalone, false},
	        {"an object without flags", Plain, false},
	};
	// The slots are noted before the collection, since a freed object can no longer be asked for
	// its index.
	std::vector<INT> Slots;
	for (const Case& Case : Cases)
		Slots.push_back(Case.Object->GetIndex());
	// Script names nothing to keep, so whatever the native flag saves is saved by the native's own
	// rule.
	CollectGarbageThroughScript(0);
	for (size_t Row = 0; Row < std::size(Cases); Row++)
		EXPECT_EQ(IsAlive(Cases[Row].Object, Slots[Row]), Cases[Row].bKept) << Cases[Row].Name;
	EXPECT_EQ(GetGameManagerInstance(), Manager) << "the game manager lives on";
	EXPECT_EQ(GetObjectFlags(OnlyNative), INT(RF_Native)) << "the native's keep flag is not left on the object";
}

TEST_F(ObjectManagerGarbageTest, CollectGarbageKeepsWhatScriptsKeepFlagsName)
{
	UObject* Standalone = ConstructObject<UObject>(UObject::StaticClass(), GSys, NAME_None, RF_Standalone);
	UObject* Plain = ConstructObject<UObject>(UObject::StaticClass(), GSys);
	// Read while both objects are certain to exist; IsAlive needs the slot as well as the pointer.
	const INT StandaloneSlot = Standalone->GetIndex(), PlainSlot = Plain->GetIndex();
	// The flag passed by script decides here: the standalone object stays and the one without
	// flags goes.
	CollectGarbageThroughScript(RF_Standalone);
	EXPECT_TRUE(IsAlive(Standalone, StandaloneSlot));
	EXPECT_FALSE(IsAlive(Plain, PlainSlot));
}
