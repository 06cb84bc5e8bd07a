#include "Windows.h"
#include "TextConversion.h"
#include "FileErrors.h"
#include "LastingStatic.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

static_assert(sizeof(off_t) == 8, "the share markers sit past 4 GiB: build with _FILE_OFFSET_BITS=64");

namespace
{
// The descriptors this stand-in opened, with the access each handle was granted. A value
// that is not in here is not a handle, whatever descriptor it would decode to.
struct HandleTable
{
	std::mutex Mutex;
	std::unordered_map<int, DWORD> AccessByDescriptor;
};
} // namespace

static HandleTable& GetHandleTable()
{
	return LastingStatic<HandleTable>();
}

// Share modes are kept as open-file-description locks on single bytes far past any real
// data, so they hold between handles of one process and across processes alike. A handle
// holds a shared lock on each marker that describes it; an opener looks for holders of the
// markers it would conflict with.
constexpr off_t MarkerBase = off_t(0x7FFFFFFF00000000LL);
constexpr off_t HasReadMarker = MarkerBase + 0;
constexpr off_t HasWriteMarker = MarkerBase + 1;
constexpr off_t DeniesReadMarker = MarkerBase + 2;
constexpr off_t DeniesWriteMarker = MarkerBase + 3;

// Handles are (descriptor + 1) * 4: never 0 or -1, a multiple of four as Windows handles are,
// and small enough for script to carry in a signed 32-bit integer.
constexpr int MaxDescriptor = INT32_MAX / 4 - 1;

static HANDLE HandleFromDescriptor(int Descriptor)
{
	return (HANDLE)(intptr_t)((Descriptor + 1) * 4);
}

static int DescriptorFromHandle(HANDLE Handle)
{
	const intptr_t Value = (intptr_t)Handle;
	if (Value < 4 || Value > INT32_MAX || Value % 4 != 0)
		return -1;
	return int(Value / 4 - 1);
}

static bool FindOpenFile(HANDLE Handle, int& OutDescriptor, DWORD& OutAccess)
{
	const int Descriptor = DescriptorFromHandle(Handle);
	HandleTable& Table = GetHandleTable();
	std::lock_guard<std::mutex> Lock(Table.Mutex);
	const auto Found = Table.AccessByDescriptor.find(Descriptor);
	if (Descriptor < 0 || Found == Table.AccessByDescriptor.end())
	{
		SetLastError(ERROR_INVALID_HANDLE);
		return false;
	}
	OutDescriptor = Descriptor;
	OutAccess = Found->second;
	return true;
}

DWORD ErrorFromErrno(int Error)
{
	switch (Error)
	{
	case ENOENT:
		return ERROR_FILE_NOT_FOUND;
	case ENOTDIR:
	case ELOOP:
		return ERROR_PATH_NOT_FOUND;
	case EACCES:
	case EPERM:
	case EISDIR:
	case ENXIO: // a named pipe without a reader, or a device that is not there
		return ERROR_ACCESS_DENIED;
	case EEXIST:
		return ERROR_FILE_EXISTS;
	case ETXTBSY: // a running executable, which Windows keeps open without write sharing
		return ERROR_SHARING_VIOLATION;
	case EMFILE:
	case ENFILE:
		return ERROR_TOO_MANY_OPEN_FILES;
	case ENOSPC:
	case EDQUOT:
	case EFBIG:
		return ERROR_DISK_FULL;
	case EROFS:
		return ERROR_WRITE_PROTECT;
	case ENAMETOOLONG:
		return ERROR_FILENAME_EXCED_RANGE;
	case ENOMEM:
		return ERROR_NOT_ENOUGH_MEMORY;
	case EBADF:
		return ERROR_INVALID_HANDLE;
	case EINVAL:
	case EFAULT:
		return ERROR_INVALID_PARAMETER;
	default:
		return ERROR_GEN_FAILURE;
	}
}

