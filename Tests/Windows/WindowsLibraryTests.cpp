// Libraries loaded at run time: how a name becomes a library file here, where a bare name is
// looked for, exports found in the module alone, references counted until the library goes,
// and the call record of loading and freeing.
#include "Windows.h"
#include "ScratchFolder.h"
#include "StandInFaults.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace
{
// Whether the DirectDraw stand-in is mapped into the process now.
bool IsDirectDrawLoaded()
{
	// RTLD_NOLOAD asks without loading, but a hit adds a reference. It is given back at once, so
	// that asking does not change the counts under test.
	void* Handle = dlopen(DDRAW_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
	if (Handle)
		dlclose(Handle);
	return Handle != nullptr;
}

class WindowsLibraries : public testing::Test
{
protected:
	void SetUp() override
	{
		StandInClearFaults();
		// The tests tell loading and unloading apart by this state, so a reference leaked by one
		// test fails the next one here.
		ASSERT_FALSE(IsDirectDrawLoaded()) << "nothing in this program links DirectDraw";
	}
	void TearDown() override { StandInClearFaults(); }
};
} // namespace

TEST_F(WindowsLibraries, NamesBecomeLibraryFilesAsWindowsAddsItsExtension)
{
	struct Case
	{
		const char* Name;
		std::u16string FileName;
		bool bFound;
	};
	// A bare ddraw and ddraw.dll both lead to libddraw.so. Only the extension ignores case; the
	// rest of the name must match exactly. A final dot means the name is complete, so nothing is
	// added and no file is found.
	const Case Cases[] = {
	        {"a bare name gets .dll, which is lib*.so here", u"ddraw", true},
	        {"the .dll extension given", u"ddraw.dll", true},
	        {"the extension in any case", u"ddraw.DLL", true},
	        {"the library's own file name", u"libddraw.so", true},
	        {"a full path, with backslashes", Wide(Backslashed(DDRAW_LIBRARY_PATH)), true},
	        {"a trailing dot asks for no extension", u"ddraw.", false},
	        {"file names keep their case", u"DDRAW", false},
	        {"no such library", u"nosuchlibrary", false},
	        {"an empty name", u"", false},
	        {"a folder that does not hold it", u"/no/such/folder/ddraw", false},
	};
	for (const Case& Case : Cases)
	{
		SetLastError(0);
		HMODULE Module = LoadLibraryW(Case.FileName.c_str());
		EXPECT_EQ(Module != nullptr, Case.bFound) << Case.Name;
		if (Module)
		{
			EXPECT_TRUE(IsDirectDrawLoaded()) << Case.Name;
			EXPECT_TRUE(FreeLibrary(Module)) << Case.Name;
		}
		else
			EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND)) << Case.Name;
		// Each row must start unloaded; a library left over from an earlier row could hide a name
		// that no longer leads to it.
		EXPECT_FALSE(IsDirectDrawLoaded()) << Case.Name << ": freed with its last reference";
	}
	SetLastError(0);
	EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
	EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

TEST_F(WindowsLibraries, EachLoadIsAReferenceAndTheLastFreeUnloads)
{
	HMODULE First = LoadLibraryW(u"ddraw");
	HMODULE Second = LoadLibraryW(u"ddraw.dll");
	ASSERT_NE(First, nullptr);
	// Both spellings give the same handle, but each load has to be matched by a free of its own.
	EXPECT_EQ(Second, First) << "one library, one handle";
	EXPECT_TRUE(FreeLibrary(First));
	EXPECT_TRUE(IsDirectDrawLoaded()) << "one reference is left";
	EXPECT_TRUE(FreeLibrary(Second));
	EXPECT_FALSE(IsDirectDrawLoaded());

	// Its address is a non-null value that belongs to no loaded module.
	int NotAModule = 0;
	for (HMODULE Bogus : {HMODULE(nullptr), (HMODULE)&NotAModule})
	{
		SetLastError(0);
		EXPECT_FALSE(FreeLibrary(Bogus));
		EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
	}
}

TEST_F(WindowsLibraries, ProcAddressesComeFromTheModuleItself)
{
	HMODULE Module = LoadLibraryW(u"ddraw");
	ASSERT_NE(Module, nullptr);
	// The module handle also works as a dlopen handle, so dlsym gives the address to compare with.
	void* Direct = dlsym((void*)Module, "DirectDrawCreate");
	ASSERT_NE(Direct, nullptr);
	EXPECT_EQ((void*)GetProcAddress(Module, "DirectDrawCreate"), Direct);

	struct Case
	{
		const char* Name;
		HMODULE Module;
		LPCSTR ProcName;
		DWORD Error;
	};
	int NotAModule = 0;
	// dlsym would also search the libraries the module depends on, so GetLastError must be refused
	// although it can be reached that way. An ordinal is a small number in place of a pointer and
	// must not be read as text.
	const Case Cases[] = {
	        {"no such export", Module, "DirectDrawCreateEx", ERROR_PROC_NOT_FOUND},
	        {"an export of a library it depends on", Module, "GetLastError", ERROR_PROC_NOT_FOUND},
	        {"an ordinal", Module, (LPCSTR)1, ERROR_PROC_NOT_FOUND},
	        {"no module", nullptr, "DirectDrawCreate", ERROR_MOD_NOT_FOUND},
	        {"a value that is no module", (HMODULE)&NotAModule, "DirectDrawCreate", ERROR_MOD_NOT_FOUND},
	};
	for (const Case& Case : Cases)
	{
		SetLastError(0);
		EXPECT_EQ(GetProcAddress(Case.Module, Case.ProcName), nullptr) << Case.Name;
		EXPECT_EQ(GetLastError(), Case.Error) << Case.Name;
	}
	EXPECT_TRUE(FreeLibrary(Module));
}

TEST_F(WindowsLibraries, AnArmedFaultFailsOneLoad)
{
	// One call passes before the fault strikes: the first load succeeds, the second fails and the
	// third succeeds again.
	StandInArmFault(FAULT_LoadLibrary, 1);
	HMODULE First = LoadLibraryW(u"ddraw");
	EXPECT_NE(First, nullptr) << "the skipped call";
	SetLastError(0);
	EXPECT_EQ(LoadLibraryW(u"ddraw"), nullptr);
	EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
	HMODULE Third = LoadLibraryW(u"ddraw");
	EXPECT_EQ(Third, First) << "the fault fails once";
	// First and Third are the same handle with two references, so it takes two frees to unload the
	// library.
	FreeLibrary(Third);
	FreeLibrary(First);
}

TEST_F(WindowsLibraries, TheRecordNotesLoadsAndFreesWhileItIsOn)
{
	FreeLibrary(LoadLibraryW(u"ddraw"));
	StandInStartRecord();
	EXPECT_STREQ(StandInRecordedCalls(), "") << "nothing before the start";
	HMODULE Module = LoadLibraryW(u"ddraw.dll");
	LoadLibraryW(u"nosuchlibrary");
	FreeLibrary(Module);
	// A load is noted under the name asked for and a free under the library's file name. The
	// failed load leaves no line.
	EXPECT_STREQ(StandInRecordedCalls(), "LoadLibraryW ddraw.dll\nFreeLibrary libddraw.so\n");
	// Clearing the faults also empties the record and stops it, so the load and free that follow
	// are not noted.
	StandInClearFaults();
	FreeLibrary(LoadLibraryW(u"ddraw"));
	EXPECT_STREQ(StandInRecordedCalls(), "") << "cleared and off";
}
