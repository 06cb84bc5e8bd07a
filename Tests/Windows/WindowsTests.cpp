/*
 * Checks Win32 calls running on a POSIX system: file handles and their share modes, module paths,
 * environment variables, local time, string conversion and wsprintf formatting. Tests that touch
 * files run on a fixture with a scratch folder, prepare files with plain C++ streams and then
 * drive them through CreateFileW handles. Much of the rest is table driven: a row names its case,
 * gives the inputs and states the result, and often the last error as well. The last error is
 * per-thread state that a later call may overwrite, so tests read it before closing handles or
 * making further calls, and often plant a known value beforehand.
 */
#include "Windows.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// Differs from the error codes the tables expect, so a call that stores ERROR_SUCCESS can be told
// from one that stores nothing.
const DWORD Untouched = 0xBEEF; // last error planted before a call that should leave it alone

// Cuts each unit to one char, so the result is right for ASCII only. It reads up to the terminator
// and needs a non-null, terminated string.
static std::string Narrow(const WCHAR* Ascii)
{
	std::string Out;
	for (; *Ascii; ++Ascii)
		Out += char(*Ascii);
	return Out;
}

// Resolves links and relative parts to the absolute path, the form in which module names are
// expected back. A path that cannot be resolved gives an empty string.
static std::string RealPath(const std::string& Path)
{
	char Resolved[PATH_MAX];
	return realpath(Path.c_str(), Resolved) ? Resolved : "";
}

// A missing file reads as an empty string, just like an empty one, so a test that cares about the
// difference has to check existence separately.
static std::string ReadAll(const std::string& Path)
{
	std::ifstream File(Path, std::ios::binary);
	std::stringstream Content;
	Content << File.rdbuf();
	return Content.str();
}

// Replaces earlier content. The temporary stream is flushed and closed at the end of the
// statement, so no descriptor of it is left open when a test goes on to open handles.
static void WriteAll(const std::string& Path, const std::string& Content)
{
	std::ofstream(Path, std::ios::binary) << Content;
}

// Formats through wvsprintfA and returns the text. The buffer holds 1024 bytes, the most that call
// stores with its terminator, as the cut-off test below checks. Comparing the returned length with
// strlen also means that output with an embedded zero fails here.
static std::string Format(const char* Format, ...)
{
	char Buffer[1024];
	va_list Arguments;
	va_start(Arguments, Format);
	const int Length = wvsprintfA(Buffer, Format, Arguments);
	va_end(Arguments);
	EXPECT_EQ(Length, int(strlen(Buffer)));
	return Buffer;
}

// Gives file tests short forms of the two handle calls they repeat most, on top of the scratch
// folder and its PathOf.
class WindowsFiles : public ScratchFolderTest
{
protected:
	// The caller owns the handle and must close it, as an open one keeps its share mode in force
	// against later opens. Paths must be ASCII, since Wide widens byte by byte.
	HANDLE Open(const std::string& Path, DWORD Access, DWORD ShareMode, DWORD Disposition) const
	{
		return CreateFileW(Wide(Path).c_str(), Access, ShareMode, nullptr, Disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
	}

	// Moves by zero from the current position, which reports it without changing it. With no high
	// half passed, it only serves positions that fit in 32 bits.
	DWORD Position(HANDLE File) const { return SetFilePointer(File, 0, nullptr, FILE_CURRENT); }
};

// Short names keep the rows of the share table readable; access and share flags are separate sets
// and go into separate columns.
const DWORD Read = GENERIC_READ;
const DWORD Write = GENERIC_WRITE;
const DWORD ShareRead = FILE_SHARE_READ;
const DWORD ShareWrite = FILE_SHARE_WRITE;

namespace
{
// One pair of opens on the same file. The second succeeds only if each handle's share mode covers
// the data access of the other, so the check runs in both directions.
struct ShareCase
{
	const char* Name;
	DWORD FirstAccess;
	DWORD FirstShare;
	DWORD SecondAccess;
	DWORD SecondShare;
	// When false, the second open must fail with ERROR_SHARING_VIOLATION; when true, it must leave
	// ERROR_SUCCESS.
	bool bSecondOpens;
};
} // namespace

// The second row shows the check in reverse: the writer shares reads, so its own mode would let
// the reader in, but the reader shares only reads while a writer is already there, so it is
// refused. In the last row both share modes are 0, yet the open succeeds because the first handle
// asked for no data access.
const ShareCase ShareCases[] = {
        {"a writer sharing reads lets a reader in", Write, ShareRead, Read, ShareRead | ShareWrite, true},
        {"a reader refusing writers cannot join a writer", Write, ShareRead, Read, ShareRead, false},
        {"a writer sharing only reads keeps writers out", Write, ShareRead, Write, ShareRead | ShareWrite, false},
        {"a writer refusing readers keeps readers out", Write, ShareWrite, Read, ShareRead | ShareWrite, false},
        {"writers sharing writes coexist", Write, ShareRead | ShareWrite, Write, ShareRead | ShareWrite, true},
        {"readers sharing reads coexist", Read, ShareRead, Read, ShareRead, true},
        {"a reader refusing writers keeps writers out", Read, ShareRead, Write, ShareRead | ShareWrite, false},
        {"an exclusive reader keeps readers out", Read, 0, Read, ShareRead | ShareWrite, false},
        {"a writer may refuse writers while only readers are open", Read, ShareRead | ShareWrite, Write, ShareRead,
                true},
        {"read-write handles sharing everything coexist", Read | Write, ShareRead | ShareWrite, Read | Write,
                ShareRead | ShareWrite, true},
        {"a handle without data access takes no part", 0, 0, Read | Write, 0, true},
};

// Opens the first handle in a child process and keeps it open while the second is tried here.
static bool OpensBesideOtherProcess(const std::u16string& Path, const ShareCase& Case, DWORD& OutError)
{
	// Ready carries one byte from the child once its open has been tried. Release never carries
	// data: closing its write end is the signal for the child to finish.
	int Ready[2];
	int Release[2];
	EXPECT_EQ(pipe(Ready), 0);
	EXPECT_EQ(pipe(Release), 0);
	const pid_t Child = fork();
	if (Child == 0)
	{
		// The child must drop its copy of the write end of Release, or its read below would never
		// reach end of file and the parent would wait for it forever.
		close(Ready[0]);
		close(Release[1]);
		const HANDLE First =
		        CreateFileW(Path.c_str(), Case.FirstAccess, Case.FirstShare, nullptr, OPEN_EXISTING, 0, nullptr);
		// The outcome travels as a byte, because an expectation failing in the child would not be
		// recorded in the parent.
		const char Opened = First != INVALID_HANDLE_VALUE ? '1' : '0';
		char Byte;
		if (write(Ready[1], &Opened, 1) == 1)
			(void)!read(Release[0], &Byte, 1); // returns at end of file, once the parent is done
		// Ends the child without running the exit handlers and stream flushes inherited from the
		// parent. The first handle is not closed explicitly; its descriptor goes with the process.
		_exit(0);
	}
	// With the parent's copy of this write end closed, a child that dies before reporting makes
	// the read below return 0 instead of blocking.
	close(Ready[1]);
	close(Release[0]);
	// Starts as '0', so that a read that delivers nothing also fails the check on the child's
	// open.
	char Opened = '0';
	EXPECT_EQ(read(Ready[0], &Opened, 1), 1);
	EXPECT_EQ(Opened, '1');

	const HANDLE Second =
	        CreateFileW(Path.c_str(), Case.SecondAccess, Case.SecondShare, nullptr, OPEN_EXISTING, 0, nullptr);
	// Taken before CloseHandle and the pipe calls, which could replace it. It is stored on success
	// too, where the tests expect ERROR_SUCCESS.
	OutError = GetLastError();
	const bool bOpened = Second != INVALID_HANDLE_VALUE;
	if (bOpened)
		CloseHandle(Second);
	// Lets the child's read return. This has to come before waitpid, or parent and child would
	// wait for each other.
	close(Release[1]);
	close(Ready[0]);
	int Status = 0;
	EXPECT_EQ(waitpid(Child, &Status, 0), Child);
	return bOpened;
}

TEST_F(WindowsFiles, ShareModesHoldWithinOneProcess)
{
	const std::string Path = PathOf("shared.txt");
	WriteAll(Path, "data");
	// Each row opens the same file afresh and closes both handles at its end; a handle left open
	// would carry its share mode into the next row.
	for (const ShareCase& Case : ShareCases)
	{
		SCOPED_TRACE(Case.Name);
		const HANDLE First = Open(Path, Case.FirstAccess, Case.FirstShare, OPEN_EXISTING);
		ASSERT_NE(First, INVALID_HANDLE_VALUE);
		const HANDLE Second = Open(Path, Case.SecondAccess, Case.SecondShare, OPEN_EXISTING);
		// Saved at once, since the CloseHandle below may change it.
		const DWORD Error = GetLastError();
		EXPECT_EQ(Second != INVALID_HANDLE_VALUE, Case.bSecondOpens);
		EXPECT_EQ(Error, Case.bSecondOpens ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_SHARING_VIOLATION));
		if (Second != INVALID_HANDLE_VALUE)
			CloseHandle(Second);
		EXPECT_TRUE(CloseHandle(First));
	}
}

