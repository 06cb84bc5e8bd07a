// The allocation debugger as the module's start-up installs it: the environment
// read at load, the log file it opens or creates, a second process sharing the
// log, and the allocator put back when the load fails. Start-up happens once per
// process, so each load runs in a process of its own.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "Core.h"
#include "FreshProcess.h"
#include "MallocFront.h"
#include "ScratchFolder.h"
#include "Windows.h"

namespace
{
typedef INT (*FDllMain)(void* Instance, DWORD Reason, void* Reserved);

// The tag of the block each loaded run allocates and releases, to find its lines.
const TCHAR ProbeTag[] = u"MallocDebuggerTests";

void SetVariable(const char* Name, const char* Value)
{
	if (Value)
		setenv(Name, Value, 1);
	else
		unsetenv(Name);
}

void Configure(const char* Enable, const char* LogPath)
{
	SetVariable("HLV_MALLOC_DEBUGGER_ENABLE", Enable);
	SetVariable("HLV_MALLOC_DEBUGGER_LOG_PATH", LogPath);
}

// Loads the module as the engine does and allocates and releases one probe block
// through GMalloc. The result is the child's exit code: 0 when the module loaded,
// the debugger took GMalloc over and the probe block came back.
int LoadAndAllocate(const char* ModulePath)
{
	appInit();
	FMalloc* Before = GMalloc;
	FString Error;
	if (!appLoadPackageModule(ModulePath, Error))
		return 1;
	if (GMalloc == Before)
		return 2;
	void* Block = GMalloc->Malloc(16, ProbeTag);
	if (!Block)
		return 3;
	GMalloc->Free(Block);
	return 0;
}

struct ChildRun
{
	pid_t Pid;
	int ExitCode; // -1 when the child did not exit by itself
};

template <class FBody>
ChildRun RunInChild(FBody Body)
{
	const pid_t Pid = fork();
	if (Pid == 0)
		_exit(Body());
	int Status = 0;
	waitpid(Pid, &Status, 0);
	return {Pid, WIFEXITED(Status) ? WEXITSTATUS(Status) : -1};
}

// The fine clock, as GetLocalTime reads it: time() may trail it by a tick, which
// can put a header written just after a second turned past a later reading.
std::string LocalTimeText()
{
	timespec Clock;
	clock_gettime(CLOCK_REALTIME, &Clock);
	const time_t Now = Clock.tv_sec;
	tm Local;
	localtime_r(&Now, &Local);
	char Text[32];
	strftime(Text, sizeof(Text), "%Y-%m-%d %H:%M:%S", &Local);
	return Text;
}

std::string ReadText(const std::string& Path)
{
	std::ifstream In(Path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(In), {});
}

void WriteText(const std::string& Path, const std::string& Text)
{
	std::ofstream(Path, std::ios::binary) << Text;
}

// Checks one run's part of the log: the header with a local time between Before
// and After and the process id, then nothing but allocation lines, among them the
// probe block's allocation and, later, its release.
void ExpectRun(const std::string& Log, pid_t Pid, const std::string& Before, const std::string& After)
{
	std::smatch Match;
	const std::regex Header("^(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2})\nProcessId: (\\d+)\n\n");
	ASSERT_TRUE(std::regex_search(Log, Match, Header)) << Log.substr(0, 80);
	EXPECT_GE(Match[1].str(), Before);
	EXPECT_LE(Match[1].str(), After);
	EXPECT_EQ(Match[2].str(), std::to_string(Pid));

	const std::string Block = "\\$[0-9A-F]{" + std::to_string(2 * sizeof(void*)) + "}";
	const std::regex AnyLine("Malloc\\(\\$[0-9a-f]+, '.*'\\) -> " + Block + "|Realloc\\(" + Block +
	                         ", \\$[0-9a-f]+, '.*'\\) -> " + Block + "|Free\\(" + Block + "\\)");
	const std::regex ProbeLine("Malloc\\(\\$10, 'MallocDebuggerTests'\\) -> \\$([0-9A-F]+)");
	std::istringstream Lines(Log.substr(size_t(Match.length(0))));
	std::string Line;
	std::string ProbeRelease;
	bool bReleased = false;
	while (std::getline(Lines, Line))
	{
		EXPECT_TRUE(std::regex_match(Line, AnyLine)) << "not an allocation line: " << Line;
		if (std::regex_match(Line, Match, ProbeLine))
			ProbeRelease = "Free($" + Match[1].str() + ")";
		else if (!ProbeRelease.empty() && Line == ProbeRelease)
			bReleased = true;
	}
	EXPECT_FALSE(ProbeRelease.empty()) << "the probe block's allocation is missing";
	EXPECT_TRUE(bReleased) << "the probe block's release is missing";
}

class MallocDebuggerTest : public ScratchFolderTest
{
};
} // namespace

