// Modules: the file names of loaded modules, and loading a library at run time, finding its
// exports and letting it go.
//
// A module here is a shared library, and its handle the one dlopen gives for it. LoadLibraryW
// takes a name as Windows takes it, then turns it into the library's file name on this
// platform: a file name without an extension gets ".dll" (a trailing "." stands for no
// extension), and "NAME.dll" (in any case) is the file "libNAME.so". So LoadLibraryW(u"ddraw")
// loads libddraw.so.
#pragma once

#include "windef.h"

extern "C"
{
	// Module is null for the executable, or a handle returned by dlopen. The path is absolute
	// and separated by backslashes, as Windows gives it.
	DWORD WINAPI GetModuleFileNameW(HMODULE Module, LPWSTR FileName, DWORD Size);
	// Null names the executable; otherwise the full path (either separator) or the file name of a
	// loaded library or of the executable, as its file is named here. The handle is the one
	// dlopen gives for it; the reference count is unchanged.
	HMODULE WINAPI GetModuleHandleW(LPCWSTR ModuleName);

	// Loads a library, or counts one more reference to it when it is loaded. A name with a
	// folder is that file; a bare name is looked for in the executable's folder first, then
	// where the system finds libraries for the Windows stand-in (its own folder among them).
	// Null, with ERROR_MOD_NOT_FOUND, when there is no such library or it does not load.
	HMODULE WINAPI LoadLibraryW(LPCWSTR FileName);
	// The function or variable that the module itself exports under ProcName (not one of the
	// libraries it depends on); null with ERROR_PROC_NOT_FOUND when it has none. Exports have
	// names only: an ordinal finds nothing.
	FARPROC WINAPI GetProcAddress(HMODULE Module, LPCSTR ProcName);
	// Drops one reference; the library is unloaded with its last one. FALSE with
	// ERROR_INVALID_HANDLE for a value that is no loaded module.
	BOOL WINAPI FreeLibrary(HMODULE Module);
}