// Runs the same table with the first handle held by a child process, so bookkeeping kept only in
// this process's memory would not pass.
TEST_F(WindowsFiles, ShareModesHoldAcrossProcesses)
{
	const std::string Path = PathOf("shared.txt");
	WriteAll(Path, "data");
	for (const ShareCase& Case : ShareCases)
	{
		SCOPED_TRACE(Case.Name);
		DWORD Error = ERROR_SUCCESS;
		EXPECT_EQ(OpensBesideOtherProcess(Wide(Path), Case, Error), Case.bSecondOpens);
		EXPECT_EQ(Error, Case.bSecondOpens ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_SHARING_VIOLATION));
	}
}

TEST_F(WindowsFiles, ClosingReleasesTheShareMode)
{
	const std::string Path = PathOf("exclusive.txt");
	// A share mode of 0 refuses any other handle with data access, even a reader that itself
	// shares reads and writes.
	const HANDLE First = Open(Path, Read | Write, 0, CREATE_NEW);
	ASSERT_NE(First, INVALID_HANDLE_VALUE);
	EXPECT_EQ(Open(Path, Read, ShareRead | ShareWrite, OPEN_EXISTING), INVALID_HANDLE_VALUE);
	EXPECT_TRUE(CloseHandle(First));
	// The same open that was refused a moment ago must now work, which shows that the refusal was
	// tied to the handle and not left behind in the file.
	const HANDLE Again = Open(Path, Read, ShareRead | ShareWrite, OPEN_EXISTING);
	EXPECT_NE(Again, INVALID_HANDLE_VALUE);
	CloseHandle(Again);
}

TEST_F(WindowsFiles, RacingExclusiveOpensHaveOneWinner)
{
	// Each round, threads released together open the file without sharing and keep what they got
	// until all have tried: two winners would mean both checked before either took its markers.
	const std::string Path = PathOf("contended.txt");
	WriteAll(Path, "data");
	const int ThreadCount = 8;
	for (int Round = 0; Round < 50; ++Round)
	{
		// These are fresh for each round, and the threads capture them by reference, so they must
		// outlive the joins below.
		std::atomic<bool> bGo(false);
		std::atomic<int> Tried(0);
		std::atomic<int> Winners(0);
		std::vector<std::thread> Openers;
		for (int Thread = 0; Thread < ThreadCount; ++Thread)
		{
			Openers.emplace_back(
			        [&]
			        {
				        // Holding the threads here until they have been created makes their opens
				        // overlap, rather than running one after another as each thread starts.
				        while (!bGo)
					        std::this_thread::yield();
				        const HANDLE File = Open(Path, Read | Write, 0, OPEN_EXISTING);
				        if (File != INVALID_HANDLE_VALUE)
					        ++Winners;
				        ++Tried;
				        // A winner keeps its handle until the last thread has tried. If it closed
				        // earlier, a late thread could open the file quite properly and be counted
				        // as a second winner.
				        while (Tried < ThreadCount)
					        std::this_thread::yield();
				        if (File != INVALID_HANDLE_VALUE)
					        CloseHandle(File);
			        });
		}
		bGo = true;
		for (std::thread& Opener : Openers)
			Opener.join();
		// No winner at all is a failure too, as when racing openers each back out because of the
		// other. The threads are joined before this, since a failed ASSERT returns at once and
		// destroying a joinable thread ends the program.
		ASSERT_EQ(Winners, 1) << "round " << Round;
	}
}