TEST_F(MallocDebuggerTest, SwitchAndEarlierLogDecideWhatIsWritten)
{
	struct Case
	{
		const char* Name;
		const char* Enable;  // null: the variable is absent
		const char* Earlier; // null: there is no log yet
		bool bLogs;
	};
	const Case Cases[] = {
	        {"switch absent", nullptr, nullptr, false},
	        {"switch empty", "", nullptr, false},
	        {"switch 0", "0", nullptr, false},
	        {"switch true", "true", nullptr, false},
	        {"switch 1", "1", nullptr, true},
	        {"switch 10", "10", nullptr, true},
	        {"an earlier log stays as it is with the switch off", "0", "2026-01-01 00:00:00\n", false},
	        {"an empty earlier log gets no separator", "1", "", true},
	        {"an earlier log gets three line feeds, then the header", "1", "Free($0)\n", true},
	};
	for (const Case& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const std::string LogPath = Folder + "/" + std::to_string(&Case - Cases) + ".memlog";
		if (Case.Earlier)
			WriteText(LogPath, Case.Earlier);
		const std::string Before = LocalTimeText();
		const ChildRun Run = RunInChild(
		        [&]
		        {
			        Configure(Case.Enable, LogPath.c_str());
			        return LoadAndAllocate(MODULE_PATH);
		        });
		const std::string After = LocalTimeText();
		EXPECT_EQ(Run.ExitCode, 0);
		ASSERT_TRUE(std::filesystem::exists(LogPath)) << "the log is created whatever the switch";
		const std::string Log = ReadText(LogPath);
		const std::string Earlier = Case.Earlier ? Case.Earlier : "";
		if (!Case.bLogs)
		{
			EXPECT_EQ(Log, Earlier);
			continue;
		}
		const std::string Kept = Earlier.empty() ? "" : Earlier + "\n\n\n";
		ASSERT_EQ(Log.substr(0, Kept.size()), Kept);
		ExpectRun(Log.substr(Kept.size()), Run.Pid, Before, After);
	}
}

TEST_F(MallocDebuggerTest, DefaultLogLiesNextToTheModule)
{
	struct Case
	{
		const char* Name;
		const char* LogPath;
	};
	for (const Case& Case : {Case{"path absent", nullptr}, Case{"path empty", ""}})
	{
		SCOPED_TRACE(Case.Name);
		// A copy of the module of its own, so that no other test's load holds its log.
		// Its folder lacks the engine and system libraries the copy needs, so those are
		// loaded first from the build folder, as the engine and the system have them
		// loaded before any package.
		const std::string ModuleFolder = Folder + "/" + (Case.LogPath ? "empty" : "absent");
		const std::string ModulePath = ModuleFolder + "/HalvrinNative.so";
		std::filesystem::create_directories(ModuleFolder);
		std::filesystem::copy_file(MODULE_PATH, ModulePath);
		const std::string Before = LocalTimeText();
		const ChildRun Run = RunInChild(
		        [&]
		        {
			        Configure("1", Case.LogPath);
			        for (const char* Library :
			                {"libEngine.so", "libGdiPlus.so", "libOle32.so", "libWmvCore.so", "libMsacm32.so"})
			        {
				        const std::filesystem::path Loaded = std::filesystem::path(MODULE_PATH).parent_path() / Library;
				        if (!dlopen(Loaded.c_str(), RTLD_NOW | RTLD_GLOBAL))
					        return 8;
			        }
			        return LoadAndAllocate(ModulePath.c_str());
		        });
		const std::string After = LocalTimeText();
		EXPECT_EQ(Run.ExitCode, 0);
		ExpectRun(ReadText(ModulePath + ".memlog"), Run.Pid, Before, After);
	}
}

TEST_F(MallocDebuggerTest, LogInAMissingFolderLeavesAllocationsWorking)
{
	const std::string MissingFolder = Folder + "/missing";
	const ChildRun Run = RunInChild(
	        [&]
	        {
		        Configure("1", (MissingFolder + "/run.memlog").c_str());
		        return LoadAndAllocate(MODULE_PATH);
	        });
	EXPECT_EQ(Run.ExitCode, 0) << "the module loads and the debugger forwards";
	EXPECT_FALSE(std::filesystem::exists(MissingFolder));
}

