#include "Windows.h"
#include "TextConversion.h"
#include "StandInFaults.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <link.h>
#include <new>
#include <unistd.h>

// glibc's dlopen handle is the library's link_map, so a value counts as a module only when it
// is one of the loaded maps; nothing is read through a value that is not.
static const link_map* FindLoadedModule(HMODULE Module)
{
	void* Program = dlopen(nullptr, RTLD_LAZY);
	link_map* Map = nullptr;
	if (!Program || dlinfo(Program, RTLD_DI_LINKMAP, &Map) != 0)
		Map = nullptr;
	while (Map && (HMODULE)Map != Module)
		Map = Map->l_next;
	if (Program)
		dlclose(Program);
	return Map;
}

static bool ReadExecutablePath(std::string& Out)
{
	std::string Path(PATH_MAX, '\0');
	for (;;)
	{
		const ssize_t Length = readlink("/proc/self/exe", Path.data(), Path.size());
		if (Length < 0)
			return false;
		if (size_t(Length) < Path.size())
		{
			Path.resize(size_t(Length));
			Out = Path;
			return true;
		}
		Path.resize(Path.size() * 2);
	}
}

// The kernel names every mapped file by its absolute path, whatever the name given to dlopen.
static bool FindMappedPath(const void* Address, std::string& Out)
{
	std::ifstream Maps("/proc/self/maps");
	const uintptr_t Wanted = uintptr_t(Address);
	std::string Line;
	while (std::getline(Maps, Line))
	{
		char* End = nullptr;
		const uintptr_t Start = uintptr_t(strtoull(Line.c_str(), &End, 16));
		if (*End != '-')
			continue;
		const uintptr_t Stop = uintptr_t(strtoull(End + 1, nullptr, 16));
		const size_t Slash = Line.find('/');
		if (Wanted >= Start && Wanted < Stop && Slash != std::string::npos)
		{
			Out = Line.substr(Slash);
			return true;
		}
	}
	return false;
}

static DWORD FindModulePath(HMODULE Module, std::string& Out)
{
	const link_map* Map = Module ? FindLoadedModule(Module) : nullptr;
	if (Module && !Map)
		return ERROR_MOD_NOT_FOUND;
	bool bFound = false;
	// The program's own map has an empty name; a library keeps the name dlopen resolved,
	// which is relative when the caller passed a relative path.
	if (!Map || !Map->l_name || Map->l_name[0] == '\0')
		bFound = ReadExecutablePath(Out);
	else if (Map->l_name[0] == '/')
	{
		Out = Map->l_name;
		bFound = true;
	}
	else
		bFound = FindMappedPath(Map->l_ld, Out);
	return bFound ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

DWORD GetModuleFileNameW(HMODULE Module, LPWSTR FileName, DWORD Size)
{
	if (!FileName && Size > 0)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return 0;
	}
	std::string Path;
	const DWORD Error = FindModulePath(Module, Path);
	if (Error != ERROR_SUCCESS)
	{
		SetLastError(Error);
		return 0;
	}
	// Windows names files with backslashes, and every call of this stand-in takes them.
	std::u16string WidePath = Utf8ToUtf16(Path);
	std::replace(WidePath.begin(), WidePath.end(), u'/', u'\\');
	if (WidePath.size() < Size)
	{
		WidePath.copy(FileName, WidePath.size());
		FileName[WidePath.size()] = u'\0';
		return DWORD(WidePath.size());
	}
	// Too short: Windows stores what fits with a terminator and answers with the buffer size.
	if (Size > 0)
	{
		WidePath.copy(FileName, Size - 1);
		FileName[Size - 1] = u'\0';
	}
	SetLastError(ERROR_INSUFFICIENT_BUFFER);
	return Size;
}

