// The allocation debugger's wrapper on its own: forwarding, the exact log lines,
// the log file's sharing, and whole lines from threads writing at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MallocDebugger.h"
#include "ScratchFolder.h"

namespace
{
// An inner allocator that hands out the addresses a test gives it, records what
// reaches it, and notes what the log held when a block was released.
class ScriptedMalloc : public FMalloc
{
public:
	// Whatever the size, the answer is Result; the tag is recorded as UTF-8, so a test can compare
	// it as a narrow string.
	void* Malloc(DWORD Count, const TCHAR* Tag) override
	{
		Calls.push_back("Malloc " + std::to_string(Count) + " " + appToUtf8(Tag));
		return Result;
	}
	// The old address is recorded in decimal, unlike in the log: 0x5000 arrives as 20480.
	void* Realloc(void* Original, DWORD Count, const TCHAR* Tag) override
	{
		Calls.push_back(
		        "Realloc " + std::to_string(uintptr_t(Original)) + " " + std::to_string(Count) + " " + appToUtf8(Tag));
		return Result;
	}
	// Releases nothing, so made-up addresses can be passed. With LogPath set it reads the whole
	// log from within the call, which shows what the wrapper had written before it forwarded the
	// release.
	void Free(void* Original) override
	{
		Calls.push_back("Free " + std::to_string(uintptr_t(Original)));
		if (!LogPath.empty())
		{
			std::ifstream In(LogPath, std::ios::binary);
			LogAtRelease = std::string(std::istreambuf_iterator<char>(In), {});
		}
	}
	void DumpAllocs() override { Calls.push_back("DumpAllocs"); }
	void HeapCheck() override { Calls.push_back("HeapCheck"); }
	void Init() override { Calls.push_back("Init"); }
	void Exit() override { Calls.push_back("Exit"); }

	// What Malloc and Realloc both return; left null, it plays a failed allocation.
	void* Result = nullptr;
	std::vector<std::string> Calls;
	// Empty means that Free does not look at the log.
	std::string LogPath;
	std::string LogAtRelease;
};

// A pointer as wsprintfA's "%p" writes it: upper-case hexadecimal, all digits of the pointer's width.
std::string PointerText(const void* Pointer)
{
	char Text[32];
	// The width is two digits for each byte of a pointer: with 8-byte pointers 0x40 becomes
	// 0000000000000040, and null becomes sixteen zeros.
	std::snprintf(Text, sizeof(Text), "%0*" PRIXPTR, int(2 * sizeof(void*)), uintptr_t(Pointer));
	return Text;
}

// The result is only passed on, compared and printed, never dereferenced, so any number will do.
void* Address(uintptr_t Value)
{
	return (void*)Value;
}
} // namespace

class MallocWrapperTest : public ScratchFolderTest
{
protected:
	void SetUp() override
	{
		ScratchFolderTest::SetUp();
		LogPath = PathOf("test.memlog");
	}
	void TearDown() override
	{
		// The tests close the log handles themselves; this must happen before the base class tears
		// down.
		for (HANDLE File : OpenFiles)
			CloseHandle(File);
		ScratchFolderTest::TearDown();
	}
	// Opens the log with logging on and drops the header, so that the log then holds
	// only what the test's calls write.
	void OpenLog(MallocWrapper& Wrapper, bool bEnabled = true)
	{
		// Logging is switched before the log is opened because the header is written only while
		// logging is on.
		Wrapper.SetEnabled(bEnabled);
		ASSERT_TRUE(Wrapper.OpenLog(*appFromUtf8(LogPath.c_str())));
		// Kept for TearDown to close. A test that closes the handle earlier must also take it out
		// of the list.
		OpenFiles.push_back(Wrapper.GetLogFile());
		// Everything up to here is the header; with logging off the log is still empty and the
		// length is 0.
		HeaderLength = ReadLog().size();
	}
	std::string ReadLog() const
	{
		std::ifstream In(LogPath, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(In), {});
	}
	// Needs OpenLog to have run on the present log: substr throws if the log is shorter than
	// HeaderLength.
	std::string ReadLines() const { return ReadLog().substr(HeaderLength); }

	std::string LogPath;
	size_t HeaderLength = 0;
	std::vector<HANDLE> OpenFiles;
};

