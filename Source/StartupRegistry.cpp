// The start-up registry.
#include "StartupRegistry.h"

StartupRegistry& GetStartupRegistry()
{
	static StartupRegistry Registry; // built on first use, whatever the unit order
	return Registry;
}

void StartupRegistry::Register(const char* Key, StartupCallback Callback)
{
	Callbacks[TModuleString<char>(Key)] = Callback;
}

bool StartupRegistry::RunAll(HINSTANCE Instance) const
{
	for (const auto& Entry : Callbacks)
		if (!Entry.second(Instance))
			return false;
	return true;
}
