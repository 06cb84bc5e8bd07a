// Attributes, directory searches and module handles of the Windows stand-in.
#include "Windows.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Cuts each unit down to one char, so it is right for ASCII names only. The text must end in a
// zero unit.
static std::string Narrow(const WCHAR* Ascii)
{
	std::string Out;
	for (; *Ascii; ++Ascii)
		Out += char(*Ascii);
	return Out;
}

class WindowsFind : public ScratchFolderTest
{
protected:
	// Replaces a file that exists already; binary mode keeps the size equal to the length of
	// Content.
	void MakeFile(const std::string& Name, const std::string& Content = "") const
	{
		std::ofstream(PathOf(Name), std::ios::binary) << Content;
	}
	// Sets the last-write time to Seconds after 1970 and returns it as a file time.
	uint64_t SetWriteTime(const std::string& Name, time_t Seconds) const
	{
		// The first entry is the access time and the second the write time; both get the same
		// value.
		const timespec Times[2] = {{Seconds, 0}, {Seconds, 0}};
		EXPECT_EQ(utimensat(AT_FDCWD, PathOf(Name).c_str(), Times, 0), 0);
		// File times count 100-nanosecond steps from 1601, and 11644473600 seconds lie between
		// 1601 and 1970. For 1000000000 this gives 12644473600 * 10000000 = 126444736000000000,
		// which is why the sum is made in 64 bits.
		return (uint64_t(Seconds) + 11644473600ULL) * 10000000ULL;
	}
	// Every name a search for Pattern returns, in order; empty with LastError set when it fails.
	std::vector<std::string> Search(const std::string& Pattern, DWORD& LastError) const
	{
		std::vector<std::string> Names;
		WIN32_FIND_DATAW Data;
		HANDLE Handle = FindFirstFileW(Wide(Pattern).c_str(), &Data);
		// Read at once, before another call can replace it. After a search that succeeds the value
		// says nothing useful.
		LastError = GetLastError();
		if (Handle == INVALID_HANDLE_VALUE)
			return Names;
		// FindFirstFileW has filled in the first entry already, so the name is taken before the
		// next one is asked for.
		do
			Names.push_back(Narrow(Data.cFileName));
		while (FindNextFileW(Handle, &Data));
		// FindNextFileW returns false for the end and for a fault alike; only the error code tells
		// them apart.
		EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
		EXPECT_TRUE(FindClose(Handle));
		return Names;
	}
};