TEST_F(MallocWrapperTest, EachCallIsForwardedAndLoggedAsOneLine)
{
	struct Case
	{
		const char* Name;
		void* (*Call)(FMalloc& Allocator);
		void* Result;
		const char* ExpectedCall;
		std::string ExpectedLine;
	};
	void* const Block = Address(0x1234ABC0);
	// The inner allocator's record has sizes and addresses in decimal, the log has them in
	// hexadecimal: size 0x120 is 288 in the one and $120 in the other, where sizes are lower case
	// without padding and addresses upper case at full width. The tag differs too: the euro sign
	// is three bytes in UTF-8 but the single byte 80 in the log.
	const Case Cases[] = {
	        {"a 16-byte new block", [](FMalloc& M) { return M.Malloc(16, TEXT("new")); }, Block, "Malloc 16 new",
	                "Malloc($10, 'new') -> $" + PointerText(Block)},
	        {"a failed allocation", [](FMalloc& M) { return M.Malloc(0xFFFFFFFF, TEXT("FArray")); }, nullptr,
	                "Malloc 4294967295 FArray", "Malloc($ffffffff, 'FArray') -> $" + PointerText(nullptr)},
	        {"a tag outside ASCII goes out in the 8-bit code page",
	                [](FMalloc& M) { return M.Malloc(1, TEXT("Caf\u00E9 \u20AC")); }, Block,
	                "Malloc 1 Caf\xC3\xA9 \xE2\x82\xAC", "Malloc($1, 'Caf\xE9 \x80') -> $" + PointerText(Block)},
	        {"a reallocation names the old block first and the new one last",
	                [](FMalloc& M) { return M.Realloc(Address(0x5000), 0x120, TEXT("new")); }, Block,
	                "Realloc 20480 288 new",
	                "Realloc($" + PointerText(Address(0x5000)) + ", $120, 'new') -> $" + PointerText(Block)},
	        {"a release",
	                [](FMalloc& M)
	                {
		                M.Free(Address(0xBEEF0));
		                // Free returns nothing, so the call yields null to fit the common
		                // signature and the expected Result.
		                return (void*)nullptr;
	                },
	                nullptr, "Free 782064", "Free($" + PointerText(Address(0xBEEF0)) + ")"},
	        {"a null release is logged and forwarded",
	                [](FMalloc& M)
	                {
		                M.Free(nullptr);
		                return (void*)nullptr;
	                },
	                nullptr, "Free 0", "Free($" + PointerText(nullptr) + ")"},
	};
	for (const Case& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ScriptedMalloc Inner;
		Inner.Result = Case.Result;
		MallocWrapper Wrapper(Inner);
		OpenLog(Wrapper);
		EXPECT_EQ(Case.Call(Wrapper), Case.Result);
		EXPECT_EQ(Inner.Calls, std::vector<std::string>{Case.ExpectedCall});
		EXPECT_EQ(ReadLines(), Case.ExpectedLine + "\n");
		// Each case needs a new log with its own header. The handle is closed and then dropped
		// from the list, or TearDown would close it a second time.
		CloseHandle(Wrapper.GetLogFile());
		OpenFiles.pop_back();
		std::remove(LogPath.c_str());
	}
}

TEST_F(MallocWrapperTest, ReleaseIsLoggedBeforeTheBlockIsReleased)
{
	ScriptedMalloc Inner;
	Inner.LogPath = LogPath;
	MallocWrapper Wrapper(Inner);
	OpenLog(Wrapper);
	Wrapper.Free(Address(0x40));
	// Had the wrapper forwarded first and logged later, the snapshot would end with the header and
	// this would compare an empty string.
	EXPECT_EQ(Inner.LogAtRelease.substr(HeaderLength), "Free($" + PointerText(Address(0x40)) + ")\n");
}

TEST_F(MallocWrapperTest, FurtherOperationsAreForwardedUnlogged)
{
	ScriptedMalloc Inner;
	MallocWrapper Wrapper(Inner);
	OpenLog(Wrapper);
	Wrapper.DumpAllocs();
	Wrapper.HeapCheck();
	Wrapper.Init();
	Wrapper.Exit();
	EXPECT_EQ(Inner.Calls, (std::vector<std::string>{"DumpAllocs", "HeapCheck", "Init", "Exit"}));
	EXPECT_EQ(ReadLines(), "");
}