static std::string FileNameOf(const std::string& Path)
{
	const size_t Slash = Path.rfind('/');
	return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

HMODULE GetModuleHandleW(LPCWSTR ModuleName)
{
	void* Program = dlopen(nullptr, RTLD_LAZY);
	link_map* First = nullptr;
	if (!Program || dlinfo(Program, RTLD_DI_LINKMAP, &First) != 0)
		First = nullptr;
	// The program is never unloaded, so its handle stays good after this reference goes.
	if (Program)
		dlclose(Program);
	if (!ModuleName)
		return (HMODULE)First;

	std::string Wanted;
	if (!Utf16ToUtf8(ModuleName, Wanted) || Wanted.empty())
	{
		SetLastError(ERROR_MOD_NOT_FOUND);
		return nullptr;
	}
	std::replace(Wanted.begin(), Wanted.end(), '\\', '/');
	const bool bByPath = Wanted.find('/') != std::string::npos;
	for (link_map* Map = First; Map; Map = Map->l_next)
	{
		std::string Path;
		if (FindModulePath((HMODULE)Map, Path) != ERROR_SUCCESS)
			continue;
		if (bByPath ? Path == Wanted : FileNameOf(Path) == FileNameOf(Wanted))
			return (HMODULE)Map;
	}
	SetLastError(ERROR_MOD_NOT_FOUND);
	return nullptr;
}

// The library file that Windows would load for Name, as it is named here: no extension gets
// ".dll", a trailing "." none, and "NAME.dll" is "libNAME.so". The folder part stays.
static std::string LibraryFileName(std::string Name)
{
	const size_t Slash = Name.rfind('/');
	const size_t FileStart = Slash == std::string::npos ? 0 : Slash + 1;
	std::string Folder = Name.substr(0, FileStart);
	std::string File = Name.substr(FileStart);
	if (!File.empty() && File.back() == '.')
		File.pop_back();
	else if (File.find('.') == std::string::npos)
		File += ".dll";
	const std::string Dll = ".dll";
	if (File.size() > Dll.size() &&
	        std::equal(Dll.begin(), Dll.end(), File.end() - Dll.size(),
	                [](char First, char Second) { return First == std::tolower((unsigned char)Second); }))
		File = "lib" + File.substr(0, File.size() - Dll.size()) + ".so";
	return Folder + File;
}

// Notes "Call Name" in the call record, without asking for memory of its own: a record that is
// off costs nothing, and memory that runs out never fails the call noted.
static void NoteCall(const char* Call, const char* Name)
{
	char Note[PATH_MAX + 32];
	std::snprintf(Note, sizeof(Note), "%s %s", Call, Name);
	StandInRecordCall(Note);
}

static HMODULE LoadLibraryNamed(LPCWSTR FileName)
{
	std::string Name;
	if (!FileName || !Utf16ToUtf8(FileName, Name) || Name.empty() || StandInTakeFault(FAULT_LoadLibrary))
	{
		SetLastError(ERROR_MOD_NOT_FOUND);
		return nullptr;
	}
	std::replace(Name.begin(), Name.end(), '\\', '/');
	const std::string File = LibraryFileName(Name);
	void* Handle = nullptr;
	std::string Program;
	if (File.find('/') != std::string::npos)
		Handle = dlopen(File.c_str(), RTLD_NOW | RTLD_LOCAL);
	else
	{
		// As Windows looks in the program's folder before the system's.
		if (ReadExecutablePath(Program))
			Handle = dlopen((Program.substr(0, Program.rfind('/') + 1) + File).c_str(), RTLD_NOW | RTLD_LOCAL);
		if (!Handle)
			Handle = dlopen(File.c_str(), RTLD_NOW | RTLD_LOCAL);
	}
	if (!Handle)
	{
		SetLastError(ERROR_MOD_NOT_FOUND);
		return nullptr;
	}
	NoteCall("LoadLibraryW", Name.c_str());
	return (HMODULE)Handle;
}

// Windows reports memory that runs out as ERROR_NOT_ENOUGH_MEMORY; nothing is thrown to the caller.
HMODULE LoadLibraryW(LPCWSTR FileName)
{
	try
	{
		return LoadLibraryNamed(FileName);
	}
	catch (const std::bad_alloc&)
	{
		SetLastError(ERROR_NOT_ENOUGH_MEMORY);
		return nullptr;
	}
}

FARPROC GetProcAddress(HMODULE Module, LPCSTR ProcName)
{
	const link_map* Map = Module ? FindLoadedModule(Module) : nullptr;
	// A value below 64 Ki is an ordinal, which no export here has.
	if (!Map || uintptr_t(ProcName) <= 0xFFFF)
	{
		SetLastError(Map ? ERROR_PROC_NOT_FOUND : ERROR_MOD_NOT_FOUND);
		return nullptr;
	}
	void* Symbol = dlsym((void*)Module, ProcName);
	// dlsym also searches the libraries the module depends on; GetProcAddress does not.
	Dl_info Info;
	link_map* Owner = nullptr;
	if (!Symbol || !dladdr1(Symbol, &Info, (void**)&Owner, RTLD_DL_LINKMAP) || Owner != Map)
	{
		SetLastError(ERROR_PROC_NOT_FOUND);
		return nullptr;
	}
	return (FARPROC)Symbol;
}

BOOL FreeLibrary(HMODULE Module)
{
	const link_map* Map = Module ? FindLoadedModule(Module) : nullptr;
	if (!Map)
	{
		SetLastError(ERROR_INVALID_HANDLE);
		return FALSE;
	}
	const char* Path = Map->l_name ? Map->l_name : "";
	const char* Slash = std::strrchr(Path, '/');
	NoteCall("FreeLibrary", Slash ? Slash + 1 : Path);
	dlclose((void*)Module);
	return TRUE;
}
