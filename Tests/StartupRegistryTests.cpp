// Start-up: the registry's run order and failure rule, the entry point's reasons,
// and what the package's own callbacks leave behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HalvrinNative.h"
#include "MallocDebugger.h"
#include "NameTableView.h"
#include "StartupRegistry.h"
#include "Windows.h"

static std::vector<std::string> GCalls;

template <char Letter, bool bResult>
static bool Record(HINSTANCE)
{
	GCalls.push_back(std::string(1, Letter));
	return bResult;
}

class StartupRegistryTest : public testing::Test
{
protected:
	void SetUp() override { GCalls.clear(); }
};

TEST_F(StartupRegistryTest, EmptyRegistryRunsAndSucceeds)
{
	StartupRegistry Registry;
	EXPECT_TRUE(Registry.RunAll(nullptr));
}

TEST_F(StartupRegistryTest, KeysRunInByteOrderWhateverTheFilingOrder)
{
	StartupRegistry Registry;
	Registry.Register("Source\\UGraphicsManager", &Record<'R', true>);
	Registry.Register("Source\\UGameManager", &Record<'M', true>);
	Registry.Register("Source\\UGameFlags", &Record<'F', true>);
	Registry.Register("Source\\Ugly", &Record<'u', true>);
	Registry.Register("Source\\U", &Record<'U', true>);
	EXPECT_TRUE(Registry.RunAll(nullptr));
	// A key runs before every longer key it begins; upper case before lower case.
	EXPECT_EQ(GCalls, (std::vector<std::string>{"U", "F", "M", "R", "u"}));
}

TEST_F(StartupRegistryTest, FilingAKeyAgainReplacesItsCallback)
{
	StartupRegistry Registry;
	Registry.Register("Source\\UGameFlags", &Record<'A', true>);
	Registry.Register("Source\\UGameFlags", &Record<'B', true>);
	EXPECT_TRUE(Registry.RunAll(nullptr));
	EXPECT_EQ(GCalls, (std::vector<std::string>{"B"}));
}

TEST_F(StartupRegistryTest, FirstFailureStopsTheRun)
{
	StartupRegistry Registry;
	Registry.Register("a", &Record<'a', true>);
	Registry.Register("b", &Record<'b', false>);
	Registry.Register("c", &Record<'c', true>);
	EXPECT_FALSE(Registry.RunAll(nullptr));
	EXPECT_EQ(GCalls, (std::vector<std::string>{"a", "b"}));
}

extern "C" BOOL DllMain(HINSTANCE Instance, DWORD Reason, LPVOID Reserved);

// DllMain runs the process's registry. The module attached once at start-up, so
// these tests give DllMain a registry of probes alone, and hide the installed
// allocation debugger from the undoing of a failed load, then put both back.
class EntryPointTest : public StartupRegistryTest
{
protected:
	void SetUp() override
	{
		StartupRegistryTest::SetUp();
		Saved = GetStartupRegistry();
		GetStartupRegistry() = StartupRegistry();
		InstalledDebugger = GMallocWrapper;
		GMallocWrapper = nullptr;
	}
	void TearDown() override
	{
		GetStartupRegistry() = Saved;
		GMallocWrapper = InstalledDebugger;
	}

	StartupRegistry Saved;
	MallocWrapper* InstalledDebugger = nullptr;
};

TEST_F(EntryPointTest, OnlyProcessAttachRunsTheCallbacks)
{
	GetStartupRegistry().Register("Source\\~Probe", &Record<'P', true>);
	for (DWORD Reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH})
		EXPECT_EQ(DllMain(nullptr, Reason, nullptr), TRUE) << "reason " << Reason;
	EXPECT_TRUE(GCalls.empty());
	EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
	EXPECT_EQ(GCalls, (std::vector<std::string>{"P"}));
}

TEST_F(EntryPointTest, FailingCallbackFailsTheAttach)
{
	GetStartupRegistry().Register("Source\\~Refuse", &Record<'X', false>);
	EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), FALSE);
	EXPECT_EQ(GCalls, (std::vector<std::string>{"X"}));
}

TEST(PackageStartup, NameConstantAndNameTableViewAreSetAtAttach)
{
	EXPECT_EQ(std::u16string(*HALVRINNATIVE_AlterDest), u"AlterDest");
	ASSERT_NE(GNameTableView, nullptr);
	EXPECT_EQ(GNameTableView->Num(), FName::GetMaxNames());
	EXPECT_EQ((*GNameTableView)[0], FName::Names(0));
}