TEST_F(MallocDebuggerTest, SecondProcessGetsNoLogWhileTheFirstHoldsIt)
{
	InFreshProcess(
	        [&]
	        {
		        const std::string LogPath = Folder + "/shared.memlog";
		        Configure("1", LogPath.c_str());
		        int Loaded[2];
		        ASSERT_EQ(pipe(Loaded), 0);
		        // The second process is forked before this one loads, so its start-up is its own.
		        const pid_t Second = fork();
		        if (Second == 0)
		        {
			        char Byte;
			        close(Loaded[1]);
			        if (read(Loaded[0], &Byte, 1) != 1)
				        _exit(9);
			        _exit(LoadAndAllocate(MODULE_PATH));
		        }
		        close(Loaded[0]);
		        const std::string Before = LocalTimeText();
		        ASSERT_EQ(LoadAndAllocate(MODULE_PATH), 0);
		        ASSERT_EQ(write(Loaded[1], "x", 1), 1);
		        close(Loaded[1]);
		        int Status = 0;
		        waitpid(Second, &Status, 0);
		        ASSERT_TRUE(WIFEXITED(Status));
		        EXPECT_EQ(WEXITSTATUS(Status), 0) << "the second process loads and allocates";

		        // This process goes on logging; the second left no trace.
		        GMalloc->Free(GMalloc->Malloc(16, ProbeTag));
		        const std::string Log = ReadText(LogPath);
		        EXPECT_EQ(Log.find("ProcessId: " + std::to_string(Second) + "\n"), std::string::npos);
		        EXPECT_EQ(Log.find("ProcessId: ", Log.find("ProcessId: ") + 1), std::string::npos) << "one header";
		        ExpectRun(Log, getpid(), Before, LocalTimeText());
	        });
}

TEST_F(MallocDebuggerTest, FailedLoadPutsThePreviousAllocatorBack)
{
	InFreshProcess(
	        [&]
	        {
		        const std::string LogPath = Folder + "/failed.memlog";
		        Configure("1", LogPath.c_str());
		        appInit();
		        FMalloc* Before = GMalloc;
		        void* Module = dlopen(MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
		        ASSERT_NE(Module, nullptr) << dlerror();
		        FDllMain DllMain = (FDllMain)dlsym(Module, "DllMain");
		        ASSERT_NE(DllMain, nullptr);
		        FName::Names(0) = nullptr; // the name-table check after the debugger's start-up fails
		        EXPECT_EQ(DllMain(Module, DLL_PROCESS_ATTACH, nullptr), 0);
		        EXPECT_EQ(GMalloc, Before);
		        EXPECT_NE(ReadText(LogPath).find("ProcessId: "), std::string::npos)
		                << "it logged until the load failed";

		        HANDLE Log = CreateFileW(*appFromUtf8(LogPath.c_str()), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
		                FILE_ATTRIBUTE_NORMAL, nullptr);
		        EXPECT_NE(Log, INVALID_HANDLE_VALUE) << "the log is closed";
		        CloseHandle(Log);

		        // With the module gone, allocations must not reach into it.
		        EXPECT_EQ(dlclose(Module), 0);
		        EXPECT_EQ(dlopen(MODULE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module is unloaded";
		        void* Block = appMalloc(16, TEXT("after"));
		        EXPECT_NE(Block, nullptr);
		        appFree(Block);
	        });
}

TEST_F(MallocDebuggerTest, WrapperThatCannotBeAllocatedIsLeftOut)
{
	InFreshProcess(
	        [&]
	        {
		        const std::string LogPath = Folder + "/refused.memlog";
		        Configure("1", LogPath.c_str());
		        appInit();
		        // Once armed, refuses the first block tagged "new": at attach that is the wrapper.
		        static bool bArmed = false;
		        static RefusingMalloc Refusing(
		                [](DWORD, const TCHAR* Tag)
		                {
			                if (!bArmed || !IsModuleBlock(Tag))
				                return false;
			                bArmed = false;
			                return true;
		                });
		        void* Module = dlopen(MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
		        ASSERT_NE(Module, nullptr) << dlerror();
		        FDllMain DllMain = (FDllMain)dlsym(Module, "DllMain");
		        ASSERT_NE(DllMain, nullptr);
		        bArmed = true;
		        EXPECT_EQ(DllMain(Module, DLL_PROCESS_ATTACH, nullptr), 1) << "start-up goes on";
		        EXPECT_FALSE(bArmed) << "the wrapper's allocation was refused";
		        EXPECT_EQ(GMalloc, &Refusing);
		        EXPECT_FALSE(std::filesystem::exists(LogPath)) << "no log without the wrapper";
	        });
}
