// Time conversions: each native is one call of the operating system.
#include "UTimes.h"

#include "NativeCalls.h"
#include "Windows.h"

// Out of line, so that the module exports them; each copies every field.
FFileTime& FFileTime::operator=(const FFileTime& Other) = default;
FOleTime& FOleTime::operator=(const FOleTime& Other) = default;
FSystemTime& FSystemTime::operator=(const FSystemTime& Other) = default;

// The halves keep their 32 bits both ways; a signed view may show them negative.
FFileTime::FFileTime(const FILETIME& Time) : Low(INT(Time.dwLowDateTime)), High(INT(Time.dwHighDateTime)) {}

FILETIME FFileTime::ToFileTime() const
{
	return FILETIME{DWORD(Low), DWORD(High)};
}

// Each word widens by zero extension, so none turns negative.
FSystemTime::FSystemTime(const SYSTEMTIME& Time)
    : Year(Time.wYear), Month(Time.wMonth), DayOfWeek(Time.wDayOfWeek), Day(Time.wDay), Hour(Time.wHour),
      Minute(Time.wMinute), Second(Time.wSecond), Milliseconds(Time.wMilliseconds)
{
}

typedef BOOL (*FileTimeConversion)(const FILETIME* In, FILETIME* Out);

// Reads (FileTime In, out FileTime Out) and converts In with Convert.
static void ConvertFileTime(FFrame& Stack, void* const Result, FileTimeConversion Convert)
{
	FFileTime In;
	TOutParam<FFileTime> Out;
	ReadParams(Stack, InParam(In), OutParam(Out));
	GuardCall(Result, UBOOL(0),
	        [&]
	        {
		        const FILETIME Input = In.ToFileTime();
		        FILETIME Output = {};
		        const bool bConverted = Convert(&Input, &Output) != 0;
		        // A refused conversion leaves no converted value in the output record, so script
		        // gets zeros whatever the platform left there.
		        *Out = bConverted ? FFileTime(Output) : FFileTime();
		        return UBOOL(bConverted);
	        });
}

void UTimes::execFileTimeToLocalFileTime(FFrame& Stack, void* const Result)
{
	ConvertFileTime(Stack, Result, &::FileTimeToLocalFileTime);
}

void UTimes::execLocalFileTimeToFileTime(FFrame& Stack, void* const Result)
{
	ConvertFileTime(Stack, Result, &::LocalFileTimeToFileTime);
}

void UTimes::execFileTimeToSystemTime(FFrame& Stack, void* const Result)
{
	FFileTime FileTime;
	TOutParam<FSystemTime> SystemTime;
	ReadParams(Stack, InParam(FileTime), OutParam(SystemTime));
	GuardCall(Result, UBOOL(0),
	        [&]
	        {
		        const FILETIME Input = FileTime.ToFileTime();
		        SYSTEMTIME Output = {};
		        const bool bConverted = ::FileTimeToSystemTime(&Input, &Output) != 0;
		        *SystemTime = bConverted ? FSystemTime(Output) : FSystemTime();
		        return UBOOL(bConverted);
	        });
}

void UTimes::execOleTimeToSystemTime(FFrame& Stack, void* const Result)
{
	FOleTime OleTime;
	TOutParam<FSystemTime> SystemTime;
	ReadParams(Stack, InParam(OleTime), OutParam(SystemTime));
	GuardCall(Result, UBOOL(0),
	        [&]
	        {
		        SYSTEMTIME Output = {};
		        const bool bConverted = ::VariantTimeToSystemTime(OleTime.Date, &Output) != 0;
		        *SystemTime = bConverted ? FSystemTime(Output) : FSystemTime();
		        return UBOOL(bConverted);
	        });
}
