// The start-up registry: every unit that needs work done once at load files a
// callback under its source path; DllMain runs them in byte order of the paths.
#pragma once

#include <map>
#include <string>

#include "ModuleAllocator.h"
#include "windef.h"

typedef bool (*StartupCallback)(HINSTANCE Instance);

class StartupRegistry
{
public:
	// Files Callback under Key; a key filed before gets the new callback.
	void Register(const char* Key, StartupCallback Callback);
	// Runs every callback in key order and stops at the first that fails.
	bool RunAll(HINSTANCE Instance) const;

private:
	// std::string compares as unsigned bytes, as the run order requires.
	TModuleMap<TModuleString<char>, StartupCallback> Callbacks;
};

StartupRegistry& GetStartupRegistry();

class StartupRegistrar
{
public:
	StartupRegistrar(const char* Key, StartupCallback Callback) { GetStartupRegistry().Register(Key, Callback); }
};
