#include "Windows.h"
#include "FileErrors.h"
#include "LastingStatic.h"
#include "TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <new>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace
{
// A search keeps the entries it matched when it started, as Windows does not promise to show
// entries made later.
struct FindSearch
{
	std::vector<WIN32_FIND_DATAW> Entries;
	size_t Next = 0;
};

// The live searches. A value that is not in here is not a search handle.
struct SearchTable
{
	std::mutex Mutex;
	std::set<FindSearch*> Searches;
};
} // namespace

static SearchTable& GetSearchTable()
{
	return LastingStatic<SearchTable>();
}

static FindSearch* TakeSearch(HANDLE Search, bool bRemove)
{
	SearchTable& Table = GetSearchTable();
	std::lock_guard<std::mutex> Lock(Table.Mutex);
	const auto Found = Table.Searches.find(static_cast<FindSearch*>(Search));
	if (Found == Table.Searches.end())
		return nullptr;
	FindSearch* Live = *Found;
	if (bRemove)
		Table.Searches.erase(Found);
	return Live;
}

static std::u16string WithSlashes(LPCWSTR Path)
{
	std::u16string Out(Path);
	std::replace(Out.begin(), Out.end(), u'\\', u'/');
	return Out;
}

static FILETIME FileTimeOf(const timespec& Time)
{
	// 1601-01-01 lies 11644473600 seconds before 1970-01-01; file times before 1601 clamp to it.
	const int64_t Seconds = int64_t(Time.tv_sec) + 11644473600LL;
	const uint64_t Ticks = Seconds < 0 ? 0 : uint64_t(Seconds) * 10000000 + uint64_t(Time.tv_nsec / 100);
	return FILETIME{DWORD(Ticks), DWORD(Ticks >> 32)};
}

