// Whole-file read and write.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "MallocFront.h"
#include "ScratchFolder.h"
#include "Windows.h"
#include "WholeFile.h"

class WholeFileTest : public ScratchFolderTest
{
protected:
	// Returns a temporary. The pointer from *Wide(...) lives until the end of the full expression,
	// long enough for the call it is passed to but not for storing.
	static FString Wide(const std::string& Path) { return appFromUtf8(Path.c_str()); }
	static void Write(const std::string& Path, const std::string& Text)
	{
		// The temporary stream is flushed and closed at the end of the statement, so the file is
		// complete when Write returns.
		std::ofstream(Path, std::ios::binary) << Text;
	}
	// A file that cannot be opened reads as an empty string.
	static std::string Read(const std::string& Path)
	{
		std::ifstream In(Path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(In), {});
	}
};

TEST_F(WholeFileTest, ReadsTheWholeFile)
{
	// The explicit length carries the zero byte and the 'c' after it; a plain C string would end
	// at "ab".
	Write(PathOf("data"), std::string("ab\0c", 4));
	// The old bytes show that the read replaces the buffer's contents and does not append to them.
	ByteBuffer Buffer{9, 9};
	EXPECT_EQ(ReadWholeFile(*Wide(PathOf("data")), Buffer), 0);
	EXPECT_EQ(Buffer, (ByteBuffer{'a', 'b', 0, 'c'}));
}

TEST_F(WholeFileTest, EmptyFileGivesAnEmptyBuffer)
{
	Write(PathOf("empty"), "");
	ByteBuffer Buffer{1};
	EXPECT_EQ(ReadWholeFile(*Wide(PathOf("empty")), Buffer), 0);
	EXPECT_TRUE(Buffer.empty());
}

// The result tells the two failures apart: -1 means the file could not be opened and the buffer is
// untouched, while -2, in the tests below, comes with an emptied buffer.
TEST_F(WholeFileTest, MissingFileLeavesTheBufferAsItWas)
{
	ByteBuffer Buffer{1, 2, 3};
	EXPECT_EQ(ReadWholeFile(*Wide(PathOf("missing")), Buffer), -1);
	EXPECT_EQ(Buffer, (ByteBuffer{1, 2, 3}));
}

TEST_F(WholeFileTest, FileTooLargeForItsCallersIsRefusedBeforeItIsRead)
{
	// Sparse files: refusing them reads nothing and asks for no memory. From 2 GiB a
	// size no longer fits the callers' INT counts; from 4 GiB not the size query either.
	for (long long Size : {0x80000000LL, 0xC0000000LL, 0x100000001LL})
	{
		std::string Path = PathOf("huge");
		Write(Path, "");
		ASSERT_EQ(truncate(Path.c_str(), Size), 0);
		ByteBuffer Buffer{1};
		EXPECT_EQ(ReadWholeFile(*Wide(Path), Buffer), -2) << Size;
		EXPECT_TRUE(Buffer.empty()) << Size;
	}
}

TEST_F(WholeFileTest, MemoryThatCannotHoldTheFileFailsTheRead)
{
	std::string Path = PathOf("data");
	Write(Path, std::string(64 << 10, 'x'));
	ByteBuffer Buffer{1};
	INT Result = 0;
	{
		// Refuses requests above 1024 bytes, so the 65536 bytes for the file fail while small ones
		// still succeed. Result is declared outside the block so that the checks run after the
		// refusing allocator is gone.
		RefusingMalloc Refusing([](DWORD Count, const TCHAR*) { return Count > 1 << 10; });
		Result = ReadWholeFile(*Wide(Path), Buffer);
	}
	EXPECT_EQ(Result, -2);
	EXPECT_TRUE(Buffer.empty());
}

TEST_F(WholeFileTest, FileThatAnotherProcessWritesCannotBeRead)
{
	std::string Path = PathOf("held");
	Write(Path, "held");
	// Two pipes keep the processes in step. The child reports over Ready once its open attempt is
	// done, then blocks on Done and so holds the file while the parent tries to read it.
	int Ready[2], Done[2];
	ASSERT_EQ(pipe(Ready), 0);
	ASSERT_EQ(pipe(Done), 0);
	pid_t Child = fork();
	if (Child == 0)
	{
		HANDLE File = CreateFileW(
		        *Wide(Path), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
		char Byte = File != INVALID_HANDLE_VALUE ? 1 : 0;
		(void)!write(Ready[1], &Byte, 1);
		(void)!read(Done[0], &Byte, 1);
		// Ends the child at once, without running the test framework's remaining code in the
		// forked copy. Its open file is released as the process ends.
		_exit(0);
	}
	char Byte = 0;
	ASSERT_EQ(read(Ready[0], &Byte, 1), 1);
	ASSERT_EQ(Byte, 1) << "the writer could not open the file";
	ByteBuffer Buffer;
	EXPECT_EQ(ReadWholeFile(*Wide(Path), Buffer), -1);
	(void)!write(Done[1], &Byte, 1);
	// Waiting for the child to end makes sure its hold on the file is gone before the second read,
	// which has to succeed.
	waitpid(Child, nullptr, 0);
	EXPECT_EQ(ReadWholeFile(*Wide(Path), Buffer), 0);
}

TEST_F(WholeFileTest, WriteCreatesReplacesOrRefuses)
{
	struct Case
	{
		const char* Name;
		bool bExists;
		bool bOverwrite;
		std::string Data;
		INT Expected;
		std::string Contents;
	};
	const Case Cases[] = {
	        {"new file", false, false, "new", 0, "new"},
	        {"existing file kept without overwrite", true, false, "new", -1, "old contents"},
	        {"existing file replaced", true, true, "new", 0, "new"},
	        {"existing file emptied by zero bytes", true, true, "", 0, ""},
	};
	INT Number = 0;
	for (const Case& Case : Cases)
	{
		// A fresh name per case, so that a file left by an earlier case cannot count as existing
		// in a later one.
		std::string Path = PathOf(("out" + std::to_string(Number++)).c_str());
		if (Case.bExists)
			Write(Path, "old contents");
		EXPECT_EQ(WriteWholeFile(*Wide(Path), (const BYTE*)Case.Data.data(), DWORD(Case.Data.size()), Case.bOverwrite),
		        Case.Expected)
		        << Case.Name;
		EXPECT_EQ(Read(Path), Case.Contents) << Case.Name;
	}
}

TEST_F(WholeFileTest, WriteIntoAMissingFolderFailsToCreate)
{
	BYTE Data[1] = {1};
	// Allowing overwrite makes no difference here: missing parent folders are not created, and the
	// result is the same -1 as for a file that may not be replaced.
	EXPECT_EQ(WriteWholeFile(*Wide(PathOf("no/such/folder")), Data, 1, true), -1);
}