TEST_F(MallocWrapperTest, NothingIsWrittenWhileLoggingIsOffOrWithoutALog)
{
	ScriptedMalloc Inner;
	Inner.Result = Address(0x80);
	MallocWrapper Off(Inner);
	// The two ways to write nothing: Off has an open log but logging is off, NoLog has logging on
	// but no log.
	OpenLog(Off, false);
	MallocWrapper NoLog(Inner);
	NoLog.SetEnabled(true);
	for (FMalloc* Wrapper : {(FMalloc*)&Off, (FMalloc*)&NoLog})
	{
		EXPECT_EQ(Wrapper->Malloc(8, TEXT("new")), Address(0x80));
		EXPECT_EQ(Wrapper->Realloc(Address(0x80), 16, TEXT("new")), Address(0x80));
		Wrapper->Free(Address(0x80));
	}
	Off.WriteLine("text", -1);
	NoLog.WriteLine("text", -1);
	// Three calls through each of two wrappers: forwarding does not depend on logging.
	EXPECT_EQ(Inner.Calls.size(), 6u);
	// ReadLog and not ReadLines, so that a header would be noticed as well.
	EXPECT_EQ(ReadLog(), "") << "no separator, no header, no lines";
}

TEST_F(MallocWrapperTest, WriteLineAddsOneLineFeedAndCutsAtTheFormatLimit)
{
	// Must outlive the cases, which point into its text.
	const std::string Long(2000, 'x');
	struct Case
	{
		const char* Name;
		const char* Text;
		INT Length;
		std::string Expected;
	};
	// A line holds at most 1023 bytes of text and the line feed comes on top, so the longest takes
	// 1024 bytes in the log.
	const Case Cases[] = {
	        {"up to the terminator", "abc", -1, "abc\n"},
	        {"the first bytes only", "abcdef", 3, "abc\n"},
	        {"an empty text is an empty line", "", -1, "\n"},
	        {"a zero length is an empty line", "abc", 0, "\n"},
	        {"the longest line is kept whole", Long.c_str(), 1023, Long.substr(0, 1023) + "\n"},
	        {"a longer text is cut", Long.c_str(), -1, Long.substr(0, 1023) + "\n"},
	};
	ScriptedMalloc Inner;
	MallocWrapper Wrapper(Inner);
	OpenLog(Wrapper);
	// Grows with each case, as they all write to the same log; earlier lines must stay unchanged.
	std::string Expected;
	for (const Case& Case : Cases)
	{
		Wrapper.WriteLine(Case.Text, Case.Length);
		Expected += Case.Expected;
		EXPECT_EQ(ReadLines(), Expected) << Case.Name;
	}
}

TEST_F(MallocWrapperTest, LineWithALongTagIsCutAtTheFormatLimit)
{
	ScriptedMalloc Inner;
	MallocWrapper Wrapper(Inner);
	OpenLog(Wrapper);
	const std::u16string Tag(1100, u'a');
	Wrapper.Malloc(16, Tag.c_str());
	// The text before the tag takes 13 characters, so 1010 of the 1100 letters remain; the closing
	// quote, the arrow and the address are cut off, but the line feed is still written.
	const std::string Full = "Malloc($10, '" + std::string(1100, 'a') + "') -> $" + PointerText(nullptr);
	EXPECT_EQ(ReadLines(), Full.substr(0, 1023) + "\n");
}