TEST_F(WindowsFind, AttributesTellFilesFoldersAndReadOnlyFilesApart)
{
	MakeFile("plain");
	MakeFile("locked");
	// Mode 0444 leaves no write permission for anyone, which has to show as the read-only
	// attribute.
	ASSERT_EQ(chmod(PathOf("locked").c_str(), 0444), 0);
	std::filesystem::create_directory(PathOf("folder"));
	ASSERT_EQ(symlink(PathOf("folder").c_str(), PathOf("link").c_str()), 0);
	struct Case
	{
		const char* Name;
		std::string Path;
		DWORD Expected;
		DWORD Error;
	};
	// A missing last part gives ERROR_FILE_NOT_FOUND, while a missing folder on the way gives
	// ERROR_PATH_NOT_FOUND. The link reports the attributes of what it points to.
	const Case Cases[] = {
	        {"a file", PathOf("plain"), FILE_ATTRIBUTE_NORMAL, 0},
	        {"a read-only file", PathOf("locked"), FILE_ATTRIBUTE_READONLY, 0},
	        {"a folder", PathOf("folder"), FILE_ATTRIBUTE_DIRECTORY, 0},
	        {"a link to a folder", PathOf("link"), FILE_ATTRIBUTE_DIRECTORY, 0},
	        {"backslashes separate", Folder + "\\plain", FILE_ATTRIBUTE_NORMAL, 0},
	        {"a missing file", PathOf("missing"), INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
	        {"a missing folder", PathOf("missing/file"), INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
	        {"an empty path", "", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
	};
	for (const Case& Case : Cases)
	{
		// Cleared so that the rows expecting 0 show that a successful call leaves the error alone.
		SetLastError(0);
		EXPECT_EQ(GetFileAttributesW(Wide(Case.Path).c_str()), Case.Expected) << Case.Name;
		EXPECT_EQ(GetLastError(), Case.Error) << Case.Name;
	}
}

TEST_F(WindowsFind, WildcardsMatchTheLastPartInNameOrder)
{
	// Created out of order, so the sorted results come from the search. A.TXT beside a.txt needs a
	// file system that tells case apart.
	for (const char* Name : {"b.txt", "a.txt", "ab.txt", "c.log", "README", "A.TXT"})
		MakeFile(Name);
	std::filesystem::create_directory(PathOf("sub.txt"));
	struct Case
	{
		const char* Pattern;
		std::vector<std::string> Expected;
	};
	// Matching heeds case, so *.txt leaves A.TXT out, and capitals sort before small letters. A
	// question mark stands for exactly one character, which excludes ab.txt from ?.txt. As on
	// Windows, *.* also takes names without a dot, and README.* finds README. The dot entries
	// appear only where the pattern matches them.
	const Case Cases[] = {
	        {"*.txt", {"a.txt", "ab.txt", "b.txt", "sub.txt"}},
	        {"?.txt", {"a.txt", "b.txt"}},
	        {"a*", {"a.txt", "ab.txt"}},
	        {"*", {".", "..", "A.TXT", "README", "a.txt", "ab.txt", "b.txt", "c.log", "sub.txt"}},
	        {"README.*", {"README"}},
	        {"*.*", {".", "..", "A.TXT", "README", "a.txt", "ab.txt", "b.txt", "c.log", "sub.txt"}},
	        {"*t*t", {"a.txt", "ab.txt", "b.txt", "sub.txt"}},
	        {"c.log", {"c.log"}},
	        {"sub.txt", {"sub.txt"}},
	};
	for (const Case& Case : Cases)
	{
		DWORD Error = 0;
		EXPECT_EQ(Search(PathOf(Case.Pattern), Error), Case.Expected) << Case.Pattern;
	}
}

TEST_F(WindowsFind, EntriesCarryTheirAttributesSizesAndTimes)
{
	MakeFile("data", "12345");
	const uint64_t WriteTime = SetWriteTime("data", 1000000000);
	std::filesystem::create_directory(PathOf("folder"));
	WIN32_FIND_DATAW Data;
	// The pattern leaves the folder out, so the first entry has to be the file.
	HANDLE Handle = FindFirstFileW(Wide(PathOf("d*")).c_str(), &Data);
	ASSERT_NE(Handle, INVALID_HANDLE_VALUE);
	EXPECT_EQ(Narrow(Data.cFileName), "data");
	EXPECT_EQ(Data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_NORMAL));
	EXPECT_EQ(Data.nFileSizeLow, 5u);
	EXPECT_EQ(Data.nFileSizeHigh, 0u);
	// The 64-bit time is handed over in two halves: the cast keeps the low 32 bits and the shift
	// gives the high ones.
	EXPECT_EQ(Data.ftLastWriteTime.dwLowDateTime, DWORD(WriteTime));
	EXPECT_EQ(Data.ftLastWriteTime.dwHighDateTime, DWORD(WriteTime >> 32));
	EXPECT_EQ(Data.cAlternateFileName[0], u'\0');
	EXPECT_TRUE(FindClose(Handle));
	// Without a wildcard or a trailing separator the search finds the folder itself, not what it
	// holds.
	Handle = FindFirstFileW(Wide(PathOf("folder")).c_str(), &Data);
	ASSERT_NE(Handle, INVALID_HANDLE_VALUE);
	EXPECT_EQ(Data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_DIRECTORY));
	EXPECT_TRUE(FindClose(Handle));
}

TEST_F(WindowsFind, FailedSearchesSayWhy)
{
	MakeFile("file");
	struct Case
	{
		const char* Name;
		std::string Pattern;
		DWORD Error;
	};
	// Wildcards are accepted in the last part only, so one in a folder is an invalid name, not a
	// failed match. A trailing separator leaves the last part empty, and nothing matches that.
	const Case Cases[] = {
	        {"nothing matches", PathOf("*.none"), ERROR_FILE_NOT_FOUND},
	        {"a missing file", PathOf("missing"), ERROR_FILE_NOT_FOUND},
	        {"a missing folder", PathOf("missing/*"), ERROR_PATH_NOT_FOUND},
	        {"a wildcard in a folder", Folder + "/*/file", ERROR_INVALID_NAME},
	        {"a trailing separator", Folder + "/", ERROR_FILE_NOT_FOUND},
	};
	for (const Case& Case : Cases)
	{
		DWORD Error = 0;
		EXPECT_TRUE(Search(Case.Pattern, Error).empty()) << Case.Name;
		EXPECT_EQ(Error, Case.Error) << Case.Name;
	}
}

TEST_F(WindowsFind, SearchHandlesAreTheirOwnKind)
{
	MakeFile("file");
	WIN32_FIND_DATAW Data;
	HANDLE Handle = FindFirstFileW(Wide(PathOf("file")).c_str(), &Data);
	ASSERT_NE(Handle, INVALID_HANDLE_VALUE);
	// CloseHandle must refuse a search handle and leave it working: the next call reports the end
	// of the search, not a bad handle.
	EXPECT_FALSE(CloseHandle(Handle));
	EXPECT_FALSE(FindNextFileW(Handle, &Data));
	EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
	EXPECT_TRUE(FindClose(Handle));
	// Handle is closed by now, so its old value has to be recognised as no longer valid, just like
	// the two values that never were.
	for (HANDLE Bogus : {Handle, HANDLE(nullptr), INVALID_HANDLE_VALUE})
	{
		EXPECT_FALSE(FindClose(Bogus));
		EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
		EXPECT_FALSE(FindNextFileW(Bogus, &Data));
	}
}

TEST(WindowsModuleHandles, NullIsTheExecutableAndNamesFindLoadedModules)
{
	HMODULE Program = GetModuleHandleW(nullptr);
	ASSERT_NE(Program, nullptr);
	WCHAR Buffer[PATH_MAX];
	char Expected[PATH_MAX] = {};
	// readlink does not end its text with a zero; the zeroed array and the byte held back provide
	// it.
	ASSERT_GT(readlink("/proc/self/exe", Expected, sizeof(Expected) - 1), 0);
	ASSERT_GT(GetModuleFileNameW(Program, Buffer, PATH_MAX), 0u);
	EXPECT_EQ(Narrow(Buffer), Backslashed(Expected));
	EXPECT_EQ(GetModuleHandleW(Buffer), Program) << "the path it gives names it again";

	// RTLD_NOLOAD finds the library only if it is loaded already. It still adds a reference, which
	// dlclose gives back below.
	void* Library = dlopen(WINDOWS_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
	ASSERT_NE(Library, nullptr);
	const std::string Path = WINDOWS_LIBRARY_PATH;
	// Without a slash rfind returns npos, and adding 1 wraps to 0, so the whole text is the file
	// name.
	const std::string FileName = Path.substr(Path.rfind('/') + 1);
	EXPECT_EQ(GetModuleHandleW(Wide(FileName).c_str()), Library);
	const std::string ExeName = std::string(Expected).substr(std::string(Expected).rfind('/') + 1);
	EXPECT_EQ(GetModuleHandleW(Wide(ExeName).c_str()), Program);
	dlclose(Library);

	// The empty name must fail; only a null pointer stands for the executable.
	for (const char* Missing : {"libNoSuchModule.so", "", "/no/such/libWindows.so"})
	{
		SetLastError(0);
		EXPECT_EQ(GetModuleHandleW(Wide(Missing).c_str()), nullptr) << Missing;
		EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND)) << Missing;
	}
}