TEST_F(WindowsFiles, RefusedCreateAlwaysKeepsTheContent)
{
	const std::string Path = PathOf("kept.txt");
	WriteAll(Path, "keep");
	const HANDLE Reader = Open(Path, Read, ShareRead, OPEN_EXISTING);
	ASSERT_NE(Reader, INVALID_HANDLE_VALUE);
	// The reader shares only reads, so this writer is refused. The share check has to come before
	// the truncation: emptying the file as part of opening it would lose "keep" even though the
	// call fails.
	EXPECT_EQ(Open(Path, Write, ShareRead, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
	EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
	EXPECT_EQ(ReadAll(Path), "keep");
	CloseHandle(Reader);
}

TEST_F(WindowsFiles, DispositionsCreateOpenAndTruncate)
{
	struct DispositionCase
	{
		const char* Name;
		DWORD Disposition;
		bool bFileExists;
		bool bOpens;
		// Also checked when the open succeeds: CREATE_ALWAYS and OPEN_ALWAYS return a valid handle
		// together with ERROR_ALREADY_EXISTS if the file was there before.
		DWORD ExpectedError;
		const char* ExpectedContent; // nullptr: no file afterwards
	};
	const DispositionCase Cases[] = {
	        {"CREATE_NEW makes a file", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
	        {"CREATE_NEW refuses an existing file", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
	        {"CREATE_ALWAYS makes a file", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
	        {"CREATE_ALWAYS empties an existing file", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
	        {"OPEN_EXISTING needs the file", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
	        {"OPEN_EXISTING keeps the content", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
	        {"OPEN_ALWAYS makes a file", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
	        {"OPEN_ALWAYS keeps the content", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
	        {"TRUNCATE_EXISTING needs the file", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
	        {"TRUNCATE_EXISTING empties the file", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
	};
	const std::string Path = PathOf("disposition.txt");
	for (const DispositionCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Rows share one path, so whatever the previous row left is removed before this row sets
		// up its own starting state.
		std::filesystem::remove(Path);
		if (Case.bFileExists)
			WriteAll(Path, "old");
		// With another value planted, the rows that expect ERROR_SUCCESS pass only if the open
		// really stores it.
		SetLastError(Untouched);
		const HANDLE File = Open(Path, Read | Write, 0, Case.Disposition);
		EXPECT_EQ(File != INVALID_HANDLE_VALUE, Case.bOpens);
		EXPECT_EQ(GetLastError(), Case.ExpectedError);
		if (File != INVALID_HANDLE_VALUE)
			CloseHandle(File);
		// Existence is checked on its own because ReadAll gives an empty string for a missing file
		// as well as for an empty one.
		EXPECT_EQ(std::filesystem::exists(Path), Case.ExpectedContent != nullptr);
		EXPECT_EQ(ReadAll(Path), Case.ExpectedContent ? Case.ExpectedContent : "");
	}
}

TEST_F(WindowsFiles, OpenFailuresNameTheirCause)
{
	struct FailureCase
	{
		const char* Name;
		std::string Path;
		DWORD Disposition;
		DWORD ExpectedError;
	};
	// The two kinds of missing path need different codes although POSIX open reports ENOENT for
	// both: absent.txt lacks only the file, while absent/file.txt lacks its directory. The unknown
	// disposition is paired with an otherwise usable path, so that the error can only come from
	// the disposition.
	const FailureCase Cases[] = {
	        {"a directory is not a file", Folder, OPEN_EXISTING, ERROR_ACCESS_DENIED},
	        {"a missing file", PathOf("absent.txt"), OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
	        {"a missing directory on the way", PathOf("absent/file.txt"), OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
	        {"nothing is created in a missing directory", PathOf("absent/file.txt"), CREATE_ALWAYS,
	                ERROR_PATH_NOT_FOUND},
	        {"an empty path", "", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
	        {"an unknown disposition", PathOf("file.txt"), 9, ERROR_INVALID_PARAMETER},
	};
	for (const FailureCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		EXPECT_EQ(Open(Case.Path, Read, ShareRead, Case.Disposition), INVALID_HANDLE_VALUE);
		EXPECT_EQ(GetLastError(), Case.ExpectedError);
	}
}

// Each open runs in a child of its own with an alarm, so that one that waits ends
// as a failure instead of holding the test up: Windows answers these at once.
TEST_F(WindowsFiles, NamedPipesAreRefusedWithoutWaiting)
{
	const std::string Pipe = PathOf("pipe");
	// Nothing opens the other end of this pipe, so a plain blocking POSIX open for reading alone
	// or writing alone would wait here without end.
	ASSERT_EQ(mkfifo(Pipe.c_str(), 0600), 0);
	struct Case
	{
		const char* Name;
		DWORD Access;
		DWORD Disposition;
	};
	// CREATE_NEW fails because the name is already taken, hence ERROR_FILE_EXISTS; the other rows
	// reach the pipe itself and expect ERROR_ACCESS_DENIED.
	const Case Cases[] = {
	        {"read, as a file is registered", Read, OPEN_EXISTING},
	        {"read and write, as a script handle is opened", Read | Write, OPEN_ALWAYS},
	        {"write alone, as the allocation log is opened", Write, OPEN_ALWAYS},
	        {"created only when missing", Write, CREATE_NEW},
	};
	for (const Case& Case : Cases)
	{
		// The child reports by exit code: 0 needs both the invalid handle and the expected error.
		// An open that waits is ended by the alarm signal, which does not count as exiting with 0.
		EXPECT_EXIT(
		        {
			        alarm(10);
			        const HANDLE File = Open(Pipe, Case.Access, ShareRead, Case.Disposition);
			        const DWORD Error = GetLastError();
			        const DWORD Expected = Case.Disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED;
			        std::_Exit(File == INVALID_HANDLE_VALUE && Error == Expected ? 0 : 1);
		        },
		        testing::ExitedWithCode(0), "")
		        << Case.Name;
	}
}

TEST_F(WindowsFiles, AWholeFileLockOfAnotherProgramIsASharingViolationAtOnce)
{
	const std::string Path = PathOf("locked.txt");
	std::ofstream(Path) << "held";
	// As `flock -x` holds it: a lock on the whole file through a descriptor of its own.
	const int Holder = open(Path.c_str(), O_RDONLY);
	ASSERT_GE(Holder, 0);
	// flock accepts an exclusive lock on a read-only descriptor. The lock belongs to this open
	// file description, so another open of the same file conflicts with it even in a forked child.
	ASSERT_EQ(flock(Holder, LOCK_EX), 0);
	// Both kinds of access are tried with full sharing, so the share flags give no reason for a
	// refusal and only the foreign lock remains.
	for (DWORD Access : {Read, Write})
	{
		EXPECT_EXIT(
		        {
			        alarm(10);
			        const HANDLE File = Open(Path, Access, ShareRead | ShareWrite, OPEN_EXISTING);
			        std::_Exit(File == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 1);
		        },
		        testing::ExitedWithCode(0), "")
		        << Access;
	}
	// Released before the final open, which shows that the violation lasts no longer than the
	// lock.
	flock(Holder, LOCK_UN);
	close(Holder);
	const HANDLE File = Open(Path, Read, ShareRead, OPEN_EXISTING);
	EXPECT_NE(File, INVALID_HANDLE_VALUE) << "once the lock is gone the file opens";
	CloseHandle(File);
}

TEST_F(WindowsFiles, BackslashesSeparateDirectories)
{
	std::filesystem::create_directory(PathOf("Logs"));
	// On POSIX a backslash is an ordinary character in a file name. Left unconverted, this would
	// create one oddly named file beside the folder instead of Game.log inside Logs, and the check
	// below would not find it.
	const HANDLE File = Open(Folder + "\\Logs\\Game.log", Write, ShareRead, CREATE_NEW);
	ASSERT_NE(File, INVALID_HANDLE_VALUE);
	CloseHandle(File);
	EXPECT_TRUE(std::filesystem::exists(PathOf("Logs/Game.log")));
}

TEST_F(WindowsFiles, ReadWriteAndSizeFollowTheAccessGranted)
{
	const std::string Path = PathOf("data.bin");
	// Stays open until the end of the test, so the reader below has to share writes or it would be
	// refused.
	const HANDLE Writer = Open(Path, Write, ShareRead | ShareWrite, CREATE_NEW);
	ASSERT_NE(Writer, INVALID_HANDLE_VALUE);
	DWORD Count = 0;
	EXPECT_TRUE(WriteFile(Writer, "hello world", 11, &Count, nullptr));
	EXPECT_EQ(Count, 11u);
	char Buffer[32] = {};
	// The writer was opened without read access, so the read must fail even though the file now
	// has content.
	EXPECT_FALSE(ReadFile(Writer, Buffer, sizeof(Buffer), &Count, nullptr));
	EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));

	const HANDLE Reader = Open(Path, Read, ShareRead | ShareWrite, OPEN_EXISTING);
	ASSERT_NE(Reader, INVALID_HANDLE_VALUE);
	// Planted so that the 0 expected below shows the high half is really stored, not just left
	// alone.
	DWORD High = Untouched;
	EXPECT_EQ(GetFileSize(Reader, &High), 11u);
	EXPECT_EQ(High, 0u);
	EXPECT_TRUE(ReadFile(Reader, Buffer, sizeof(Buffer), &Count, nullptr));
	EXPECT_EQ(std::string(Buffer, Count), "hello world");
	EXPECT_TRUE(ReadFile(Reader, Buffer, sizeof(Buffer), &Count, nullptr)); // end of file is no error
	EXPECT_EQ(Count, 0u);
	// The reverse of the check above: a handle opened for reading must refuse to write.
	EXPECT_FALSE(WriteFile(Reader, "x", 1, &Count, nullptr));
	EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
	CloseHandle(Reader);
	CloseHandle(Writer);
}

// The file holds ten digits, so a digit's value is also its offset, and one handle serves all
// rows.
TEST_F(WindowsFiles, SetFilePointerMovesFromEachOrigin)
{
	struct SeekCase
	{
		const char* Name;
		LONG StartAt;
		LONG Distance;
		DWORD Method;
		DWORD ExpectedResult;
		DWORD ExpectedError; // Untouched on success
		DWORD ExpectedPosition;
	};
	// With ten bytes, -1 from the end gives 9, and 5 past the end gives 15, which is allowed. From
	// 4, a move of -5 would land at -1, so it fails and the position stays at 4.
	const SeekCase Cases[] = {
	        {"from the start", 0, 3, FILE_BEGIN, 3, Untouched, 3},
	        {"forward from the current position", 4, 2, FILE_CURRENT, 6, Untouched, 6},
	        {"back from the current position", 4, -3, FILE_CURRENT, 1, Untouched, 1},
	        {"back from the end", 0, -1, FILE_END, 9, Untouched, 9},
	        {"past the end", 0, 5, FILE_END, 15, Untouched, 15},
	        {"before the start stays put", 4, -5, FILE_CURRENT, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK, 4},
	        {"a negative start stays put", 4, -1, FILE_BEGIN, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK, 4},
	        {"an unknown method stays put", 4, 1, 7, INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER, 4},
	};
	const std::string Path = PathOf("digits.txt");
	WriteAll(Path, "0123456789");
	const HANDLE File = Open(Path, Read, ShareRead, OPEN_EXISTING);
	ASSERT_NE(File, INVALID_HANDLE_VALUE);
	for (const SeekCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Sets the row's starting point before the last error is planted, so that this call cannot
		// disturb what is checked afterwards.
		ASSERT_EQ(SetFilePointer(File, Case.StartAt, nullptr, FILE_BEGIN), DWORD(Case.StartAt));
		SetLastError(Untouched);
		EXPECT_EQ(SetFilePointer(File, Case.Distance, nullptr, Case.Method), Case.ExpectedResult);
		EXPECT_EQ(GetLastError(), Case.ExpectedError);
		// Read after the last error, because Position makes a SetFilePointer call of its own.
		EXPECT_EQ(Position(File), Case.ExpectedPosition);
	}
	char Digit = 0;
	DWORD Count = 0;
	// Three back from the end of ten bytes is offset 7, where the digit is 7; this shows that
	// reads follow the moved position.
	SetFilePointer(File, -3, nullptr, FILE_END);
	EXPECT_TRUE(ReadFile(File, &Digit, 1, &Count, nullptr));
	EXPECT_EQ(Digit, '7');
	CloseHandle(File);
}

TEST_F(WindowsFiles, SetFilePointerTakesSixtyFourBitDistances)
{
	const HANDLE File = Open(PathOf("sparse.bin"), Read | Write, 0, CREATE_NEW);
	ASSERT_NE(File, INVALID_HANDLE_VALUE);

	// 4 GiB + 2, then one byte there: the file is sparse.
	LONG High = 1;
	// High is both input and output: 1 with a low half of 2 means 4294967298, and the call returns
	// the new position split the same way.
	EXPECT_EQ(SetFilePointer(File, 2, &High, FILE_BEGIN), 2u);
	EXPECT_EQ(High, 1);
	DWORD Count = 0;
	EXPECT_TRUE(WriteFile(File, "x", 1, &Count, nullptr));
	DWORD SizeHigh = 0;
	// One byte written at 4 GiB + 2 makes the size 4 GiB + 3, so the low half is 3 and the high
	// half 1.
	EXPECT_EQ(GetFileSize(File, &SizeHigh), 3u);
	EXPECT_EQ(SizeHigh, 1u);

	// Without a high half the answer must fit in 32 bits, and the position stays.
	EXPECT_EQ(SetFilePointer(File, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
	EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

	// -3 as a 64-bit distance.
	High = -1;
	// The write left the position at 4 GiB + 3. A high half of -1 with a low half of -3 forms the
	// 64-bit value -3, which leads to exactly 4 GiB: low half 0, high half 1.
	EXPECT_EQ(SetFilePointer(File, -3, &High, FILE_CURRENT), 0u);
	EXPECT_EQ(High, 1);

	// 0xFFFFFFFF is a valid low half; last error tells it from a failure.
	High = 0;
	// The low half returned here equals INVALID_SET_FILE_POINTER, so the call has to store
	// ERROR_SUCCESS itself; leaving the planted value would look like a failure to a caller.
	SetLastError(Untouched);
	EXPECT_EQ(SetFilePointer(File, LONG(-1), &High, FILE_BEGIN), INVALID_SET_FILE_POINTER);
	EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
	EXPECT_EQ(High, 0);
	CloseHandle(File);
}

TEST_F(WindowsFiles, BogusHandlesAreRefusedWithoutClosingAnything)
{
	// A descriptor the stand-in did not open must survive a CloseHandle of its encoded value.
	const int Foreign = open("/dev/null", O_RDONLY | O_CLOEXEC);
	ASSERT_GE(Foreign, 0);
	const HANDLE Closed = Open(PathOf("closed.txt"), Write, 0, CREATE_NEW);
	ASSERT_NE(Closed, INVALID_HANDLE_VALUE);
	ASSERT_TRUE(CloseHandle(Closed));
	int Local = 0;
	// A descriptor is encoded as (descriptor + 1) * 4, so descriptor 5 would be 24. The third row
	// forms a well-shaped value for a descriptor that CreateFileW did not open, 13 breaks the
	// multiple of four, and the last row reuses a value that was valid until its close.
	const std::pair<const char*, HANDLE> Cases[] = {
	        {"null", nullptr},
	        {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE},
	        {"a descriptor opened elsewhere", HANDLE(intptr_t((Foreign + 1) * 4))},
	        {"not a multiple of four", HANDLE(intptr_t(13))},
	        {"a descriptor never opened", HANDLE(intptr_t(0x7FFFFFFC))},
	        {"a stack address", HANDLE(&Local)},
	        {"a handle already closed", Closed},
	};
	for (const auto& [Name, Handle] : Cases)
	{
		SCOPED_TRACE(Name);
		SetLastError(Untouched);
		EXPECT_FALSE(CloseHandle(Handle));
		EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
		char Byte;
		DWORD Count = 0;
		EXPECT_FALSE(ReadFile(Handle, &Byte, 1, &Count, nullptr));
		EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
		EXPECT_EQ(GetFileSize(Handle, nullptr), INVALID_FILE_SIZE);
	}
	// fcntl gives -1 for a closed descriptor, so this shows that the CloseHandle in the loop left
	// the foreign one open.
	EXPECT_NE(fcntl(Foreign, F_GETFD), -1);
	close(Foreign);
}

TEST_F(WindowsFiles, HandlesSurviveBeingCarriedAsInt32)
{
	// The handles are kept open together so that sixteen different values are tested, not one
	// descriptor number reused.
	std::vector<HANDLE> Handles;
	for (int Index = 0; Index < 16; ++Index)
	{
		const HANDLE File = Open(PathOf(("file" + std::to_string(Index)).c_str()), Write, 0, CREATE_NEW);
		ASSERT_NE(File, INVALID_HANDLE_VALUE);
		const intptr_t Value = intptr_t(File);
		// A value from 1 to INT32_MAX passes through int32_t unchanged and is not sign-extended
		// into a different, negative handle on the way back.
		EXPECT_GT(Value, 0);
		EXPECT_LE(Value, intptr_t(INT32_MAX));
		Handles.push_back(File);
	}
	for (HANDLE File : Handles)
	{
		const int32_t Carried = int32_t(intptr_t(File));
		const HANDLE Restored = HANDLE(intptr_t(Carried));
		DWORD Count = 0;
		// Writing through the restored value shows that it still names an open file, which
		// comparing numbers would not.
		EXPECT_TRUE(WriteFile(Restored, "x", 1, &Count, nullptr));
		EXPECT_TRUE(CloseHandle(Restored));
	}
}

TEST_F(WindowsFiles, HandleOnDescriptorZeroIsNotNull)
{
	// Standard input is set aside so that descriptor 0 is free; POSIX hands out the lowest free
	// number, so the open below gets it. If the encoding were the bare descriptor, that handle
	// would be null.
	const int SavedInput = dup(0);
	close(0);
	const HANDLE File = Open(PathOf("zero.txt"), Write, 0, CREATE_NEW);
	EXPECT_NE(File, nullptr);
	EXPECT_NE(File, INVALID_HANDLE_VALUE);
	EXPECT_TRUE(CloseHandle(File));
	// dup gives -1 if standard input was closed from the start, and then there is nothing to put
	// back.
	if (SavedInput >= 0)
	{
		dup2(SavedInput, 0);
		close(SavedInput);
	}
}

TEST_F(WindowsFiles, ThreadsAppendWholeLinesThroughOneHandle)
{
	const int ThreadCount = 8;
	const int LinesPerThread = 500;
	const std::string Path = PathOf("game.log");
	const HANDLE Log = Open(Path, Write, ShareRead, CREATE_ALWAYS);
	ASSERT_NE(Log, INVALID_HANDLE_VALUE);

	// Lines of different lengths, so an overlap or a torn line shows in the padding.
	auto MakeLine = [](int Thread, int Line)
	{
		return "thread " + std::to_string(Thread) + " line " + std::to_string(Line) + " " +
		       std::string(size_t((Thread * 37 + Line) % 61), char('a' + Thread)) + "\n";
	};
	std::vector<std::thread> Writers;
	for (int Thread = 0; Thread < ThreadCount; ++Thread)
	{
		Writers.emplace_back(
		        [&, Thread]
		        {
			        for (int Line = 0; Line < LinesPerThread; ++Line)
			        {
				        const std::string Text = MakeLine(Thread, Line);
				        DWORD Count = 0;
				        // The result is not checked here; a write that failed or was cut short
				        // shows up below as a missing or malformed line.
				        WriteFile(Log, Text.data(), DWORD(Text.size()), &Count, nullptr);
			        }
		        });
	}
	// The handle may be closed only after the last writer has finished with it.
	for (std::thread& Writer : Writers)
		Writer.join();
	CloseHandle(Log);

	std::istringstream Content(ReadAll(Path));
	std::set<std::pair<int, int>> Seen;
	std::string Line;
	while (std::getline(Content, Line))
	{
		int Thread = -1;
		int Number = -1;
		ASSERT_EQ(sscanf(Line.c_str(), "thread %d line %d", &Thread, &Number), 2) << Line;
		ASSERT_TRUE(Thread >= 0 && Thread < ThreadCount && Number >= 0 && Number < LinesPerThread) << Line;
		// Rebuilding the line from the parsed numbers catches damage in the padding, which sscanf
		// does not look at.
		EXPECT_EQ(Line + "\n", MakeLine(Thread, Number));
		// A set holds each pair once, so a failed insert means a line was written twice.
		EXPECT_TRUE(Seen.insert({Thread, Number}).second) << Line;
	}
	// 8 threads with 500 lines each make 4000 distinct pairs; fewer means that lines were
	// overwritten or lost.
	EXPECT_EQ(Seen.size(), size_t(ThreadCount * LinesPerThread));
}

TEST(WindowsModules, NullModuleIsTheExecutable)
{
	// readlink does not add a terminator, so the buffer starts zeroed and its last byte is kept
	// out of the size passed.
	char Expected[PATH_MAX] = {};
	ASSERT_GT(readlink("/proc/self/exe", Expected, sizeof(Expected) - 1), 0);
	WCHAR Buffer[PATH_MAX];
	const DWORD Length = GetModuleFileNameW(nullptr, Buffer, PATH_MAX);
	EXPECT_EQ(Length, strlen(Expected));
	EXPECT_EQ(Narrow(Buffer), Backslashed(Expected));

	// dlopen with a null name returns a handle for the main program, which must give the same
	// answer as a null module.
	void* Program = dlopen(nullptr, RTLD_NOW);
	ASSERT_NE(Program, nullptr);
	EXPECT_EQ(GetModuleFileNameW((HMODULE)Program, Buffer, PATH_MAX), Length);
	EXPECT_EQ(Narrow(Buffer), Backslashed(Expected));
	dlclose(Program);
}

TEST(WindowsModules, ShortBuffersTruncateWithATerminator)
{
	WCHAR Full[PATH_MAX];
	const DWORD Length = GetModuleFileNameW(nullptr, Full, PATH_MAX);
	ASSERT_GT(Length, 2u);
	const std::u16string Path(Full, Length);
	struct TruncationCase
	{
		const char* Name;
		DWORD Size;
		DWORD ExpectedResult;
		DWORD ExpectedError;
		std::u16string ExpectedText;
	};
	// If the path had 20 units, a size of 21 would store it whole and return 20, while a size of
	// 20 would store 19 units and the terminator and also return 20. The result is the same, so
	// only the last error tells a cut path from a full one.
	const TruncationCase Cases[] = {
	        {"room for the terminator", Length + 1, Length, Untouched, Path},
	        {"one unit short", Length, Length, ERROR_INSUFFICIENT_BUFFER, Path.substr(0, Length - 1)},
	        {"room for the terminator alone", 1, 1, ERROR_INSUFFICIENT_BUFFER, u""},
	};
	for (const TruncationCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		std::u16string Buffer(PATH_MAX, u'#');
		SetLastError(Untouched);
		EXPECT_EQ(GetModuleFileNameW(nullptr, Buffer.data(), Case.Size), Case.ExpectedResult);
		EXPECT_EQ(GetLastError(), Case.ExpectedError);
		EXPECT_EQ(std::u16string(Buffer.c_str()), Case.ExpectedText);
		// The first unit past the stated size must still hold the filler, so the terminator has to
		// go inside the size given.
		EXPECT_EQ(Buffer[Case.Size], u'#');
	}
	// With a size of 0 there is no room even for a terminator, so the buffer must stay as it was.
	WCHAR Untouchable = u'#';
	EXPECT_EQ(GetModuleFileNameW(nullptr, &Untouchable, 0), 0u);
	EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
	EXPECT_EQ(Untouchable, u'#');
}

TEST(WindowsModules, LoadedLibraryAnswersWithItsAbsolutePath)
{
	void* Library = dlopen(WINDOWS_LIBRARY_PATH, RTLD_NOW);
	ASSERT_NE(Library, nullptr) << dlerror();
	WCHAR Buffer[PATH_MAX];
	ASSERT_GT(GetModuleFileNameW((HMODULE)Library, Buffer, PATH_MAX), 0u);
	const std::string Path = Narrow(Buffer);
	// The build's path may contain links or relative parts, so it is resolved before the
	// comparison.
	EXPECT_EQ(Path, Backslashed(RealPath(WINDOWS_LIBRARY_PATH)));
	dlclose(Library);
}

TEST_F(WindowsFiles, LibraryLoadedByRelativePathAnswersWithItsAbsolutePath)
{
	// A copy under a new name is a library of its own to the loader, which would otherwise hand
	// back one already loaded under its earlier path.
	const std::string Copy = PathOf("libWindowsCopy.so");
	std::filesystem::copy_file(WINDOWS_LIBRARY_PATH, Copy);
	const std::filesystem::path WorkingDirectory = std::filesystem::current_path();
	std::filesystem::current_path(Folder);
	void* Library = dlopen("./libWindowsCopy.so", RTLD_NOW | RTLD_LOCAL);
	// Restored before the name is asked for, so a relative path resolved only at that point would
	// come out wrong. It also comes before the ASSERT, which could leave the test with the
	// directory still changed.
	std::filesystem::current_path(WorkingDirectory);
	ASSERT_NE(Library, nullptr) << dlerror();
	WCHAR Buffer[PATH_MAX];
	ASSERT_GT(GetModuleFileNameW((HMODULE)Library, Buffer, PATH_MAX), 0u);
	EXPECT_EQ(Narrow(Buffer), Backslashed(RealPath(Copy)));
	dlclose(Library);
}

TEST(WindowsModules, UnknownModuleIsRefused)
{
	int Local = 0;
	WCHAR Buffer[PATH_MAX];
	// A stack address belongs to no loaded module and must be refused as a handle.
	EXPECT_EQ(GetModuleFileNameW(HMODULE(&Local), Buffer, PATH_MAX), 0u);
	EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

TEST(WindowsEnvironment, VariablesFollowTheWindowsSizeRules)
{
	using namespace std::string_literals;
	struct VariableCase
	{
		const char* Name;
		const char* Value; // nullptr: not set
		DWORD Size;
		DWORD ExpectedResult;
		DWORD ExpectedError;
		std::u16string ExpectedStart; // the start of the buffer afterwards, '#' where nothing was stored
	};
	// For "value", a large enough buffer returns 5, the length without the terminator; a short one
	// returns 6, the size needed with it, and stores nothing. Absent and empty both return 0, and
	// only the last error separates them. In the UTF-8 row the emoji takes two units, so the count
	// is 3 + 1 + 1 + 2 = 7. The s suffix keeps the zeros inside the expected strings.
	const VariableCase Cases[] = {
	        {"absent", nullptr, 16, 0, ERROR_ENVVAR_NOT_FOUND, u"######"s},
	        {"empty", "", 16, 0, ERROR_SUCCESS, u"\0#"s},
	        {"fits", "value", 16, 5, Untouched, u"value\0"s},
	        {"fits with the terminator exactly", "value", 6, 5, Untouched, u"value\0"s},
	        {"one unit short", "value", 5, 6, Untouched, u"######"s},
	        {"no buffer", "value", 0, 6, Untouched, u"######"s},
	        {"UTF-8 becomes UTF-16", "Caf\xC3\xA9 \xF0\x9F\x98\x80", 16, 7, Untouched, u"Caf\u00E9 \U0001F600\0"s},
	};
	const char* Name = "HALVRIN_WINDOWS_TEST_VARIABLE";
	for (const VariableCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		if (Case.Value)
			setenv(Name, Case.Value, 1);
		else
			unsetenv(Name);
		std::u16string Buffer(16, u'#');
		SetLastError(Untouched);
		EXPECT_EQ(GetEnvironmentVariableW(Wide(Name).c_str(), Buffer.data(), Case.Size), Case.ExpectedResult);
		EXPECT_EQ(GetLastError(), Case.ExpectedError);
		EXPECT_EQ(Buffer.substr(0, Case.ExpectedStart.size()), Case.ExpectedStart);
	}
	unsetenv(Name);
}

TEST(WindowsEnvironment, LocalTimeUsesTheLocalZone)
{
	// Nepal is 5:45 ahead of UTC all year, which a wrong zone or a dropped offset cannot match.
	const char* SavedZone = getenv("TZ");
	// Copied because the pointer from getenv may no longer be valid once setenv changes the same
	// variable.
	const std::string Saved = SavedZone ? SavedZone : "";
	// POSIX counts the offset westward, so -5:45 means 5 hours 45 minutes ahead of UTC.
	setenv("TZ", "<+0545>-5:45", 1);
	// The fine clock, as GetLocalTime reads it: time() may trail it by a tick.
	const auto Seconds = []
	{
		timespec Clock;
		clock_gettime(CLOCK_REALTIME, &Clock);
		return Clock.tv_sec;
	};
	const time_t Before = Seconds();
	SYSTEMTIME Now;
	GetLocalTime(&Now);
	const time_t After = Seconds();
	if (SavedZone)
		setenv("TZ", Saved.c_str(), 1);
	else
		unsetenv("TZ");
	// Makes the C library take up the restored zone, so that later tests do not run on this one.
	tzset();

	bool bMatches = false;
	// The clock may pass into a new second during the call, so a match with any second from Before
	// to After will do.
	for (time_t Moment = Before; Moment <= After; ++Moment)
	{
		// Adding the 20700 seconds of the offset and converting as UTC gives the expected local
		// fields without relying on the zone setting under test.
		const time_t Shifted = Moment + 5 * 3600 + 45 * 60;
		tm Expected;
		gmtime_r(&Shifted, &Expected);
		// tm counts years from 1900 and months from 0, while SYSTEMTIME holds the full year and
		// months from 1.
		bMatches = bMatches || (Now.wYear == Expected.tm_year + 1900 && Now.wMonth == Expected.tm_mon + 1 &&
		                               Now.wDay == Expected.tm_mday && Now.wDayOfWeek == Expected.tm_wday &&
		                               Now.wHour == Expected.tm_hour && Now.wMinute == Expected.tm_min &&
		                               Now.wSecond == Expected.tm_sec);
	}
	EXPECT_TRUE(bMatches);
	EXPECT_LT(Now.wMilliseconds, 1000);
	EXPECT_EQ(GetCurrentProcessId(), DWORD(getpid()));
}

TEST(WindowsErrors, LastErrorBelongsToEachThread)
{
	// Set before the other thread runs, so a last error shared between threads would come back
	// below as ERROR_ACCESS_DENIED.
	SetLastError(ERROR_FILE_NOT_FOUND);
	DWORD SeenInThread = Untouched;
	std::thread Other(
	        [&]
	        {
		        SetLastError(ERROR_ACCESS_DENIED);
		        SeenInThread = GetLastError();
	        });
	Other.join();
	EXPECT_EQ(SeenInThread, DWORD(ERROR_ACCESS_DENIED));
	EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(WindowsStrings, AnsiIsWindows1252)
{
	// ASCII, Latin-1, the typographic block at 0x80-0x9F and two of its undefined bytes.
	const char Source[] = "A\xE9\x80\x8A\x92\x99\x9F\x81\x9D\xA0\xFF";
	// Byte 0x80 becomes the euro sign U+20AC, while the undefined 0x81 and 0x9D keep their own
	// number. The closing 0 is there because a source length of -1 converts the terminator too.
	const std::u16string Expected = {
	        u'A', 0x00E9, 0x20AC, 0x0160, 0x2019, 0x2122, 0x0178, 0x0081, 0x009D, 0x00A0, 0x00FF, 0};
	std::u16string Dest(Expected.size(), u'#');
	EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, Source, -1, Dest.data(), int(Dest.size())), int(Expected.size()));
	EXPECT_EQ(Dest, Expected);
}

TEST(WindowsStrings, MultiByteToWideCharSizes)
{
	struct SizeCase
	{
		const char* Name;
		UINT CodePage;
		const char* Source;
		int SourceBytes;
		int DestChars;
		int ExpectedResult;
		DWORD ExpectedError;
	};
	// A destination size of 0 only asks for the size needed: "abc" gives 4 with -1 and 3 with a
	// length of 3. A destination that is too small gives 0, not the size needed.
	const SizeCase Cases[] = {
	        {"-1 counts the terminator", CP_ACP, "abc", -1, 0, 4, Untouched},
	        {"a length leaves the terminator out", CP_ACP, "abc", 3, 0, 3, Untouched},
	        {"a length carries embedded zeros", CP_ACP, "a\0b", 3, 8, 3, Untouched},
	        {"an exact destination", CP_ACP, "abc", -1, 4, 4, Untouched},
	        {"a destination one short", CP_ACP, "abc", -1, 3, 0, ERROR_INSUFFICIENT_BUFFER},
	        {"1252 by number", 1252, "abc", 3, 8, 3, Untouched},
	        {"other code pages", 437, "abc", 3, 8, 0, ERROR_INVALID_PARAMETER},
	        {"an empty source", CP_ACP, "", 0, 8, 0, ERROR_INVALID_PARAMETER},
	        {"a null source", CP_ACP, nullptr, -1, 8, 0, ERROR_INVALID_PARAMETER},
	};
	for (const SizeCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		WCHAR Dest[8];
		SetLastError(Untouched);
		// Size queries pass a null destination, so a store during a query would fault instead of
		// going unnoticed.
		EXPECT_EQ(MultiByteToWideChar(Case.CodePage, 0, Case.Source, Case.SourceBytes, Case.DestChars ? Dest : nullptr,
		                  Case.DestChars),
		        Case.ExpectedResult);
		EXPECT_EQ(GetLastError(), Case.ExpectedError);
	}
}

TEST(WindowsStrings, CaseInsensitiveComparisonFoldsUnicode)
{
	struct CompareCase
	{
		const char* Name;
		LPCWSTR First;
		LPCWSTR Second;
		int Expected;
	};
	// The result must be exactly -1, 0 or 1, not just have the right sign. Sharp s folds to two
	// letters, so strings of different length can be equal. "apple" sorts before "BANANA" only
	// after folding, since a raw 'a' (0x61) is greater than 'B' (0x42).
	const CompareCase Cases[] = {
	        {"ASCII", u"Halvrin", u"hALVRIN", 0},
	        {"accented Latin", u"\u00C9T\u00C9", u"\u00E9t\u00E9", 0},
	        {"Greek sigma", u"\u03A3\u039F\u03A6\u0399\u0391", u"\u03C3\u03BF\u03C6\u03B9\u03B1", 0},
	        {"final sigma", u"\u03C2", u"\u03A3", 0},
	        {"sharp s folds to ss", u"Stra\u00DFe", u"STRASSE", 0},
	        {"order ignores case", u"apple", u"BANANA", -1},
	        {"a prefix sorts first", u"abc", u"ABCD", -1},
	        {"greater", u"b", u"A", 1},
	        {"null before empty", nullptr, u"", -1},
	        {"empty after null", u"", nullptr, 1},
	        {"two nulls", nullptr, nullptr, 0},
	};
	for (const CompareCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		EXPECT_EQ(lstrcmpiW(Case.First, Case.Second), Case.Expected);
	}
}

TEST(WindowsStrings, CaseSensitiveComparisonUsesCodePointOrder)
{
	struct CompareCase
	{
		const char* Name;
		LPCWSTR First;
		LPCWSTR Second;
		int Expected;
	};
	// U+10000 is stored as the units D800 DC00, and D800 is less than FF61. Comparing unit by unit
	// would therefore give -1, where code point order gives 1.
	const CompareCase Cases[] = {
	        {"equal", u"Halvrin", u"Halvrin", 0},
	        {"case counts", u"a", u"A", 1},
	        {"a prefix sorts first", u"abc", u"abcd", -1},
	        {"supplementary characters sort after the whole BMP", u"\U00010000", u"\uFF61", 1},
	        {"null before empty", nullptr, u"", -1},
	        {"two nulls", nullptr, nullptr, 0},
	};
	for (const CompareCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		EXPECT_EQ(lstrcmpW(Case.First, Case.Second), Case.Expected);
	}
}

TEST(WindowsStrings, Lengths)
{
	// A null string has length 0 and must not be read.
	EXPECT_EQ(lstrlenA(nullptr), 0);
	EXPECT_EQ(lstrlenA("abc"), 3);
	EXPECT_EQ(lstrlenW(nullptr), 0);
	EXPECT_EQ(lstrlenW(u"\u00E9\U0001F600"), 3); // code units, not characters
}

TEST(WindowsStrings, CharLowerBuffWLowersEachUnitAlone)
{
	// The dotted capital I lowers to a plain i under the simple mapping; a surrogate pair stays
	// as it is even where the character it makes has a lower case; the last unit is past Length.
	std::u16string Text = {0x00C0, u'B', 0x03A3, 0x0130, 0xD801, 0xD801, 0xDC00, u'Z'};
	// D801 DC00 is U+10400, which has a lower case, but it stays because each unit is mapped on
	// its own. The Z is the eighth unit, and the length passed is 7.
	const std::u16string Expected = {0x00E0, u'b', 0x03C3, u'i', 0xD801, 0xD801, 0xDC00, u'Z'};
	EXPECT_EQ(CharLowerBuffW(Text.data(), 7), 7u);
	EXPECT_EQ(Text, Expected);

	std::u16string Terminated = u"\u00C9COLE";
	// Lowers the string in place and returns the pointer it was given.
	EXPECT_EQ(CharLowerW(Terminated.data()), Terminated.data());
	EXPECT_EQ(Terminated, u"\u00E9cole");
	// A pointer value that fits in 16 bits is taken as a single character, not an address, and the
	// lowered character comes back in the same form.
	EXPECT_EQ(CharLowerW(LPWSTR(uintptr_t(0x00C9))), LPWSTR(uintptr_t(0x00E9)));
}

TEST(WindowsStrings, CharLowerMapsEveryUnitAsIcuDoes)
{
	// ICU's simple lower case of each unit alone, but for surrogates and the units whose lower
	// case lies beyond 16 bits, which stay as they are.
	std::u16string Units(0x10000, u'\0');
	std::u16string Expected(Units.size(), u'\0');
	for (size_t Unit = 0; Unit < Units.size(); Unit++)
	{
		Units[Unit] = char16_t(Unit);
		const UChar32 Lower = u_tolower(UChar32(Unit));
		// A surrogate is only half a character, and a lower case above 0xFFFF does not fit in one
		// unit, so both are expected unchanged.
		Expected[Unit] = U16_IS_SURROGATE(Unit) || Lower > 0xFFFF ? char16_t(Unit) : char16_t(Lower);
	}
	std::u16string OneByOne(Units.size(), u'\0');
	// Passes each unit as a pointer value, the single-character form of the call; unit 0 becomes a
	// null pointer and must come back as 0.
	for (size_t Unit = 0; Unit < Units.size(); Unit++)
		OneByOne[Unit] = char16_t(uintptr_t(CharLowerW(LPWSTR(Unit))));
	EXPECT_EQ(CharLowerBuffW(Units.data(), DWORD(Units.size())), DWORD(Units.size()));
	// The index of the first difference, or the full size if there is none. One number names the
	// culprit without 65536 separate checks.
	const size_t Differs = size_t(std::mismatch(Units.begin(), Units.end(), Expected.begin()).first - Units.begin());
	EXPECT_EQ(Differs, Units.size()) << "the first unit that CharLowerBuffW maps otherwise";
	const size_t DiffersAlone =
	        size_t(std::mismatch(OneByOne.begin(), OneByOne.end(), Expected.begin()).first - OneByOne.begin());
	EXPECT_EQ(DiffersAlone, OneByOne.size()) << "the first unit that CharLowerW maps otherwise";
}

TEST(WindowsFormat, EachConversion)
{
	// %p fills the full pointer width, so with 8-byte pointers the four digits 1A2B follow twelve
	// zeros.
	const std::string PointerPadding(2 * sizeof(void*) - 4, '0');
	// %hd keeps the low 16 bits, so 70000 prints as 70000 - 65536 = 4464. Wide text goes out as
	// Windows-1252: the euro sign is byte 0x80, and a character without a match becomes '?', one
	// for a whole surrogate pair. %#x adds no prefix to zero, and in %05d the minus sign counts
	// toward the width, giving -0042.
	const std::pair<std::string, std::string> Cases[] = {
	        {Format("%d", -42), "-42"},
	        {Format("%i", INT32_MAX), "2147483647"},
	        {Format("%d", INT32_MIN), "-2147483648"},
	        {Format("%u", -1), "4294967295"},
	        {Format("%x", 0xBEEFu), "beef"},
	        {Format("%X", 0xBEEFu), "BEEF"},
	        {Format("%#x|%#X|%#x", 255, 255, 0), "0xff|0XFF|0"},
	        {Format("%c", 'Z'), "Z"},
	        {Format("%C|%lc|%hC", int(u'\u00E9'), int(u'\u20AC'), 'q'), "\xE9|\x80|q"},
	        {Format("%s", "text"), "text"},
	        {Format("%s|%S", static_cast<const char*>(nullptr), static_cast<LPCWSTR>(nullptr)), "(null)|(null)"},
	        {Format("%S", u"Caf\u00E9 \u20AC\u4E2D"), "Caf\xE9 \x80?"},
	        {Format("%S", u"a\U0001F600b"), "a?b"},
	        {Format("%ls|%hS", u"wide", "narrow"), "wide|narrow"},
	        {Format("%p", reinterpret_cast<void*>(uintptr_t(0x1A2B))), PointerPadding + "1A2B"},
	        {Format("%p", reinterpret_cast<void*>(UINTPTR_MAX)), std::string(2 * sizeof(void*), 'F')},
	        {Format("%p", reinterpret_cast<void*>(uintptr_t(0x89ABCDEFu) << (8 * sizeof(void*) - 32))),
	                "89ABCDEF" + std::string(2 * sizeof(void*) - 8, '0')},
	        {Format("%x|%X|%x", 0xFFFFFFFFu, 0x80000000u, 0u), "ffffffff|80000000|0"},
	        {Format("[%#10x]|[%#010X]", 255, 255), "[      0xff]|[0X000000FF]"},
	        {Format("[%-6d]|[%6d]", -42, -42), "[-42   ]|[   -42]"},
	        {Format("100%%"), "100%"},
	        {Format("[%5d]", 42), "[   42]"},
	        {Format("[%-5d]", 42), "[42   ]"},
	        {Format("[%05d]", -42), "[-0042]"},
	        {Format("[%.3d]", 7), "[007]"},
	        {Format("[%.2s]", "abcdef"), "[ab]"},
	        {Format("[%8.3s]", "abcdef"), "[     abc]"},
	        {Format("[%-4s]", "ab"), "[ab  ]"},
	        {Format("[%.2S]", u"\u00E9\U0001F600z"), "[\xE9?]"},
	        {Format("%ld|%lu|%lx", LONG(-123456), DWORD(4000000000u), DWORD(0xCAFEu)), "-123456|4000000000|cafe"},
	        {Format("%hd|%hu", 70000, 65537), "4464|1"},
	        {Format("%s=%d (%x)", "id", 10, 10), "id=10 (a)"},
	};
	for (const auto& [Actual, Expected] : Cases)
		EXPECT_EQ(Actual, Expected);
}

TEST(WindowsFormat, OutputStopsAt1024BytesWithTheTerminator)
{
	struct CutCase
	{
		const char* Name;
		const char* Format;
		size_t ArgumentLength;
		int ExpectedLength;
		char ExpectedFill;
	};
	// The limit of 1024 bytes includes the terminator, so 1023 characters pass whole and 1024 are
	// cut to 1023. A width of 3000 puts 2999 spaces before the single 'a', so the cut leaves
	// spaces only.
	const CutCase Cases[] = {
	        {"a string one short of the limit", "%s", 1022, 1022, 'a'},
	        {"a string at the limit", "%s", 1023, 1023, 'a'},
	        {"a string one past the limit", "%s", 1024, 1023, 'a'},
	        {"a long string", "%s", 5000, 1023, 'a'},
	        {"a wide padding", "%3000s", 1, 1023, ' '},
	};
	for (const CutCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const std::string Argument(Case.ArgumentLength, 'a');
		char Buffer[2048];
		memset(Buffer, '#', sizeof(Buffer));
		EXPECT_EQ(wsprintfA(Buffer, Case.Format, Argument.c_str()), Case.ExpectedLength);
		EXPECT_EQ(std::string(Buffer), std::string(size_t(Case.ExpectedLength), Case.ExpectedFill));
		// The byte after the terminator must still hold the filler, so nothing may be stored past
		// the cut, not even for a moment.
		EXPECT_EQ(Buffer[Case.ExpectedLength + 1], '#');
	}

	// Literal text and numbers are cut the same way.
	const std::string Literal(1500, 'b');
	char Buffer[2048];
	EXPECT_EQ(wsprintfA(Buffer, Literal.c_str()), 1023);
	EXPECT_EQ(std::string(Buffer), std::string(1023, 'b'));
	// 1020 spaces leave room for three characters, so the number is cut in the middle and 123456
	// ends as 123.
	EXPECT_EQ(wsprintfA(Buffer, "%1020s%d", "", 123456), 1023);
	EXPECT_EQ(std::string(Buffer), std::string(1020, ' ') + "123");
	// Two places are left after 1021 spaces, just enough for the 0x prefix and none of the digits.
	EXPECT_EQ(wsprintfA(Buffer, "%1021s%#x", "", 0xABC), 1023);
	EXPECT_EQ(std::string(Buffer), std::string(1021, ' ') + "0x");
	EXPECT_EQ(wsprintfA(Buffer, "%1022s%p", "", reinterpret_cast<void*>(UINTPTR_MAX)), 1023);
	EXPECT_EQ(std::string(Buffer), std::string(1022, ' ') + "F");
}
