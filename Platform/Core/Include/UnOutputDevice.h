// Output devices: the engine log GLog and the fatal-error device GError.
// Formats are TCHAR text; %s takes a TCHAR string.
#pragma once

#include <cstdarg>
#include <string>

#include "UnName.h"

class CORE_API FOutputDevice
{
public:
	virtual ~FOutputDevice() {}
	virtual void Serialize(const TCHAR* Text, EName Event) = 0;
	void Log(const TCHAR* Text) { Serialize(Text, NAME_None); }
	void Logf(const TCHAR* Fmt, ...);
};

// Logs a message, then ends the process: an engine that hits a fatal error stops.
class CORE_API FOutputDeviceError : public FOutputDevice
{
public:
	void Serialize(const TCHAR* Text, EName Event) override;
};

// Writes each line as UTF-8 to standard output.
class CORE_API FOutputDeviceStdout : public FOutputDevice
{
public:
	void Serialize(const TCHAR* Text, EName Event) override;
};

extern CORE_API FOutputDevice* GLog;
extern CORE_API FOutputDeviceError* GError;

// Formats like the engine's printf family into an FString.
CORE_API FString appVformat(const TCHAR* Fmt, va_list Args);
CORE_API void appErrorf(const TCHAR* Fmt, ...);
// UTF-16 to UTF-8 and back, for the edges of the process (console, file names).
CORE_API std::string appToUtf8(const TCHAR* Text);
CORE_API FString appFromUtf8(const char* Text);