static DWORD AttributesOf(const struct stat& Status)
{
	if (S_ISDIR(Status.st_mode))
		return FILE_ATTRIBUTE_DIRECTORY;
	return (Status.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

// A link that leads nowhere is still an entry of its folder; it is described by itself.
static bool StatEntry(const std::string& Path, struct stat& Status)
{
	return stat(Path.c_str(), &Status) == 0 || lstat(Path.c_str(), &Status) == 0;
}

static bool DescribeEntry(const std::string& Path, const std::u16string& Name, WIN32_FIND_DATAW& Out)
{
	if (Name.size() >= MAX_PATH)
	{
		errno = ENAMETOOLONG;
		return false;
	}
	struct stat Status;
	if (!StatEntry(Path, Status))
		return false;
	Out = WIN32_FIND_DATAW{};
	Out.dwFileAttributes = AttributesOf(Status);
	// Linux keeps no creation time in stat; the status-change time is the nearest it has.
	Out.ftCreationTime = FileTimeOf(Status.st_ctim);
	Out.ftLastAccessTime = FileTimeOf(Status.st_atim);
	Out.ftLastWriteTime = FileTimeOf(Status.st_mtim);
	const uint64_t Size = S_ISDIR(Status.st_mode) ? 0 : uint64_t(Status.st_size);
	Out.nFileSizeHigh = DWORD(Size >> 32);
	Out.nFileSizeLow = DWORD(Size);
	Name.copy(Out.cFileName, Name.size());
	return true;
}

static bool HasWildcards(const std::u16string& Text)
{
	return Text.find_first_of(u"*?") != std::u16string::npos;
}

// '*' takes any run of units, '?' any one unit. The last '*' is retried from one unit further on
// each mismatch, which keeps the match linear per star instead of exponential.
static bool MatchesMask(const std::u16string& Mask, const std::u16string& Name)
{
	size_t M = 0, N = 0, StarAt = std::u16string::npos, ResumeAt = 0;
	while (N < Name.size())
	{
		if (M < Mask.size() && Mask[M] == u'*')
		{
			StarAt = M++;
			ResumeAt = N;
		}
		else if (M < Mask.size() && (Mask[M] == u'?' || Mask[M] == Name[N]))
		{
			M++;
			N++;
		}
		else if (StarAt != std::u16string::npos)
		{
			M = StarAt + 1;
			N = ++ResumeAt;
		}
		else
			return false;
	}
	while (M < Mask.size() && Mask[M] == u'*')
		M++;
	return M == Mask.size();
}

static bool MatchesDosMask(const std::u16string& Mask, const std::u16string& Name)
{
	if (MatchesMask(Mask, Name))
		return true;
	// "*.*" lists every entry and "a.*" finds "a": the dot may stand for a missing extension.
	const size_t Size = Mask.size();
	return Size >= 2 && Mask.compare(Size - 2, 2, u".*") == 0 && Name.find(u'.') == std::u16string::npos &&
	       MatchesMask(Mask.substr(0, Size - 2), Name);
}

static DWORD ListMatches(const std::string& Folder, const std::u16string& Mask, FindSearch& Search)
{
	// Closed on every way out, memory running out on the way included.
	const std::unique_ptr<DIR, int (*)(DIR*)> Directory(opendir(Folder.c_str()), &closedir);
	if (!Directory)
		return errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno);
	while (const dirent* Entry = readdir(Directory.get()))
	{
		const std::u16string Name = Utf8ToUtf16(Entry->d_name);
		WIN32_FIND_DATAW Data;
		if (MatchesDosMask(Mask, Name) && DescribeEntry(Folder + "/" + Entry->d_name, Name, Data))
			Search.Entries.push_back(Data);
	}
	std::sort(Search.Entries.begin(), Search.Entries.end(),
	        [](const WIN32_FIND_DATAW& First, const WIN32_FIND_DATAW& Second)
	        { return std::u16string(First.cFileName) < std::u16string(Second.cFileName); });
	return Search.Entries.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

static HANDLE FailSearch(DWORD Error)
{
	SetLastError(Error);
	return INVALID_HANDLE_VALUE;
}

static HANDLE StartSearch(LPCWSTR Pattern, WIN32_FIND_DATAW* FindData);

// Windows reports memory that runs out as ERROR_NOT_ENOUGH_MEMORY; nothing is thrown to the caller.
HANDLE FindFirstFileW(LPCWSTR Pattern, WIN32_FIND_DATAW* FindData)
{
	try
	{
		return StartSearch(Pattern, FindData);
	}
	catch (const std::bad_alloc&)
	{
		return FailSearch(ERROR_NOT_ENOUGH_MEMORY);
	}
}

static HANDLE StartSearch(LPCWSTR Pattern, WIN32_FIND_DATAW* FindData)
{
	if (!Pattern || !FindData)
		return FailSearch(ERROR_INVALID_PARAMETER);
	const std::u16string Path = WithSlashes(Pattern);
	const size_t Slash = Path.rfind(u'/');
	const std::u16string Mask = Slash == std::u16string::npos ? Path : Path.substr(Slash + 1);
	const std::u16string Folder = Slash == std::u16string::npos ? u"." : Slash == 0 ? u"/" : Path.substr(0, Slash);
	// A pattern that ends in a separator names no entry.
	if (Mask.empty())
		return FailSearch(ERROR_FILE_NOT_FOUND);
	std::string NativeFolder, NativePath;
	if (HasWildcards(Folder) || !Utf16ToUtf8(Folder.c_str(), NativeFolder) || !Utf16ToUtf8(Path.c_str(), NativePath))
		return FailSearch(ERROR_INVALID_NAME);

	std::unique_ptr<FindSearch> Search(new FindSearch);
	if (HasWildcards(Mask))
	{
		const DWORD Error = ListMatches(NativeFolder, Mask, *Search);
		if (Error != ERROR_SUCCESS)
			return FailSearch(Error);
	}
	else
	{
		// A plain name is the one entry it names; its folder need not be read.
		WIN32_FIND_DATAW Data;
		if (!DescribeEntry(NativePath, Mask, Data))
			return FailSearch(errno == ENOENT ? ErrorForMissingPath(NativePath) : ErrorFromErrno(errno));
		Search->Entries.push_back(Data);
	}
	*FindData = Search->Entries[0];
	Search->Next = 1;
	SearchTable& Table = GetSearchTable();
	std::lock_guard<std::mutex> Lock(Table.Mutex);
	Table.Searches.insert(Search.get());
	return Search.release();
}

BOOL FindNextFileW(HANDLE Search, WIN32_FIND_DATAW* FindData)
{
	FindSearch* Live = TakeSearch(Search, false);
	if (!Live)
	{
		SetLastError(ERROR_INVALID_HANDLE);
		return FALSE;
	}
	if (!FindData)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	if (Live->Next >= Live->Entries.size())
	{
		SetLastError(ERROR_NO_MORE_FILES);
		return FALSE;
	}
	*FindData = Live->Entries[Live->Next++];
	return TRUE;
}

BOOL FindClose(HANDLE Search)
{
	FindSearch* Live = TakeSearch(Search, true);
	if (!Live)
	{
		SetLastError(ERROR_INVALID_HANDLE);
		return FALSE;
	}
	delete Live;
	return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR Path)
{
	std::string NativePath;
	if (!Path || !Utf16ToUtf8(WithSlashes(Path).c_str(), NativePath))
	{
		SetLastError(ERROR_INVALID_NAME);
		return INVALID_FILE_ATTRIBUTES;
	}
	if (NativePath.empty())
	{
		SetLastError(ERROR_PATH_NOT_FOUND);
		return INVALID_FILE_ATTRIBUTES;
	}
	struct stat Status;
	if (stat(NativePath.c_str(), &Status) != 0)
	{
		SetLastError(errno == ENOENT ? ErrorForMissingPath(NativePath) : ErrorFromErrno(errno));
		return INVALID_FILE_ATTRIBUTES;
	}
	return AttributesOf(Status);
}