// Windows tells a missing file from a missing directory on the way to it.
DWORD ErrorForMissingPath(const std::string& Path)
{
	const size_t Slash = Path.rfind('/');
	const std::string Parent = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
	struct stat Status;
	if (stat(Parent.c_str(), &Status) == 0 && S_ISDIR(Status.st_mode))
		return ERROR_FILE_NOT_FOUND;
	return ERROR_PATH_NOT_FOUND;
}

static bool IsMarkerHeldElsewhere(int Descriptor, off_t Marker)
{
	struct flock Lock = {};
	Lock.l_type = F_WRLCK;
	Lock.l_whence = SEEK_SET;
	Lock.l_start = Marker;
	Lock.l_len = 1;
	if (fcntl(Descriptor, F_OFD_GETLK, &Lock) != 0)
		return false;
	return Lock.l_type != F_UNLCK;
}

static void HoldMarker(int Descriptor, off_t Marker)
{
	struct flock Lock = {};
	Lock.l_type = F_RDLCK;
	Lock.l_whence = SEEK_SET;
	Lock.l_start = Marker;
	Lock.l_len = 1;
	// Fails only where the descriptor cannot be read (a file we may write but not read) or the
	// file system keeps no locks; the handle then opens without announcing itself.
	fcntl(Descriptor, F_OFD_SETLK, &Lock);
}

// Tries the guard a bounded number of times, giving way to the holder in between.
static DWORD TakeGuard(int Descriptor)
{
	for (int Attempt = 0; Attempt < 1000; Attempt++)
	{
		if (flock(Descriptor, LOCK_EX | LOCK_NB) == 0)
			return ERROR_SUCCESS;
		if (errno == EINTR)
			continue;
		// A file system without whole-file locks: the check goes on without the guard.
		if (errno != EWOULDBLOCK)
			return ERROR_SUCCESS;
		sched_yield();
	}
	return ERROR_SHARING_VIOLATION;
}

// Windows refuses an open whose access an existing handle's share mode denies, and one whose
// own share mode denies access an existing handle already has. Opens without data access
// take no part.
static DWORD TakeShareAccess(int Descriptor, DWORD Access, DWORD ShareMode)
{
	const bool bReads = (Access & GENERIC_READ) != 0;
	const bool bWrites = (Access & GENERIC_WRITE) != 0;
	if (!bReads && !bWrites)
		return ERROR_SUCCESS;
	const bool bDeniesRead = (ShareMode & FILE_SHARE_READ) == 0;
	const bool bDeniesWrite = (ShareMode & FILE_SHARE_WRITE) == 0;

	// The guard keeps two openers from both checking before either takes its markers. It is a
	// flock because that works on a read-only descriptor, where a fcntl write lock does not,
	// and on local file systems it is independent of the byte-range markers. Our openers hold
	// it for a few calls only, so one that stays taken is another program's lock on the whole
	// file: Windows answers a conflict at once, so that is a sharing violation, never a wait.
	const DWORD Guard = TakeGuard(Descriptor);
	if (Guard != ERROR_SUCCESS)
		return Guard;
	DWORD Error = ERROR_SUCCESS;
	if ((bReads && IsMarkerHeldElsewhere(Descriptor, DeniesReadMarker)) ||
	        (bWrites && IsMarkerHeldElsewhere(Descriptor, DeniesWriteMarker)) ||
	        (bDeniesRead && IsMarkerHeldElsewhere(Descriptor, HasReadMarker)) ||
	        (bDeniesWrite && IsMarkerHeldElsewhere(Descriptor, HasWriteMarker)))
	{
		Error = ERROR_SHARING_VIOLATION;
	}
	else
	{
		if (bReads)
			HoldMarker(Descriptor, HasReadMarker);
		if (bWrites)
			HoldMarker(Descriptor, HasWriteMarker);
		if (bDeniesRead)
			HoldMarker(Descriptor, DeniesReadMarker);
		if (bDeniesWrite)
			HoldMarker(Descriptor, DeniesWriteMarker);
	}
	flock(Descriptor, LOCK_UN);
	return Error;
}

