// halvrin-host: stands in for the engine's launcher. It prepares the object
// system, loads the package's module the way the engine does and prints every
// engine log line on standard output.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Core.h"

static std::string ExecutableFolder()
{
	char Path[4096];
	ssize_t Length = readlink("/proc/self/exe", Path, sizeof(Path) - 1);
	if (Length <= 0)
		return ".";
	Path[Length] = 0;
	std::string Folder(Path);
	return Folder.substr(0, Folder.rfind('/'));
}

static int Usage()
{
	std::fprintf(stderr, "usage: halvrin-host [--module PATH]\n");
	return 2;
}

int main(int ArgCount, char** Args)
{
	std::string ModulePath = ExecutableFolder() + "/HalvrinNative.so";
	for (int I = 1; I < ArgCount; I++)
	{
		if (std::strcmp(Args[I], "--module") == 0 && I + 1 < ArgCount)
			ModulePath = Args[++I];
		else
			return Usage();
	}

	appInit();
	if (access(ModulePath.c_str(), F_OK) != 0)
	{
		std::fprintf(stderr, "halvrin-host: no module at %s\n", ModulePath.c_str());
		return 1;
	}
	FString Error;
	void* Module = appLoadPackageModule(ModulePath.c_str(), Error);
	if (!Module)
	{
		std::fprintf(stderr, "halvrin-host: cannot load the module: %s\n", appToUtf8(*Error).c_str());
		return 1;
	}

	const TCHAR* Package = (const TCHAR*)dlsym(Module, "GPackage");
	INT Classes = 0;
	for (UObject* Object : UObject::GObjObjects)
		if (Object && Object->GetClass() == UClass::StaticClass() &&
		        std::u16string(((UClass*)Object)->GetPackageName()) == Package)
			Classes++;
	GLog->Logf(TEXT("Loaded package %s from %s"), Package, *appFromUtf8(ModulePath.c_str()));
	GLog->Logf(TEXT("%i classes and %i natives registered"), Classes, GetRegisteredNatives().Num());
	if (const FName* AlterDest = (const FName*)dlsym(Module, "HALVRINNATIVE_AlterDest"))
		GLog->Logf(TEXT("Start-up callbacks ran: HALVRINNATIVE_AlterDest is %s"), **AlterDest);
	return 0;
}
