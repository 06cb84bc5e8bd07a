// The engine's file manager on std::filesystem.
#include "Core.h"

#include "Windows.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

// Turns backslashes into slashes, since a backslash is an ordinary file name character on Linux:
// "Maps\A.txt" becomes "Maps/A.txt".
static fs::path NativePath(const TCHAR* Path)
{
	std::string Text = appToUtf8(Path);
	std::replace(Text.begin(), Text.end(), '\\', '/');
	return fs::path(Text);
}

// Looks at the link itself, so a link whose target is gone still counts as existing and takes part
// in the replace checks.
static bool Exists(const fs::path& Path)
{
	std::error_code Error;
	return fs::exists(fs::symlink_status(Path, Error));
}

// Follows links, unlike Exists, so Delete and MayReplace treat a link to a directory as a
// directory.
static bool IsDirectory(const fs::path& Path)
{
	std::error_code Error;
	return fs::is_directory(Path, Error);
}

// Tests the owner's write bit alone: mode 0444 is read-only, 0644 is not. A status that cannot be
// read counts as not read-only.
static bool IsReadOnly(const fs::path& Path)
{
	std::error_code Error;
	const fs::file_status Status = fs::status(Path, Error);
	return !Error && (Status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// Whether an existing Dest may be replaced by a copy or a move.
static bool MayReplace(const fs::path& Dest, UBOOL bReplace, UBOOL bEvenIfReadOnly)
{
	return bReplace && !IsDirectory(Dest) && (bEvenIfReadOnly || !IsReadOnly(Dest));
}

namespace
{
// The std::error_code overloads hand back a filesystem failure as a value, which the methods turn
// into their own result instead of letting an exception out.
class FFileManagerLinux : public FFileManager
{
public:
	UBOOL MakeDirectory(const TCHAR* Path, UBOOL bTree) override
	{
		const fs::path Folder = NativePath(Path);
		std::error_code Error;
		if (bTree)
			fs::create_directories(Folder, Error);
		else
			fs::create_directory(Folder, Error);
		// Judged by the outcome, so a directory that was already there counts as success.
		return IsDirectory(Folder);
	}

	UBOOL DeleteDirectory(const TCHAR* Path, UBOOL bRequireExists, UBOOL bTree) override
	{
		const fs::path Folder = NativePath(Path);
		std::error_code Error;
		const fs::file_status Status = fs::symlink_status(Folder, Error);
		if (!fs::exists(Status))
			return !bRequireExists;
		// A link to a directory is no directory here: its target's contents are not ours to remove.
		if (!fs::is_directory(Status))
			return 0;
		// Without bTree a directory that still has entries is left alone, because remove takes
		// only an empty one.
		if (bTree)
			fs::remove_all(Folder, Error);
		else
			fs::remove(Folder, Error);
		return !Error && !Exists(Folder);
	}

	DWORD Copy(const TCHAR* Dest, const TCHAR* Source, UBOOL bReplace, UBOOL bEvenIfReadOnly, UBOOL bAttributes,
	        UBOOL bMakeTree, UBOOL bFlush) override
	{
		const fs::path From = NativePath(Source);
		const fs::path To = NativePath(Dest);
		std::error_code Error;
		if (!fs::is_regular_file(From, Error))
			return COPY_ReadFailed;
		// Source and Dest may be one file under two paths or through a link; that is refused even
		// when replacing is allowed.
		if (Exists(To) && (fs::equivalent(From, To, Error) || !MayReplace(To, bReplace, bEvenIfReadOnly)))
			return COPY_Refused;
		if (bMakeTree && To.has_parent_path())
			fs::create_directories(To.parent_path(), Error);

		// The bytes go to a new file beside Dest that replaces it only once complete, so a copy
		// that fails part-way leaves Dest as it was.
		fs::path Temp;
		bool bCopied = false;
		// A taken name moves on to the next number, for process 42 from ".copy-42-0" to
		// ".copy-42-1", up to 100 tries. Success clears Error, so it leaves the loop at the same
		// test as other failures.
		for (INT Attempt = 0; Attempt < 100 && !bCopied; Attempt++)
		{
			Temp = To;
			Temp += ".copy-" + std::to_string(getpid()) + "-" + std::to_string(Attempt);
			bCopied = fs::copy_file(From, Temp, Error);
			if (Error != std::errc::file_exists)
				break;
		}
		if (!bCopied)
		{
			// A name that was taken belongs to someone else; anything else is our partial copy.
			if (Error != std::errc::file_exists)
				fs::remove(Temp, Error);
			return COPY_WriteFailed;
		}
		bool bComplete = true;
		if (bAttributes)
		{
			// The attribute carried over here is the last write time; failing to read or set it
			// fails the whole copy.
			const fs::file_time_type WriteTime = fs::last_write_time(From, Error);
			if (!Error)
				fs::last_write_time(Temp, WriteTime, Error);
			bComplete = !Error;
		}
		if (bComplete && bFlush)
		{
			// The data must reach the disk before the rename, or a crash could leave Dest naming a
			// file whose bytes were never written.
			const int Descriptor = open(Temp.c_str(), O_RDONLY | O_CLOEXEC);
			bComplete = Descriptor >= 0 && fsync(Descriptor) == 0;
			if (Descriptor >= 0)
				close(Descriptor);
		}
		if (bComplete)
			fs::rename(Temp, To, Error);
		if (!bComplete || Error)
		{
			fs::remove(Temp, Error);
			return COPY_WriteFailed;
		}
		return COPY_Ok;
	}

	UBOOL Move(
	        const TCHAR* Dest, const TCHAR* Source, UBOOL bReplace, UBOOL bEvenIfReadOnly, UBOOL bAttributes) override
	{
		const fs::path From = NativePath(Source);
		const fs::path To = NativePath(Dest);
		if (!Exists(From) || (Exists(To) && !MayReplace(To, bReplace, bEvenIfReadOnly)))
			return 0;
		std::error_code Error;
		fs::rename(From, To, Error);
		if (!Error)
			return 1;
		// A rename cannot cross filesystems. Only that failure, and only for a regular file, falls
		// back to copying and then removing the source.
		if (Error != std::errc::cross_device_link || !fs::is_regular_file(From, Error))
			return 0;
		// Both replace flags are set because the caller's own flags were already checked against
		// Dest above.
		if (Copy(Dest, Source, 1, 1, bAttributes, 0, 0) != COPY_Ok)
			return 0;
		return fs::remove(From, Error);
	}

	UBOOL Delete(const TCHAR* Path, UBOOL bRequireExists, UBOOL bEvenIfReadOnly) override
	{
		const fs::path File = NativePath(Path);
		if (!Exists(File))
			return !bRequireExists;
		if (IsDirectory(File) || (!bEvenIfReadOnly && IsReadOnly(File)))
			return 0;
		std::error_code Error;
		return fs::remove(File, Error);
	}

	TArray<FString> FindFiles(const TCHAR* Pattern, UBOOL bFiles, UBOOL bDirectories) override
	{
		// The kernel's search matches the pattern and sorts the names; "." and ".."
		// are not entries of the folder.
		TArray<FString> Found;
		WIN32_FIND_DATAW Entry;
		HANDLE Search = FindFirstFileW(Pattern ? Pattern : TEXT(""), &Entry);
		if (Search == INVALID_HANDLE_VALUE)
			return Found;
		// The search call above has already filled Entry, so the body runs once before the next
		// name is asked for.
		do
		{
			const std::u16string Name(Entry.cFileName);
			const bool bDirectory = (Entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
			if (Name != u"." && Name != u".." && (bDirectory ? bDirectories : bFiles))
				Found.AddItem(FString(Entry.cFileName));
		} while (FindNextFileW(Search, &Entry));
		FindClose(Search);
		return Found;
	}

	INT FileSize(const TCHAR* Path) override
	{
		const fs::path File = NativePath(Path);
		std::error_code Error;
		if (!fs::is_regular_file(File, Error))
			return -1;
		const uintmax_t Size = fs::file_size(File, Error);
		// Sizes must fit a signed 32-bit INT: 2147483647 bytes is returned as it is, one byte more
		// gives -1, the same as a missing file.
		return Error || Size > uintmax_t(INT32_MAX) ? -1 : INT(Size);
	}
};
} // namespace

static FFileManagerLinux GFileManagerLinux;
FFileManager* GFileManager = &GFileManagerLinux;