// Opens Path as Disposition asks, never truncating: that waits until the share check has
// passed. OutExisted tells CREATE_ALWAYS and OPEN_ALWAYS what to report.
static int OpenDescriptor(const std::string& Path, int Flags, DWORD Disposition, bool& OutExisted)
{
	const mode_t CreateMode = 0666;
	// Non-blocking, so that a named pipe or a device never holds the open up (a pipe
	// without a writer would wait for one); the caller then refuses what is not a
	// regular file, and on a regular file the flag changes nothing.
	Flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
	switch (Disposition)
	{
	case CREATE_NEW:
		OutExisted = false;
		return open(Path.c_str(), Flags | O_CREAT | O_EXCL, CreateMode);
	case OPEN_EXISTING:
	case TRUNCATE_EXISTING:
		OutExisted = true;
		return open(Path.c_str(), Flags);
	default:
		for (;;)
		{
			int Descriptor = open(Path.c_str(), Flags);
			if (Descriptor >= 0 || errno != ENOENT)
			{
				OutExisted = true;
				return Descriptor;
			}
			Descriptor = open(Path.c_str(), Flags | O_CREAT | O_EXCL, CreateMode);
			if (Descriptor >= 0 || errno != EEXIST)
			{
				OutExisted = false;
				return Descriptor;
			}
			// Another opener created it between the two calls: take it as existing.
		}
	}
}

static HANDLE FailOpen(int Descriptor, DWORD Error)
{
	if (Descriptor >= 0)
		close(Descriptor);
	SetLastError(Error);
	return INVALID_HANDLE_VALUE;
}

static HANDLE OpenFile(LPCWSTR Path, DWORD Access, DWORD ShareMode, DWORD Disposition);

// Windows reports memory that runs out as ERROR_NOT_ENOUGH_MEMORY; nothing is thrown to the caller.
HANDLE CreateFileW(LPCWSTR Path, DWORD Access, DWORD ShareMode, LPSECURITY_ATTRIBUTES Security, DWORD Disposition,
        DWORD Flags, HANDLE Template)
{
	try
	{
		return OpenFile(Path, Access, ShareMode, Disposition);
	}
	catch (const std::bad_alloc&)
	{
		return FailOpen(-1, ERROR_NOT_ENOUGH_MEMORY);
	}
}

