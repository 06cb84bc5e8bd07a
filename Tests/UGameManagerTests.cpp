// GetGameManager seen from script: one game manager for the process, made on first
// use as the package makes its own objects, and made again once it is destroyed.
#include <gtest/gtest.h>

#include "ScriptBuilder.h"
#include "ScriptNatives.h"
#include "UGameManager.h"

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
} // namespace

// GGameManager is the process's: each test starts before the first call.
class UGameManagerTest : public testing::Test
{
protected:
	void SetUp() override { delete GGameManager; }
	void TearDown() override { delete GGameManager; }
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
	First->ConditionalDestroy();
	UObject* Second = GetGameManagerThroughScript();
	ASSERT_NE(Second, nullptr);
	EXPECT_NE(Second, First) << "the destroyed one still has its memory";
	EXPECT_FALSE(Second->GetFlags() & RF_Destroyed);
	EXPECT_EQ(GetGameManagerThroughScript(), Second);
	delete First;
	EXPECT_EQ(GGameManager, Second) << "freeing the old one leaves the new one alone";
}

TEST_F(UGameManagerTest, FreedGameManagerIsReplacedEvenWhereItsMemoryIsReused)
{
	UObject* First = GetGameManagerThroughScript();
	delete First;
	EXPECT_EQ(GGameManager, nullptr);
	// The next object may well take the freed memory: it is a new game manager all the same.
	UObject* Second = GetGameManagerThroughScript();
	ASSERT_NE(Second, nullptr);
	EXPECT_FALSE(Second->GetFlags() & RF_Destroyed);
	EXPECT_EQ(GGameManager, Second);
}
