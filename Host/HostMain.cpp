// halvrin-host: stands in for the engine's launcher. It prepares the object
// system, loads the package's module the way the engine does and prints every
// engine log line on standard output. Its commands then drive the conversation
// entry points, left to right:
//
//     halvrin-host register FILE... [query MISSION [--owner TEXT] [--name TEXT]]...
//
// A filter left out is null (no filter); --owner "" is the empty filter. With no
// commands it registers the bundled sample and queries its missions.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
	std::fprintf(stderr, "usage: halvrin-host [--module PATH] [register FILE... | query MISSION [--owner TEXT] "
	                     "[--name TEXT]]...\n");
	return 2;
}

// One command of the conversation road, run left to right once the module is in.
struct HostCommand
{
	bool bRegister;
	std::vector<FString> Files; // register: the paths as given
	INT Mission;                // query
	bool bOwner, bName;         // query: whether the filter was given
	FString Owner, Name;
};

// Without commands the host registers the bundled sample and queries the missions
// its header lists.
static const char* const SampleFiles[] = {"Conversations.con"};
static const INT SampleMissions[] = {3, 4};

static bool ParseMission(const char* Text, INT& Mission)
{
	char* End = nullptr;
	errno = 0;
	long long Value = std::strtoll(Text, &End, 10);
	if (!*Text || *End || errno || Value < INT32_MIN || Value > INT32_MAX)
		return false;
	Mission = INT(Value);
	return true;
}

static bool IsCommand(const char* Arg)
{
	return std::strcmp(Arg, "register") == 0 || std::strcmp(Arg, "query") == 0;
}

static void RunCommands(void* Module, const std::vector<HostCommand>& Commands)
{
	typedef void (*FRegister)(const TCHAR* const* Paths, INT Count);
	typedef void (*FQuery)(INT Mission, const TCHAR* Owner, const TCHAR* Name);
	FRegister Register = (FRegister)dlsym(Module, "TestRegisterConversations");
	FQuery Query = (FQuery)dlsym(Module, "TestGetConversations");
	if (!Register || !Query)
	{
		GLog->Logf(TEXT("The module exports no conversation entry points"));
		return;
	}
	for (const HostCommand& Command : Commands)
	{
		if (Command.bRegister)
		{
			std::vector<const TCHAR*> Paths;
			for (const FString& File : Command.Files)
				Paths.push_back(*File);
			Register(Paths.data(), INT(Paths.size()));
		}
		else
			Query(Command.Mission, Command.bOwner ? *Command.Owner : nullptr, Command.bName ? *Command.Name : nullptr);
	}
}

int main(int ArgCount, char** Args)
{
	std::string ModulePath = ExecutableFolder() + "/HalvrinNative.so";
	std::vector<HostCommand> Commands;
	for (int I = 1; I < ArgCount; I++)
	{
		if (std::strcmp(Args[I], "--module") == 0 && I + 1 < ArgCount)
			ModulePath = Args[++I];
		else if (std::strcmp(Args[I], "register") == 0)
		{
			HostCommand Command{true, {}, 0, false, false, FString(), FString()};
			while (I + 1 < ArgCount && !IsCommand(Args[I + 1]))
				Command.Files.push_back(appFromUtf8(Args[++I]));
			if (Command.Files.empty())
				return Usage();
			Commands.push_back(Command);
		}
		else if (std::strcmp(Args[I], "query") == 0 && I + 1 < ArgCount)
		{
			HostCommand Command{false, {}, 0, false, false, FString(), FString()};
			if (!ParseMission(Args[++I], Command.Mission))
				return Usage();
			while (I + 2 < ArgCount &&
			        (std::strcmp(Args[I + 1], "--owner") == 0 || std::strcmp(Args[I + 1], "--name") == 0))
			{
				bool bOwner = std::strcmp(Args[++I], "--owner") == 0;
				(bOwner ? Command.bOwner : Command.bName) = true;
				(bOwner ? Command.Owner : Command.Name) = appFromUtf8(Args[++I]);
			}
			Commands.push_back(Command);
		}
		else
			return Usage();
	}
	if (Commands.empty())
	{
		HostCommand Register{true, {}, 0, false, false, FString(), FString()};
		for (const char* File : SampleFiles)
			Register.Files.push_back(appFromUtf8((std::string(HALVRIN_SAMPLES_DIR) + "/" + File).c_str()));
		Commands.push_back(Register);
		for (INT Mission : SampleMissions)
			Commands.push_back(HostCommand{false, {}, Mission, false, false, FString(), FString()});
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
	RunCommands(Module, Commands);
	return 0;
}
