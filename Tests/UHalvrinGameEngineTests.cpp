// The game engine records itself at Init; GetEngine hands it to script.
#include <gtest/gtest.h>

#include <vector>

#include "ScriptBuilder.h"
#include "ScriptNatives.h"
#include "UHalvrinGameEngine.h"

// Calls GetEngine through script on Target and returns what script received.
static UObject* GetEngineThroughScript(UObject* Target)
{
	UClass* Class = UHalvrinGameEngine::StaticClass();
	UFunction* GetEngine = FindOrDeclareNative(Class, TEXT("GetEngine"));
	ScriptBuilder Script(Class);
	UProperty* Engine = Script.Local(TEXT("Engine"), CPT_Object);
	Script.Let(Script.Var(Engine), Script.Call(GetEngine, {}));
	ScriptRun Run(Target, Script.Finish());
	Run.Execute();
	return Run.Get<UObject*>(Engine);
}

static UHalvrinGameEngine* NewEngine()
{
	return ConstructObject<UHalvrinGameEngine>(UHalvrinGameEngine::StaticClass());
}

// GEngineInstance is the process's: each test starts before any Init and leaves it so.
class UHalvrinGameEngineTest : public testing::Test
{
protected:
	void SetUp() override { GEngineInstance = nullptr; }
	void TearDown() override
	{
		GEngineInstance = nullptr;
		GGameEngineInitObserver = nullptr;
	}
};

// What GEngineInstance held while the engine's own Init ran, one entry per run.
static std::vector<UObject*> GSeenDuringInit;

TEST_F(UHalvrinGameEngineTest, GetEngineIsNoneBeforeInit)
{
	EXPECT_EQ(GetEngineThroughScript(NewEngine()), nullptr);
}

TEST_F(UHalvrinGameEngineTest, InitRunsTheGameEngineFirstThenRecordsItself)
{
	UHalvrinGameEngine* Engine = NewEngine();
	UEngine* AsEngine = Engine;
	GSeenDuringInit.clear();
	GGameEngineInitObserver = [](UGameEngine*)
	{
		GSeenDuringInit.push_back(GEngineInstance);
	};
	AsEngine->Init();
	EXPECT_EQ(Engine->InitCount, 1);
	EXPECT_TRUE(Engine->bInitialized);
	EXPECT_EQ(GSeenDuringInit, (std::vector<UObject*>{nullptr})) << "recorded only after the base Init";
	EXPECT_EQ(GEngineInstance, Engine);
	UObject* Default = UHalvrinGameEngine::StaticClass()->GetDefaultObject();
	for (UObject* Target : {(UObject*)Engine, (UObject*)NewEngine(), Default})
		EXPECT_EQ(GetEngineThroughScript(Target), Engine);
}

TEST_F(UHalvrinGameEngineTest, LaterInitReplacesTheEngine)
{
	UHalvrinGameEngine* First = NewEngine();
	UHalvrinGameEngine* Second = NewEngine();
	GSeenDuringInit.clear();
	GGameEngineInitObserver = [](UGameEngine*)
	{
		GSeenDuringInit.push_back(GEngineInstance);
	};
	First->Init();
	Second->Init();
	EXPECT_EQ(GSeenDuringInit, (std::vector<UObject*>{nullptr, First}));
	EXPECT_EQ(GetEngineThroughScript(First), Second);
}

TEST_F(UHalvrinGameEngineTest, KeepsTheEnginesStaticConstructorAndCommandInterface)
{
	UHalvrinGameEngine* Engine = NewEngine();
	// The defaults come from the engine's static constructor.
	EXPECT_EQ(Engine->CacheSizeMegs, 2);
	FExec* Commands = Engine;
	EXPECT_FALSE(Commands->Exec(TEXT("NOSUCHCOMMAND"), *GLog));
}