static HANDLE OpenFile(LPCWSTR Path, DWORD Access, DWORD ShareMode, DWORD Disposition)
{
	if (!Path || Disposition < CREATE_NEW || Disposition > TRUNCATE_EXISTING)
		return FailOpen(-1, ERROR_INVALID_PARAMETER);
	if (Disposition == TRUNCATE_EXISTING && (Access & GENERIC_WRITE) == 0)
		return FailOpen(-1, ERROR_INVALID_PARAMETER);
	std::string NativePath;
	if (!Utf16ToUtf8(Path, NativePath))
		return FailOpen(-1, ERROR_INVALID_NAME);
	if (NativePath.empty())
		return FailOpen(-1, ERROR_PATH_NOT_FOUND);
	for (char& Character : NativePath)
	{
		if (Character == '\\')
			Character = '/';
	}

	// The descriptor reads whenever it can, since holding a shared marker lock needs read access;
	// ReadFile still refuses a handle opened without GENERIC_READ.
	const bool bTruncates = Disposition == CREATE_ALWAYS || Disposition == TRUNCATE_EXISTING;
	const bool bNeedsWrite = (Access & GENERIC_WRITE) != 0 || bTruncates;
	bool bExisted = false;
	int Descriptor = OpenDescriptor(NativePath, bNeedsWrite ? O_RDWR : O_RDONLY, Disposition, bExisted);
	if (Descriptor < 0 && errno == EACCES && (Access & GENERIC_WRITE) != 0)
		Descriptor = OpenDescriptor(NativePath, O_WRONLY, Disposition, bExisted);
	if (Descriptor < 0)
		return FailOpen(-1, errno == ENOENT ? ErrorForMissingPath(NativePath) : ErrorFromErrno(errno));

	struct stat Status;
	if (fstat(Descriptor, &Status) != 0)
		return FailOpen(Descriptor, ErrorFromErrno(errno));
	// A directory, a named pipe, a socket or a device is no file that Windows would open here.
	if (!S_ISREG(Status.st_mode))
		return FailOpen(Descriptor, ERROR_ACCESS_DENIED);
	if (Descriptor > MaxDescriptor)
		return FailOpen(Descriptor, ERROR_TOO_MANY_OPEN_FILES);

	const DWORD ShareError = TakeShareAccess(Descriptor, Access, ShareMode);
	if (ShareError != ERROR_SUCCESS)
		return FailOpen(Descriptor, ShareError);
	if (bTruncates && bExisted && ftruncate(Descriptor, 0) != 0)
		return FailOpen(Descriptor, ErrorFromErrno(errno));

	try
	{
		HandleTable& Table = GetHandleTable();
		std::lock_guard<std::mutex> Lock(Table.Mutex);
		Table.AccessByDescriptor[Descriptor] = Access;
	}
	catch (const std::bad_alloc&)
	{
		return FailOpen(Descriptor, ERROR_NOT_ENOUGH_MEMORY);
	}
	const bool bReportsExisting = bExisted && (Disposition == CREATE_ALWAYS || Disposition == OPEN_ALWAYS);
	SetLastError(bReportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
	return HandleFromDescriptor(Descriptor);
}

DWORD GetFileSize(HANDLE File, DWORD* FileSizeHigh)
{
	int Descriptor;
	DWORD Access;
	if (!FindOpenFile(File, Descriptor, Access))
		return INVALID_FILE_SIZE;
	struct stat Status;
	if (fstat(Descriptor, &Status) != 0)
	{
		SetLastError(ErrorFromErrno(errno));
		return INVALID_FILE_SIZE;
	}
	const uint64_t Size = uint64_t(Status.st_size);
	if (FileSizeHigh)
		*FileSizeHigh = DWORD(Size >> 32);
	// A low half of 0xFFFFFFFF is also the failure result; last error tells them apart.
	if (DWORD(Size) == INVALID_FILE_SIZE)
		SetLastError(ERROR_SUCCESS);
	return DWORD(Size);
}

BOOL ReadFile(HANDLE File, LPVOID Buffer, DWORD BytesToRead, DWORD* BytesRead, void* Overlapped)
{
	if (BytesRead)
		*BytesRead = 0;
	int Descriptor;
	DWORD Access;
	if (!FindOpenFile(File, Descriptor, Access))
		return FALSE;
	// No handle here is opened for overlapped I/O.
	if (Overlapped || (!Buffer && BytesToRead > 0))
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	if ((Access & GENERIC_READ) == 0)
	{
		SetLastError(ERROR_ACCESS_DENIED);
		return FALSE;
	}
	DWORD Done = 0;
	while (Done < BytesToRead)
	{
		const ssize_t Count = read(Descriptor, static_cast<char*>(Buffer) + Done, BytesToRead - Done);
		if (Count < 0 && errno == EINTR)
			continue;
		if (Count < 0)
		{
			SetLastError(ErrorFromErrno(errno));
			if (BytesRead)
				*BytesRead = Done;
			return FALSE;
		}
		if (Count == 0)
			break;
		Done += DWORD(Count);
	}
	if (BytesRead)
		*BytesRead = Done;
	return TRUE;
}

BOOL WriteFile(HANDLE File, const void* Buffer, DWORD BytesToWrite, DWORD* BytesWritten, void* Overlapped)
{
	if (BytesWritten)
		*BytesWritten = 0;
	int Descriptor;
	DWORD Access;
	if (!FindOpenFile(File, Descriptor, Access))
		return FALSE;
	if (Overlapped || (!Buffer && BytesToWrite > 0))
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	if ((Access & GENERIC_WRITE) == 0)
	{
		SetLastError(ERROR_ACCESS_DENIED);
		return FALSE;
	}
	// The whole buffer goes to one write(2): Linux takes the file position for the length of the
	// call, so threads writing through one handle each place their bytes as one unit. A regular
	// file writes short only when the disk fills or a signal arrives; the rest follows then.
	DWORD Done = 0;
	while (Done < BytesToWrite)
	{
		const ssize_t Count = write(Descriptor, static_cast<const char*>(Buffer) + Done, BytesToWrite - Done);
		if (Count < 0 && errno == EINTR)
			continue;
		if (Count <= 0)
		{
			SetLastError(Count < 0 ? ErrorFromErrno(errno) : ERROR_DISK_FULL);
			if (BytesWritten)
				*BytesWritten = Done;
			return FALSE;
		}
		Done += DWORD(Count);
	}
	if (BytesWritten)
		*BytesWritten = Done;
	return TRUE;
}

DWORD SetFilePointer(HANDLE File, LONG DistanceToMove, LONG* DistanceToMoveHigh, DWORD MoveMethod)
{
	int Descriptor;
	DWORD Access;
	if (!FindOpenFile(File, Descriptor, Access))
		return INVALID_SET_FILE_POINTER;

	// With a high half the distance is a signed 64-bit value; alone, the low half is signed.
	const int64_t Distance =
	        DistanceToMoveHigh ? int64_t((uint64_t(uint32_t(*DistanceToMoveHigh)) << 32) | uint32_t(DistanceToMove))
	                           : int64_t(DistanceToMove);
	int64_t Origin = 0;
	switch (MoveMethod)
	{
	case FILE_BEGIN:
		break;
	case FILE_CURRENT:
		Origin = lseek(Descriptor, 0, SEEK_CUR);
		break;
	case FILE_END:
	{
		struct stat Status;
		Origin = fstat(Descriptor, &Status) == 0 ? int64_t(Status.st_size) : -1;
		break;
	}
	default:
		SetLastError(ERROR_INVALID_PARAMETER);
		return INVALID_SET_FILE_POINTER;
	}
	if (Origin < 0)
	{
		SetLastError(ErrorFromErrno(errno));
		return INVALID_SET_FILE_POINTER;
	}

	// The position is checked before it moves, so a refused move leaves it where it was.
	int64_t Target = 0;
	if (__builtin_add_overflow(Origin, Distance, &Target))
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return INVALID_SET_FILE_POINTER;
	}
	if (Target < 0)
	{
		SetLastError(ERROR_NEGATIVE_SEEK);
		return INVALID_SET_FILE_POINTER;
	}
	if (!DistanceToMoveHigh && Target > int64_t(UINT32_MAX))
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return INVALID_SET_FILE_POINTER;
	}
	if (lseek(Descriptor, off_t(Target), SEEK_SET) < 0)
	{
		SetLastError(ErrorFromErrno(errno));
		return INVALID_SET_FILE_POINTER;
	}
	if (DistanceToMoveHigh)
		*DistanceToMoveHigh = LONG(uint64_t(Target) >> 32);
	// A low half of 0xFFFFFFFF is also the failure result; last error tells them apart.
	if (DWORD(Target) == INVALID_SET_FILE_POINTER)
		SetLastError(ERROR_SUCCESS);
	return DWORD(Target);
}

BOOL CloseHandle(HANDLE Object)
{
	const int Descriptor = DescriptorFromHandle(Object);
	{
		HandleTable& Table = GetHandleTable();
		std::lock_guard<std::mutex> Lock(Table.Mutex);
		if (Descriptor < 0 || Table.AccessByDescriptor.erase(Descriptor) == 0)
		{
			SetLastError(ERROR_INVALID_HANDLE);
			return FALSE;
		}
	}
	// Linux frees the descriptor even when close reports an error, so there is nothing to retry;
	// closing it also releases the share markers.
	close(Descriptor);
	return TRUE;
}
