// The file-manager natives seen from script: the folder query, the file-manager
// operations and the script file handles with their limits on offsets and sizes.
#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "MallocFront.h"
#include "ScratchFolder.h"
#include "ScriptBuilder.h"
#include "ScriptNatives.h"
#include "UFileManager.h"
#include "UTimes.h"
#include "Windows.h"

namespace fs = std::filesystem;

namespace
{
// Exercises the file-manager natives by running each as a script call, mostly against real files
// in a scratch folder of the test's own. The fixture's static helpers hide the script: they
// declare locals, write the call, run it and hand the result back as plain C++ values. Handles
// returned by Open stay usable across separate runs, so a test opens, seeks, transfers and closes
// in turn. One test swaps the engine's global file manager for a recorder to see the exact
// arguments, and others use Windows calls and child processes to check sharing and path limits.
UFunction* FileNative(const TCHAR* Name)
{
	return FindOrDeclareNative(UFileManager::StaticClass(), Name);
}

FString EngineText(const std::string& Text)
{
	return appFromUtf8(Text.c_str());
}

// Adds no terminating zero, so the array's length is exactly the text's length and sizes in the
// tests can be counted from the literals.
TArray<BYTE> BytesOf(const std::string& Text)
{
	TArray<BYTE> Bytes;
	for (char Character : Text)
		Bytes.AddItem(BYTE(Character));
	return Bytes;
}

// Built from the iterator pair, so zero bytes inside the array survive and the length takes part
// in comparisons.
std::string TextOf(const TArray<BYTE>& Bytes)
{
	return std::string(Bytes.begin(), Bytes.end());
}

// A file that cannot be opened reads as an empty string, just like an empty file, so this alone
// does not prove that a file exists.
std::string ReadText(const std::string& Path)
{
	std::ifstream In(Path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(In), {});
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller opens it again.
void WriteText(const std::string& Path, const std::string& Text)
{
	std::ofstream(Path, std::ios::binary | std::ios::trunc) << Text;
}

// Records every call it gets and answers with the outcomes the test sets.
class RecordingFileManager : public FFileManager
{
public:
	// One entry per call in the order received: operation, paths, then flags, separated by spaces,
	// as in "Delete gone 1 0".
	std::vector<std::string> Calls;
	UBOOL BoolOutcome = 1;
	// Kept apart from BoolOutcome because Copy reports a code whose success value is 0, while the
	// other operations return nonzero for success.
	DWORD CopyOutcome = COPY_Ok;
	INT SizeOutcome = 0;

	UBOOL MakeDirectory(const TCHAR* Path, UBOOL bTree) override
	{
		Note("MakeDirectory", {Path}, {bTree});
		return BoolOutcome;
	}
	UBOOL DeleteDirectory(const TCHAR* Path, UBOOL bRequireExists, UBOOL bTree) override
	{
		Note("DeleteDirectory", {Path}, {bRequireExists, bTree});
		return BoolOutcome;
	}
	DWORD Copy(const TCHAR* Dest, const TCHAR* Source, UBOOL bReplace, UBOOL bEvenIfReadOnly, UBOOL bAttributes,
	        UBOOL bMakeTree, UBOOL bFlush) override
	{
		Note("Copy", {Dest, Source}, {bReplace, bEvenIfReadOnly, bAttributes, bMakeTree, bFlush});
		return CopyOutcome;
	}
	UBOOL Move(
	        const TCHAR* Dest, const TCHAR* Source, UBOOL bReplace, UBOOL bEvenIfReadOnly, UBOOL bAttributes) override
	{
		Note("Move", {Dest, Source}, {bReplace, bEvenIfReadOnly, bAttributes});
		return BoolOutcome;
	}
	UBOOL Delete(const TCHAR* Path, UBOOL bRequireExists, UBOOL bEvenIfReadOnly) override
	{
		Note("Delete", {Path}, {bRequireExists, bEvenIfReadOnly});
		return BoolOutcome;
	}
	TArray<FString> FindFiles(const TCHAR* Pattern, UBOOL bFiles, UBOOL bDirectories) override
	{
		// The two names are fixed and follow neither the pattern nor the flags, so the test can
		// tell that the native hands on the manager's list unchanged.
		Note("FindFiles", {Pattern}, {bFiles, bDirectories});
		TArray<FString> Names;
		Names.AddItem(FString(TEXT("one")));
		Names.AddItem(FString(TEXT("two")));
		return Names;
	}
	INT FileSize(const TCHAR* Path) override
	{
		Note("FileSize", {Path}, {});
		return SizeOutcome;
	}

private:
	// Takes paths and flags in the order of the overridden method's own parameters. A swapped pair
	// in a native therefore shows up as a different string.
	void Note(const char* Operation, std::initializer_list<const TCHAR*> Paths, std::initializer_list<UBOOL> Flags)
	{
		std::string Call = Operation;
		for (const TCHAR* Path : Paths)
			Call += " " + appToUtf8(Path);
		for (UBOOL Flag : Flags)
			Call += " " + std::to_string(Flag);
		Calls.push_back(Call);
	}
};

// Puts a file manager in place of the engine's for one test.
class FileManagerSwap
{
public:
	explicit FileManagerSwap(FFileManager* Replacement) : Saved(GFileManager) { GFileManager = Replacement; }
	// Restoring in the destructor also covers a test that leaves early through a failed ASSERT, so
	// later tests get the engine's manager back.
	~FileManagerSwap() { GFileManager = Saved; }

private:
	// The manager that was in place before, borrowed and put back. The replacement is borrowed too
	// and has to outlive the swap.
	FFileManager* Saved;
};
} // namespace

// The fixture's name is also spelled out in the gtest filter that one test passes to a child
// process, so renaming it means changing that string too.
class FileManagerTest : public ScratchFolderTest
{
protected:
	// The scripts run on the class's default object, so no instance has to be made and consecutive
	// helper calls share one target.
	static UObject* Target() { return UFileManager::StaticClass()->GetDefaultObject(); }