TEST_F(MallocWrapperTest, LogIsSharedForReadingOnly)
{
	ScriptedMalloc Inner;
	MallocWrapper Wrapper(Inner);
	OpenLog(Wrapper);
	const FString Path = appFromUtf8(LogPath.c_str());
	// Both attempts offer full sharing, so a refusal can come only from the way the wrapper holds
	// the log. The reader has to allow writing, since the wrapper's handle is open for it.
	const DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;
	HANDLE Writer = CreateFileW(*Path, GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	EXPECT_EQ(Writer, INVALID_HANDLE_VALUE);
	EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
	HANDLE Reader = CreateFileW(*Path, GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	ASSERT_NE(Reader, INVALID_HANDLE_VALUE);
	CloseHandle(Reader);
}

TEST_F(MallocWrapperTest, LogInAMissingFolderLeavesTheWrapperForwarding)
{
	ScriptedMalloc Inner;
	Inner.Result = Address(0x90);
	MallocWrapper Wrapper(Inner);
	Wrapper.SetEnabled(true);
	EXPECT_FALSE(Wrapper.OpenLog(*appFromUtf8((Folder + "/missing/test.memlog").c_str())));
	// No handle to close, so nothing goes into OpenFiles.
	EXPECT_EQ(Wrapper.GetLogFile(), nullptr);
	EXPECT_EQ(Wrapper.Malloc(16, TEXT("new")), Address(0x90));
	Wrapper.Free(Address(0x90));
	EXPECT_EQ(Inner.Calls, (std::vector<std::string>{"Malloc 16 new", "Free 144"}));
}

// Eight threads allocate and release at once through one wrapper. Every line must
// arrive whole, and since a release is logged before the block goes back and an
// allocation after it was handed out, the lines of each address alternate.
TEST_F(MallocWrapperTest, LinesOfThreadsAllocatingAtOnceStayWhole)
{
	// A real allocator, so that released addresses can come back to other threads.
	FMallocAnsi Ansi;
	MallocWrapper Wrapper(Ansi);
	OpenLog(Wrapper);
	const INT ThreadCount = 8;
	const INT PairsPerThread = 2000;
	std::vector<std::thread> Threads;
	for (INT Thread = 0; Thread < ThreadCount; ++Thread)
	{
		// The thread number is captured by value because the loop goes on changing it; the wrapper
		// can be shared by reference because the threads are joined before it goes out of scope.
		Threads.emplace_back(
		        [&Wrapper, Thread]
		        {
			        // One digit for each thread, T0 to T7, which the pattern below reads back;
			        // more than eight threads would need a wider pattern.
			        const std::u16string Tag = u"T" + std::u16string(1, char16_t(u'0' + Thread));
			        for (INT Pair = 0; Pair < PairsPerThread; ++Pair)
				        Wrapper.Free(Wrapper.Malloc(DWORD(16 + Pair % 64), Tag.c_str()));
		        });
	}
	for (std::thread& Thread : Threads)
		Thread.join();

	const std::string Digits = "([0-9A-F]{" + std::to_string(2 * sizeof(void*)) + "})";
	const std::regex MallocLine("Malloc\\(\\$[0-9a-f]+, 'T([0-7])'\\) -> \\$" + Digits);
	const std::regex FreeLine("Free\\(\\$" + Digits + "\\)");
	// An address not seen before starts as false, so a release that comes first for its address
	// fails.
	std::map<std::string, bool> LastWasMalloc;
	INT PairsByThread[ThreadCount] = {};
	INT Frees = 0;
	std::istringstream Lines(ReadLines());
	std::string Line;
	std::smatch Match;
	while (std::getline(Lines, Line))
	{
		// The pattern must match the whole line, so two lines run together or a torn one fit
		// neither pattern and fail.
		if (std::regex_match(Line, Match, MallocLine))
		{
			PairsByThread[std::stoi(Match[1].str())]++;
			// If a release were logged after the block went back, another thread could be given
			// the same address and log its allocation first, giving two allocations in a row here.
			ASSERT_FALSE(LastWasMalloc[Match[2].str()]) << "allocated twice without a release: " << Line;
			LastWasMalloc[Match[2].str()] = true;
		}
		else if (std::regex_match(Line, Match, FreeLine))
		{
			Frees++;
			ASSERT_TRUE(LastWasMalloc[Match[1].str()]) << "released without an allocation: " << Line;
			LastWasMalloc[Match[1].str()] = false;
		}
		else
			FAIL() << "broken line: " << Line;
	}
	// Counting by tag shows that no line was lost: 2000 for each thread, 16000 releases in all.
	for (INT Thread = 0; Thread < ThreadCount; ++Thread)
		EXPECT_EQ(PairsByThread[Thread], PairsPerThread) << "thread " << Thread;
	EXPECT_EQ(Frees, ThreadCount * PairsPerThread);
}
