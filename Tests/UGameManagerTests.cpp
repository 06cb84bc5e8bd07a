// GetGameManager seen from script: one game manager for the process, made on first
// use as the package makes its own objects, and made again once it is destroyed.
#include <gtest/gtest.h>

#include "GarbageFixture.h"
#include "ScriptBuilder.h"
#include "ScriptNatives.h"
#include "UGameManager.h"
#include "UObjectManager.h"

namespace
{
UObject* GetGameManagerThroughScript()
{
	UClass* Class = UGameManager::StaticClass();
	ScriptBuilder Script(Class);
	UProperty* Manager = Script.Local(TEXT("Manager"), CPT_Object);
	Script.Let(Script.Var(Manager), Script.Call(FindOrDeclareNative(Class, TEXT("GetGameManager")), {}));
	ScriptRun Run(Class->GetDefaultObject(), Script.Finish());
	Run.Execute();
	return Run.Get<UObject*>(Manager);
}

void DestroyThroughScript(UObject* Object)
{
	UClass* Class = UObjectManager::StaticClass();
	ScriptBuilder Script(Class);
	Script.Do(Script.Call(FindOrDeclareNative(Class, TEXT("Destroy")), {Script.Object(Object)}));
	ScriptRun Run(Class->GetDefaultObject(), Script.Finish());
	Run.Execute();
}
} // namespace

// GGameManager is the process's: each test starts before the first call. The tests
// that free the game manager do it as the engine does, by collecting garbage.
class UGameManagerTest : public GarbageTest
{
protected:
	void SetUp() override
	{
		delete GGameManager;
		GarbageTest::SetUp();
	}
	void TearDown() override
	{
		GarbageTest::TearDown();
		delete GGameManager;
	}
};

TEST_F(UGameManagerTest, FirstCallMakesTheGameManagerAndLaterCallsGiveItAgain)
{
	UObject* First = GetGameManagerThroughScript();
	ASSERT_NE(First, nullptr);
	EXPECT_EQ(First, GGameManager);
	EXPECT_EQ(First->GetClass(), UGameManager::StaticClass());
	EXPECT_EQ(First->GetOuter(), GSys);
	EXPECT_EQ(First->GetFlags(), 0x04084004u);
	EXPECT_EQ(UObject::GObjObjects(First->GetIndex()), First) << "an object of the engine's";
	EXPECT_EQ(GetGameManagerThroughScript(), First);
	EXPECT_EQ(GetGameManagerThroughScript(), First);
}

TEST_F(UGameManagerTest, DestroyedGameManagerIsReplaced)
{
	UObject* First = GetGameManagerThroughScript();
	DestroyThroughScript(First);
	EXPECT_TRUE(First->GetFlags() & RF_Destroyed);
	UObject* Second = GetGameManagerThroughScript();
	ASSERT_NE(Second, nullptr);
	EXPECT_NE(Second, First) << "the destroyed one still has its memory";
	EXPECT_FALSE(Second->GetFlags() & RF_Destroyed);
	EXPECT_EQ(GetGameManagerThroughScript(), Second);
	delete First;
	EXPECT_EQ(GGameManager, Second) << "freeing the old one leaves the new one in place";
}

TEST_F(UGameManagerTest, FreedGameManagerIsReplacedEvenWhereItsMemoryIsReused)
{
	GetGameManagerThroughScript();
	// A collection that does not keep native objects frees it.
	UObject::CollectGarbage(0);
	EXPECT_EQ(GGameManager, nullptr);
	// The next object may well take the freed memory: it is a new game manager all the same.
	UObject* Second = GetGameManagerThroughScript();
	ASSERT_NE(Second, nullptr);
	EXPECT_FALSE(Second->GetFlags() & RF_Destroyed);
	EXPECT_EQ(GGameManager, Second);
}