	// Runs Result = the call that MakeCall writes, and returns Result.
	template <class T>
	static T Call(EPropertyKind Kind, const std::function<ScriptCode(ScriptBuilder&)>& MakeCall)
	{
		// Kind declares the script local and T reads it back, so the two must describe the same
		// type: CPT_Int with INT, CPT_Bool with UBOOL, CPT_String with FString.
		ScriptBuilder Script(UFileManager::StaticClass());
		UProperty* Result = Script.Local(TEXT("Result"), Kind);
		Script.Let(Script.Var(Result), MakeCall(Script));
		ScriptRun Run(Target(), Script.Finish());
		Run.Execute();
		return Run.Get<T>(Result);
	}
	static INT Open(const std::string& Path, bool bFailIfNotExist, bool bOpenForWriting)
	{
		// Held outside the lambda so that the pointer given to S.Str stays valid until Call has
		// built and run the script.
		const FString WidePath = EngineText(Path);
		return Call<INT>(CPT_Int,
		        [&](ScriptBuilder& S) {
			        return S.Call(FileNative(TEXT("FileOpen")),
			                {S.Str(*WidePath), S.Bool(bFailIfNotExist), S.Bool(bOpenForWriting)});
		        });
	}
	// MoveMethod is passed through unchecked, so tests can also send values other than 0, 1 and 2.
	static INT Seek(INT Handle, INT Position, INT MoveMethod)
	{
		return Call<INT>(CPT_Int,
		        [&](ScriptBuilder& S) {
			        return S.Call(FileNative(TEXT("FileSeek")), {S.Int(Handle), S.Int(Position), S.Int(MoveMethod)});
		        });
	}
	// FileRead or FileWrite with Data as the script's variable.
	static INT Transfer(const TCHAR* Native, INT Handle, TArray<BYTE>& Data, INT Offset, INT Size)
	{
		ScriptBuilder Script(UFileManager::StaticClass());
		UProperty* Bytes = Script.LocalArray(TEXT("Data"), CPT_Byte);
		UProperty* Result = Script.Local(TEXT("Result"), CPT_Int);
		Script.Let(Script.Var(Result), Script.Call(FileNative(Native), {Script.Int(Handle), Script.Var(Bytes),
		                                                                       Script.Int(Offset), Script.Int(Size)}));
		ScriptRun Run(Target(), Script.Finish());
		// Data is copied into the script's variable before the run and copied back after it. The
		// caller thus sees what the native did to the array, including whether a refused call left
		// it alone.
		Run.Get<TArray<BYTE>>(Bytes) = Data;
		Run.Execute();
		Data = Run.Get<TArray<BYTE>>(Bytes);
		return Run.Get<INT>(Result);
	}
	static INT Read(INT Handle, TArray<BYTE>& Data, INT Offset, INT Size)
	{
		return Transfer(TEXT("FileRead"), Handle, Data, Offset, Size);
	}
	static INT Write(INT Handle, TArray<BYTE>& Data, INT Offset, INT Size)
	{
		return Transfer(TEXT("FileWrite"), Handle, Data, Offset, Size);
	}
	static void Close(INT Handle)
	{
		ScriptBuilder Script(UFileManager::StaticClass());
		Script.Do(Script.Call(FileNative(TEXT("FileClose")), {Script.Int(Handle)}));
		ScriptRun Run(Target(), Script.Finish());
		Run.Execute();
	}
	static bool FileTime(const std::string& Pattern, FFileTime& Out)
	{
		ScriptBuilder Script(UFileManager::StaticClass());
		// The script local needs a struct type, so a bare one is made here. Its size has to be
		// that of FFileTime, since the local's storage is read and written as one.
		UStruct* TimeStruct = ConstructObject<UStruct>(UStruct::StaticClass(), GSys);
		TimeStruct->PropertiesSize = sizeof(FFileTime);
		UProperty* Time = Script.LocalStruct(TEXT("Time"), TimeStruct);
		UProperty* Found = Script.Local(TEXT("Found"), CPT_Bool);
		const FString WidePattern = EngineText(Pattern);
		Script.Let(Script.Var(Found),
		        Script.Call(FileNative(TEXT("FileTime")), {Script.Str(*WidePattern), Script.Var(Time)}));
		ScriptRun Run(Target(), Script.Finish());
		// The caller's value goes in first, so a native that wrote nothing would leave it visible
		// in Out.
		Run.Get<FFileTime>(Time) = Out;
		Run.Execute();
		Out = Run.Get<FFileTime>(Time);
		return Run.Get<UBOOL>(Found) != 0;
	}
	// CopyFile or MoveFile(Path, DestPath, bReplace, bReplaceReadOnly).
	static bool CopyOrMove(const TCHAR* Native, const std::string& Path, const std::string& DestPath, bool bReplace,
	        bool bReplaceReadOnly)
	{
		// The natives take the source first, while FFileManager's Copy and Move take the
		// destination first.
		const FString WidePath = EngineText(Path), WideDest = EngineText(DestPath);
		return Call<UBOOL>(CPT_Bool,
		               [&](ScriptBuilder& S)
		               {
			               return S.Call(FileNative(Native),
			                       {S.Str(*WidePath), S.Str(*WideDest), S.Bool(bReplace), S.Bool(bReplaceReadOnly)});
		               }) != 0;
	}
	// DeleteFile and DeleteDirectory share this shape but not the meaning of the second flag:
	// deleting a read-only file for one, removing a whole tree for the other.
	static bool PathAndTwoFlags(const TCHAR* Native, const std::string& Path, bool bFirst, bool bSecond)
	{
		const FString WidePath = EngineText(Path);
		return Call<UBOOL>(CPT_Bool,
		               [&](ScriptBuilder& S) {
			               return S.Call(FileNative(Native), {S.Str(*WidePath), S.Bool(bFirst), S.Bool(bSecond)});
		               }) != 0;
	}
	static bool MakeDirectory(const std::string& Path, bool bMakeTree)
	{
		const FString WidePath = EngineText(Path);
		return Call<UBOOL>(CPT_Bool,
		               [&](ScriptBuilder& S) {
			               return S.Call(FileNative(TEXT("MakeDirectory")), {S.Str(*WidePath), S.Bool(bMakeTree)});
		               }) != 0;
	}
	static INT FileSize(const std::string& Path)
	{
		const FString WidePath = EngineText(Path);
		return Call<INT>(
		        CPT_Int, [&](ScriptBuilder& S) { return S.Call(FileNative(TEXT("FileSize")), {S.Str(*WidePath)}); });
	}
	static std::vector<std::string> FindFiles(const std::string& Pattern, bool bListFiles, bool bListDirs)
	{
		ScriptBuilder Script(UFileManager::StaticClass());
		UProperty* Names = Script.LocalArray(TEXT("Names"), CPT_String);
		const FString WidePattern = EngineText(Pattern);
		Script.Let(Script.Var(Names),
		        Script.Call(FileNative(TEXT("FindFiles")),
		                {Script.Str(*WidePattern), Script.Bool(bListFiles), Script.Bool(bListDirs)}));
		ScriptRun Run(Target(), Script.Finish());
		Run.Execute();
		// The names are converted to std::string here because the script's array belongs to Run,
		// which ends with this function.
		std::vector<std::string> Out;
		for (const FString& Name : Run.Get<TArray<FString>>(Names))
			Out.push_back(appToUtf8(*Name));
		return Out;
	}
};

TEST_F(FileManagerTest, SystemDirectoryIsTheExecutablesFolder)
{
	// The link is resolved to the real path of the running program, which is what makes this test
	// usable from the long path below as well.
	const std::string Executable = fs::read_symlink("/proc/self/exe").string();
	// A path that does not fit the 260-unit buffer answers empty. The folder comes as
	// Windows names it, with backslashes.
	const std::string Expected =
	        Executable.size() < MAX_PATH ? Backslashed(Executable.substr(0, Executable.rfind('/'))) : "";
	const FString Directory = Call<FString>(
	        CPT_String, [](ScriptBuilder& S) { return S.Call(FileNative(TEXT("GetSystemDirectory")), {}); });
	EXPECT_EQ(appToUtf8(*Directory), Expected);
}

TEST_F(FileManagerTest, SystemDirectoryOfAnExecutablePathTooLongForTheBufferIsEmpty)
{
	const fs::path Executable = fs::read_symlink("/proc/self/exe");
	// Two components of 120 characters with their separators add 242 to the scratch path, enough
	// to pass MAX_PATH together with the file name. A single component that long would exceed the
	// usual 255-byte limit on names.
	const std::string Deep = PathOf(std::string(120, 'd') + "/" + std::string(120, 'e'));
	fs::create_directories(Deep);
	const std::string Linked = Deep + "/" + Executable.filename().string();
	// Without this the child would take the ordinary branch of the test and pass without reaching
	// the length limit.
	ASSERT_GE(Linked.size(), size_t(MAX_PATH));
	std::error_code Error;
	// A hard link gives the program a second real path, which /proc/self/exe then reports. A
	// symbolic link would be resolved back to the short one. Copying covers places where no hard
	// link can be made, such as another file system.
	fs::create_hard_link(Executable, Linked, Error);
	if (Error)
		fs::copy_file(Executable, Linked);
	// The test above, run from the long path: its libraries stay where they are.
	const pid_t Child = fork();
	if (Child == 0)
	{
		// The program now starts from another folder, so libraries beside the original have to be
		// found through this variable.
		setenv("LD_LIBRARY_PATH", Executable.parent_path().c_str(), 1);
		// Keeps the child's own gtest output out of the parent's. The exit codes 126 and 127 tell
		// a failed redirect from a failed exec, and _exit skips the cleanup that belongs to the
		// parent process.
		if (!std::freopen("/dev/null", "w", stdout))
			_exit(126);
		// The filter has to match the test above by its full name, since gtest exits with 0 when a
		// filter selects no test.
		execl(Linked.c_str(), Linked.c_str(), "--gtest_filter=FileManagerTest.SystemDirectoryIsTheExecutablesFolder",
		        static_cast<char*>(nullptr));
		_exit(127);
	}
	int Status = 0;
	ASSERT_EQ(waitpid(Child, &Status, 0), Child);
	EXPECT_TRUE(WIFEXITED(Status)) << Status;
	// Zero is the child's gtest result, so the expectation inside the other test held there too.
	EXPECT_EQ(WEXITSTATUS(Status), 0);
}

TEST_F(FileManagerTest, FileOpenCreatesOrFailsAsAsked)
{
	WriteText(PathOf("existing"), "kept");
	fs::create_directory(PathOf("folder"));
	struct Case
	{
		const char* Name;
		const char* File;
		bool bFailIfNotExist;
		bool bOpenForWriting;
		bool bOpens;
		bool bExistsAfter;
	};
	// Each case uses a name of its own except for the prepared file and folder, so no case depends
	// on what an earlier one created. The last one also shows that missing parent folders are not
	// made.
	const Case Cases[] = {
	        {"a missing file is created, even for reading", "new-read", false, false, true, true},
	        {"a missing file is created for writing", "new-write", false, true, true, true},
	        {"a missing file that must exist", "absent", true, false, false, false},
	        {"a missing file that must exist, for writing", "absent-write", true, true, false, false},
	        {"an existing file that must exist", "existing", true, true, true, true},
	        {"a folder", "folder", false, false, false, true},
	        {"a folder that is missing", "no/such/file", false, true, false, false},
	};
	for (const Case& Case : Cases)
	{
		const INT Handle = Open(PathOf(Case.File), Case.bFailIfNotExist, Case.bOpenForWriting);
		// Zero is the answer for a failed open, so anything else counts as a handle.
		EXPECT_EQ(Handle != 0, Case.bOpens) << Case.Name;
		EXPECT_EQ(fs::exists(PathOf(Case.File)), Case.bExistsAfter) << Case.Name;
		if (Handle)
			Close(Handle);
	}
	EXPECT_EQ(fs::file_size(PathOf("new-read")), 0u);
	EXPECT_EQ(ReadText(PathOf("existing")), "kept") << "an existing file is never truncated";
}

TEST_F(FileManagerTest, WritesOverwriteFromTheStartAndKeepALongerTail)
{
	WriteText(PathOf("ten"), "0123456789");
	// Opening leaves the position at 0 and the content in place, so three bytes replace "012" and
	// the other seven remain.
	const INT Handle = Open(PathOf("ten"), true, true);
	ASSERT_NE(Handle, 0);
	TArray<BYTE> Data = BytesOf("abc");
	EXPECT_EQ(Write(Handle, Data, 0, 3), 3);
	Close(Handle);
	EXPECT_EQ(ReadText(PathOf("ten")), "abc3456789");
}

TEST_F(FileManagerTest, SeekMovesByEveryMethod)
{
	WriteText(PathOf("ten"), "0123456789");
	const INT Handle = Open(PathOf("ten"), true, false);
	ASSERT_NE(Handle, 0);
	struct Case
	{
		const char* Name;
		INT Position;
		INT MoveMethod;
		INT Expected; // from position 4
	};
	// Positions are worked out from 4 in a ten-byte file: 4+2=6, 4-2=2 and, from the end, 10-3=7.
	// Methods 3 and -1 act like 1, so any value but 0 and 2 tried here means the current position.
	const Case Cases[] = {
	        {"0 moves from the start", 2, 0, 2},
	        {"1 moves from the current position", 2, 1, 6},
	        {"3 moves from the current position", 2, 3, 6},
	        {"-1 moves from the current position", -2, -1, 2},
	        {"2 moves from the end", -3, 2, 7},
	        {"the end gives the size", 0, 2, 10},
	        {"past the end is allowed", 20, 0, 20},
	        {"before the start fails", -5, 0, -1},
	        {"before the start from the current position fails", -5, 1, -1},
	};
	for (const Case& Case : Cases)
	{
		// Every case starts again from 4, since the one before may have moved the position.
		ASSERT_EQ(Seek(Handle, 4, 0), 4);
		EXPECT_EQ(Seek(Handle, Case.Position, Case.MoveMethod), Case.Expected) << Case.Name;
		// Seeking by 0 from the current position reads it without moving it. After a refused seek
		// it must still be 4.
		EXPECT_EQ(Seek(Handle, 0, 1), Case.Expected >= 0 ? Case.Expected : 4) << Case.Name << ": position after";
	}
	Close(Handle);
}

TEST_F(FileManagerTest, FileReadFollowsOffsetAndSize)
{
	const std::string Content = "0123456789abcdefghijklmnopqrstuvwxyzABCD"; // 40 bytes
	WriteText(PathOf("forty"), Content);
	struct Case
	{
		const char* Name;
		INT Position; // where the read starts in the file
		// What the script's array holds before the read, which decides what a size of -1 means and
		// what stays in front of the offset.
		std::string Data;
		INT Offset;
		INT Size;
		INT Expected;
		std::string ExpectedData;
	};
	// A size of -1 asks for the array's length less the offset: 100 bytes in the second case, of
	// which the file has 30 left, so the array shrinks to 30. When a read is accepted, the array
	// ends at offset plus bytes read, even if that cuts it short; when it is refused, the array
	// stays as it was. In the sum cases, 10 + (INT_MAX - 9) is one too many, while INT_MIN +
	// INT_MAX is -1 and does not overflow, so the offset's sign needs its own check.
	const Case Cases[] = {
	        {"more asked than the file holds", 36, "", 0, 10, 4, "ABCD"},
	        {"the rest of a longer array", 10, std::string(100, 'x'), 0, -1, 30, Content.substr(10)},
	        {"growth keeps what is before the offset", 30, "hello", 5, 10, 10, "hellouvwxyzABCD"},
	        {"end of file ends the array at the offset", 40, "abcdef", 3, 5, 0, "abc"},
	        {"a size of zero ends the array at the offset", 0, "abcdef", 2, 0, 0, "ab"},
	        {"an offset past the end leaves zeros before it", 37, "ab", 4, 3, 3, std::string("ab\0\0BCD", 7)},
	        {"the rest of the array from its end", 0, "abc", 3, -1, 0, "abc"},
	        {"a negative offset is refused", 0, "abc", -1, 2, 0, "abc"},
	        {"the rest of the array from beyond its end is refused", 0, "abc", 4, -1, 0, "abc"},
	        {"a sum past INT_MAX is refused", 0, "abc", 10, INT_MAX - 9, 0, "abc"},
	        {"a sum of INT_MAX with a negative offset is refused", 0, "abc", INT_MIN, INT_MAX, 0, "abc"},
	};
	const INT Handle = Open(PathOf("forty"), true, false);
	ASSERT_NE(Handle, 0);
	for (const Case& Case : Cases)
	{
		ASSERT_EQ(Seek(Handle, Case.Position, 0), Case.Position);
		TArray<BYTE> Data = BytesOf(Case.Data);
		EXPECT_EQ(Read(Handle, Data, Case.Offset, Case.Size), Case.Expected) << Case.Name;
		EXPECT_EQ(TextOf(Data), Case.ExpectedData) << Case.Name;
		// The position advances by the bytes delivered and not by those requested, and a refused
		// read leaves it in place.
		EXPECT_EQ(Seek(Handle, 0, 1), Case.Position + Case.Expected) << Case.Name << ": the file position";
	}
	Close(Handle);
}

TEST_F(FileManagerTest, FileWriteFollowsOffsetAndSize)
{
	const std::string Original = "0123456789ABCDEF";
	struct Case
	{
		const char* Name;
		INT Offset;
		INT Size;
		INT Expected;
		std::string ExpectedFile;
	};
	// The array has ten bytes, so offset 2 leaves eight, "cdefghij", which replace the first eight
	// in the file. Offset 10 is still valid but has nothing to write, and 11 is refused; both
	// return 0.
	const Case Cases[] = {
	        {"the rest of the array", 2, -1, 8, "cdefghij89ABCDEF"},
	        {"a size past the array takes the rest", 2, 100, 8, "cdefghij89ABCDEF"},
	        {"a size within the array", 0, 3, 3, "abc3456789ABCDEF"},
	        {"an offset at the end writes nothing", 10, 5, 0, Original},
	        {"an offset past the end is refused", 11, 1, 0, Original},
	        {"a negative offset is refused", -1, 3, 0, Original},
	};
	for (const Case& Case : Cases)
	{
		// Writes change the file, so each case starts from the full original text.
		WriteText(PathOf("target"), Original);
		const INT Handle = Open(PathOf("target"), true, true);
		ASSERT_NE(Handle, 0);
		TArray<BYTE> Data = BytesOf("abcdefghij");
		EXPECT_EQ(Write(Handle, Data, Case.Offset, Case.Size), Case.Expected) << Case.Name;
		EXPECT_EQ(TextOf(Data), "abcdefghij") << Case.Name << ": the array is never changed";
		// Closed before the content is compared, so the next case can open the file for writing
		// again.
		Close(Handle);
		EXPECT_EQ(ReadText(PathOf("target")), Case.ExpectedFile) << Case.Name;
	}

	// Uses the target file left by the last case, so this has to stay after the loop.
	const INT ReadOnly = Open(PathOf("target"), true, false);
	TArray<BYTE> Data = BytesOf("abc");
	EXPECT_EQ(Write(ReadOnly, Data, 0, -1), 0) << "a handle opened for reading writes nothing";
	Close(ReadOnly);
}

TEST_F(FileManagerTest, HandlesThatAreNotOpenNeverReachTheSystem)
{
	WriteText(PathOf("data"), "0123456789");
	// A handle of the system that FileOpen never returned.
	const HANDLE Foreign = CreateFileW(*EngineText(PathOf("data")), GENERIC_READ | GENERIC_WRITE,
	        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
	ASSERT_NE(Foreign, INVALID_HANDLE_VALUE);
	WriteText(PathOf("other"), "");
	// A real handle value that was valid a moment ago, to show that closing makes the natives
	// forget it.
	const INT Closed = Open(PathOf("other"), true, false);
	ASSERT_NE(Closed, 0);
	Close(Closed);
	struct Case
	{
		const char* Name;
		INT Handle;
	};
	// The first two are the values for no handle. The third is a live system handle, on which a
	// native that skipped its own check would succeed.
	const Case Cases[] = {
	        {"no file", 0},
	        {"the invalid handle value", -1},
	        {"a handle FileOpen never returned", INT(intptr_t(Foreign))},
	        {"a closed handle", Closed},
	};
	for (const Case& Case : Cases)
	{
		TArray<BYTE> Data = BytesOf("abc");
		EXPECT_EQ(Read(Case.Handle, Data, 0, 2), 0) << Case.Name;
		EXPECT_EQ(Write(Case.Handle, Data, 0, -1), 0) << Case.Name;
		// An unchanged array marks a refusal: an accepted read that found no data would have cut
		// it to its offset, here 0.
		EXPECT_EQ(TextOf(Data), "abc") << Case.Name;
		EXPECT_EQ(Seek(Case.Handle, 3, 0), -1) << Case.Name;
		// Close has no result to check. For the foreign handle, the expectations after the loop
		// show that nothing happened.
		Close(Case.Handle);
	}
	// The foreign handle was neither moved, written nor closed.
	EXPECT_EQ(SetFilePointer(Foreign, 0, nullptr, FILE_CURRENT), 0u);
	EXPECT_EQ(ReadText(PathOf("data")), "0123456789");
	// Closing succeeds just when the handle is still open, so this shows that the native left it
	// open, and it also releases it.
	EXPECT_TRUE(CloseHandle(Foreign));
}

TEST_F(FileManagerTest, WhileAHandleIsOpenOthersMayOnlyRead)
{
	WriteText(PathOf("shared"), "data");
	const FString Path = EngineText(PathOf("shared"));
	const INT Writer = Open(PathOf("shared"), true, true);
	ASSERT_NE(Writer, 0);
	// The reader has to share writing, because a handle with write access is already open and
	// Windows checks the sharing rules in both directions.
	const HANDLE Reader =
	        CreateFileW(*Path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
	EXPECT_NE(Reader, INVALID_HANDLE_VALUE) << "a reader that lets the writer write";
	CloseHandle(Reader);
	// This request shares everything itself, so the refusal comes from the first handle, which
	// lets others read but not write.
	EXPECT_EQ(CreateFileW(*Path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr),
	        INVALID_HANDLE_VALUE)
	        << "a second writer";
	EXPECT_EQ(Open(PathOf("shared"), true, true), 0) << "a second FileOpen for writing";

	// Another process gets the same answers.
	const pid_t Child = fork();
	// The child reports through its exit code, as a gtest failure recorded there would not reach
	// the parent. It leaves with _exit so that the test's cleanup runs once.
	if (Child == 0)
	{
		const HANDLE OtherReader = CreateFileW(
		        *Path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
		const HANDLE OtherWriter = CreateFileW(
		        *Path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
		_exit(OtherReader != INVALID_HANDLE_VALUE && OtherWriter == INVALID_HANDLE_VALUE ? 0 : 1);
	}
	int Status = 0;
	ASSERT_EQ(waitpid(Child, &Status, 0), Child);
	EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "the other process";
	Close(Writer);

	const INT FirstReader = Open(PathOf("shared"), true, false);
	ASSERT_NE(FirstReader, 0);
	const INT SecondReader = Open(PathOf("shared"), true, false);
	EXPECT_NE(SecondReader, 0) << "readers share";
	// Handles opened for reading keep writers out as well, so FileOpen's sharing rule does not
	// depend on how the file was opened.
	EXPECT_EQ(Open(PathOf("shared"), true, true), 0) << "a writer while readers are open";
	Close(SecondReader);
	Close(FirstReader);
	// Both readers had to be closed first, since either one alone still keeps a writer out.
	const INT Again = Open(PathOf("shared"), true, true);
	EXPECT_NE(Again, 0) << "closing lets writers in again";
	Close(Again);
}

TEST_F(FileManagerTest, FileReadAsksTheArrayOnlyForWhatTheFileHolds)
{
	struct Case
	{
		const char* Name;
		INT Offset;
		INT Size;
		std::string Expected;
	};
	// A Size near 780 million once grew the array far enough to overflow its
	// shrinking arithmetic; an allocator that refuses every block above 1 MiB shows
	// that no size reaches it.
	const Case Cases[] = {
	        {"64 MiB asked of a 10-byte file", 0, 64 << 20, "0123456789"},
	        {"781 million asked behind what the array holds", 2, 781000000, "ab0123456789"},
	        {"the largest size that fits with its offset", 1, INT_MAX - 1, "a0123456789"},
	};
	WriteText(PathOf("data"), "0123456789");
	for (const Case& Case : Cases)
	{
		const INT Handle = Open(PathOf("data"), true, false);
		ASSERT_NE(Handle, 0);
		TArray<BYTE> Data = BytesOf("abc");
		INT Count = 0;
		{
			// The inner block ends the refusal of large blocks right after the read, so the
			// comparisons below allocate normally. Anything over 1 << 20 bytes is refused, far
			// less than the smallest size asked.
			RefusingMalloc Refusing([](DWORD Size, const TCHAR*) { return Size > 1 << 20; });
			Count = Read(Handle, Data, Case.Offset, Case.Size);
		}
		EXPECT_EQ(Count, 10) << Case.Name;
		EXPECT_EQ(TextOf(Data), Case.Expected) << Case.Name;
		// This read ends the array at offset 0, so it has to come after the check of Data.
		EXPECT_EQ(Read(Handle, Data, 0, 5), 0) << Case.Name << ": the file was read to its end";
		Close(Handle);
	}
}

TEST_F(FileManagerTest, FileTimeGivesTheLastWriteTimeOfTheFirstMatch)
{
	fs::create_directory(PathOf("logs"));
	// Writes the file first and sets its time afterwards, since writing would replace the time.
	// Returns the same moment as a Windows file time: 100-nanosecond units since 1601, which lies
	// 11644473600 seconds before 1970. For 1000000000 seconds that is 126444736000000000.
	const auto SetTime = [&](const char* Name, time_t Seconds)
	{
		WriteText(PathOf(std::string("logs/") + Name), Name);
		const timespec Times[2] = {{Seconds, 0}, {Seconds, 0}};
		EXPECT_EQ(utimensat(AT_FDCWD, PathOf(std::string("logs/") + Name).c_str(), Times, 0), 0);
		return (QWORD(Seconds) + 11644473600ULL) * 10000000ULL;
	};
	const QWORD First = SetTime("a.txt", 1000000000);
	const QWORD Second = SetTime("b.txt", 2000000000);
	// Lies between the other two in time and has another extension, so a pattern that matched too
	// much could show up in the result.
	SetTime("c.log", 1500000000);
	struct Case
	{
		const char* Name;
		std::string Pattern;
		bool bFound;
		QWORD Expected;
	};
	// The first match is also the older of the two text files, so an answer with the newest time
	// would fail. A failed search must give zero in both halves.
	const Case Cases[] = {
	        {"a wildcard gives the first match", PathOf("logs/*.txt"), true, First},
	        {"a name gives its file", PathOf("logs/b.txt"), true, Second},
	        {"a single-unit wildcard", PathOf("logs/?.txt"), true, First},
	        {"nothing matches", PathOf("logs/*.none"), false, 0},
	        {"a missing folder", PathOf("none/*"), false, 0},
	};
	for (const Case& Case : Cases)
	{
		FFileTime Time;
		Time.Low = Time.High = -5; // planted: the native writes on every call
		EXPECT_EQ(FileTime(Case.Pattern, Time), Case.bFound) << Case.Name;
		// Low goes through DWORD before the two halves are joined; as a negative signed value it
		// would otherwise spread ones over the high half.
		EXPECT_EQ((QWORD(DWORD(Time.High)) << 32) | DWORD(Time.Low), Case.Expected) << Case.Name;
	}
}

TEST_F(FileManagerTest, CopyAndMoveGoFromPathToDestPathUnderTheReplaceRules)
{
	// What stands at the destination before the call: nothing, an ordinary file or a read-only
	// one.
	enum EDest
	{
		Missing,
		Plain,
		ReadOnly
	};
	struct Case
	{
		const char* Name;
		const TCHAR* Native;
		EDest Dest;
		bool bReplace;
		bool bReplaceReadOnly;
		bool bSucceeds;
	};
	// Replacing needs bReplace, and a read-only destination needs bReplaceReadOnly as well. The
	// move case with just the second flag shows that it does not stand for the first.
	const Case Cases[] = {
	        {"copy to a new file", TEXT("CopyFile"), Missing, false, false, true},
	        {"copy over a file without replace", TEXT("CopyFile"), Plain, false, false, false},
	        {"copy over a file", TEXT("CopyFile"), Plain, true, false, true},
	        {"copy over a read-only file without its flag", TEXT("CopyFile"), ReadOnly, true, false, false},
	        {"copy over a read-only file", TEXT("CopyFile"), ReadOnly, true, true, true},
	        {"move to a new file", TEXT("MoveFile"), Missing, false, false, true},
	        {"move over a file without replace", TEXT("MoveFile"), Plain, false, true, false},
	        {"move over a file", TEXT("MoveFile"), Plain, true, false, true},
	        {"move over a read-only file without its flag", TEXT("MoveFile"), ReadOnly, true, false, false},
	        {"move over a read-only file", TEXT("MoveFile"), ReadOnly, true, true, true},
	};
	for (const Case& Case : Cases)
	{
		const std::string Source = PathOf("source"), Dest = PathOf("dest");
		// Clears what the previous case left, which may be read-only and could not simply be
		// written over. Removing a missing file is no error.
		fs::remove(Dest);
		WriteText(Source, "source");
		if (Case.Dest != Missing)
			WriteText(Dest, "old");
		if (Case.Dest == ReadOnly)
			fs::permissions(Dest, fs::perms::owner_read);
		const bool bMove = std::u16string(Case.Native) == u"MoveFile";
		EXPECT_EQ(CopyOrMove(Case.Native, Source, Dest, Case.bReplace, Case.bReplaceReadOnly), Case.bSucceeds)
		        << Case.Name;
		// Every failing case has a file at the destination, so "old" shows that the refused call
		// did not touch it.
		EXPECT_EQ(ReadText(Dest), Case.bSucceeds ? "source" : "old") << Case.Name;
		// The source disappears just for a move that succeeded; after a copy or a refused move it
		// is still there.
		EXPECT_EQ(fs::exists(Source), !(bMove && Case.bSucceeds)) << Case.Name;
		if (fs::exists(Source))
		{
			EXPECT_EQ(ReadText(Source), "source") << Case.Name << ": the source is never written";
		}
	}
	// Both replace flags are set, so the missing source is the one reason left to fail, and no
	// empty destination may appear.
	for (const TCHAR* Native : {TEXT("CopyFile"), TEXT("MoveFile")})
	{
		EXPECT_FALSE(CopyOrMove(Native, PathOf("missing"), PathOf("anywhere"), true, true));
		EXPECT_FALSE(fs::exists(PathOf("anywhere")));
	}
}

TEST_F(FileManagerTest, FileManagerOperationsGetTheirArgumentsInOrder)
{
	// Declared before the swap so that it is destroyed after it, and GFileManager does not point
	// at a dead recorder.
	RecordingFileManager Recorder;
	FileManagerSwap Swap(&Recorder);
	// The source has to be a real file although the recorder moves nothing, because the native
	// looks for it before it calls the file manager.
	WriteText(PathOf("source"), "x");
	const std::string Source = PathOf("source");

	EXPECT_FALSE(CopyOrMove(TEXT("MoveFile"), PathOf("missing"), "dest", true, false));
	EXPECT_TRUE(Recorder.Calls.empty()) << "a missing source never reaches the file manager";

	EXPECT_TRUE(CopyOrMove(TEXT("MoveFile"), Source, "dest", true, false));
	Recorder.BoolOutcome = 0;
	EXPECT_FALSE(CopyOrMove(TEXT("MoveFile"), Source, "dest", false, true));
	// BoolOutcome is still 0 here, so the success can come from CopyOutcome alone.
	EXPECT_TRUE(CopyOrMove(TEXT("CopyFile"), Source, "dest", true, false)) << "copy reports success as 0";
	Recorder.CopyOutcome = COPY_Refused;
	EXPECT_FALSE(CopyOrMove(TEXT("CopyFile"), Source, "dest", false, true));
	Recorder.BoolOutcome = 1;
	EXPECT_TRUE(PathAndTwoFlags(TEXT("DeleteFile"), "gone", true, false));
	Recorder.BoolOutcome = 0;
	EXPECT_FALSE(PathAndTwoFlags(TEXT("DeleteDirectory"), "folder", false, true));
	EXPECT_FALSE(MakeDirectory("made", true));
	// An unlikely negative number shows that the native returns the manager's value as it is,
	// without turning it into 0 or -1.
	Recorder.SizeOutcome = -12345;
	EXPECT_EQ(FileSize("sized"), -12345);
	EXPECT_EQ(FindFiles("*.txt", true, false), (std::vector<std::string>{"one", "two"}));

	// The destination comes before the source, the reverse of the script's order. The script's two
	// flags come next, and the manager's remaining flags are 0 each time. The call with the
	// missing source has no entry.
	const std::vector<std::string> Expected = {
	        "Move dest " + Source + " 1 0 0",
	        "Move dest " + Source + " 0 1 0",
	        "Copy dest " + Source + " 1 0 0 0 0",
	        "Copy dest " + Source + " 0 1 0 0 0",
	        "Delete gone 1 0",
	        "DeleteDirectory folder 0 1",
	        "MakeDirectory made 1",
	        "FileSize sized",
	        "FindFiles *.txt 1 0",
	};
	EXPECT_EQ(Recorder.Calls, Expected);
}

TEST_F(FileManagerTest, DirectoriesListingsSizesAndDeletesReachTheFileSystem)
{
	EXPECT_FALSE(MakeDirectory(PathOf("a/b"), false)) << "a missing parent without a tree";
	EXPECT_TRUE(MakeDirectory(PathOf("a/b"), true));
	EXPECT_TRUE(fs::is_directory(PathOf("a/b")));
	// Success here means that the directory exists afterwards, not that this call created it.
	EXPECT_TRUE(MakeDirectory(PathOf("a/b"), false)) << "an existing directory";
	WriteText(PathOf("a/b/file.txt"), "12345");
	WriteText(PathOf("a/b/other.log"), "");
	fs::create_directory(PathOf("a/b/sub"));

	EXPECT_EQ(FileSize(PathOf("a/b/file.txt")), 5);
	// Missing files and directories both answer -1, which keeps them apart from an empty file.
	EXPECT_EQ(FileSize(PathOf("a/b/missing")), -1);
	EXPECT_EQ(FileSize(PathOf("a/b/sub")), -1);
	EXPECT_EQ(FindFiles(PathOf("a/b/*"), true, false), (std::vector<std::string>{"file.txt", "other.log"}));
	EXPECT_EQ(FindFiles(PathOf("a/b/*"), false, true), (std::vector<std::string>{"sub"}));
	// With both kinds requested the pattern still decides, so "sub" is left out.
	EXPECT_EQ(FindFiles(PathOf("a/b/*.txt"), true, true), (std::vector<std::string>{"file.txt"}));
	EXPECT_TRUE(FindFiles(PathOf("none/*"), true, true).empty());

	// Set before the cases because the first two depend on the file being read-only.
	fs::permissions(PathOf("a/b/file.txt"), fs::perms::owner_read);
	struct Case
	{
		const char* Name;
		const TCHAR* Native;
		std::string Path;
		bool bFirst;  // bFailIfNotExist
		bool bSecond; // bDeleteReadOnly or bRemoveTree
		bool bSucceeds;
		bool bExistsAfter;
	};
	// The cases share one tree and run in this order: the second deletes file.txt, so the next two
	// find it missing, and "a" is full until it is removed as a tree. Deleting something missing
	// succeeds unless the first flag demands that it exist.
	const Case Cases[] = {
	        {"a read-only file without its flag", TEXT("DeleteFile"), PathOf("a/b/file.txt"), false, false, false,
	                true},
	        {"a read-only file", TEXT("DeleteFile"), PathOf("a/b/file.txt"), false, true, true, false},
	        {"a missing file that must exist", TEXT("DeleteFile"), PathOf("a/b/file.txt"), true, false, false, false},
	        {"a missing file", TEXT("DeleteFile"), PathOf("a/b/file.txt"), false, false, true, false},
	        {"a directory is no file", TEXT("DeleteFile"), PathOf("a/b/sub"), false, true, false, true},
	        {"a full directory without a tree", TEXT("DeleteDirectory"), PathOf("a"), false, false, false, true},
	        {"an empty directory", TEXT("DeleteDirectory"), PathOf("a/b/sub"), true, false, true, false},
	        {"a full directory as a tree", TEXT("DeleteDirectory"), PathOf("a"), true, true, true, false},
	        {"a missing directory that must exist", TEXT("DeleteDirectory"), PathOf("a"), true, true, false, false},
	        {"a missing directory", TEXT("DeleteDirectory"), PathOf("a"), false, false, true, false},
	};
	for (const Case& Case : Cases)
	{
		EXPECT_EQ(PathAndTwoFlags(Case.Native, Case.Path, Case.bFirst, Case.bSecond), Case.bSucceeds) << Case.Name;
		// Checked apart from the result because the two can differ: deleting a missing file may
		// succeed or fail, and in both cases nothing is there afterwards.
		EXPECT_EQ(fs::exists(Case.Path), Case.bExistsAfter) << Case.Name;
	}
}
