// Time conversions for script: the Windows file time, the OLE Automation date and the
// broken-down calendar time that script holds, and UTimes, whose natives convert between
// them through the operating system. FileTime gives script the file times these take.
#pragma once

#include "HalvrinNative.h"
#include "Windows.h"

// Script struct FileTime: the 64-bit count of 100 ns intervals since 1601-01-01 in two
// halves. Whether it counts in UTC or in local time only the caller knows.
struct HALVRIN_API FFileTime
{
	INT Low;  // low 32 bits of the count, taken as unsigned
	INT High; // high 32 bits, taken as unsigned

	FFileTime() : Low(0), High(0) {}
	FFileTime(const FFileTime& Other) = default;
	FFileTime& operator=(const FFileTime& Other);
	explicit FFileTime(const FILETIME& Time);
	FILETIME ToFileTime() const;
};

// Script struct OleTime: days since 1899-12-30 00:00, the fraction the time of day.
struct HALVRIN_API FOleTime
{
	DOUBLE Date;

	FOleTime() : Date(0.0) {}
	FOleTime(const FOleTime& Other) = default;
	FOleTime& operator=(const FOleTime& Other);
};

// Script struct SystemTime: the fields of a Windows SYSTEMTIME, each 16-bit word
// zero-extended, so every field lies in 0 to 65535.
struct HALVRIN_API FSystemTime
{
	INT Year;
	INT Month;     // 1 (January) to 12
	INT DayOfWeek; // 0 (Sunday) to 6
	INT Day;       // 1 to 31
	INT Hour;
	INT Minute;
	INT Second;
	INT Milliseconds;

	FSystemTime() : Year(0), Month(0), DayOfWeek(0), Day(0), Hour(0), Minute(0), Second(0), Milliseconds(0) {}
	FSystemTime(const FSystemTime& Other) = default;
	FSystemTime& operator=(const FSystemTime& Other);
	explicit FSystemTime(const SYSTEMTIME& Time);
};

// Each native returns whether the conversion succeeded and writes its out structure on
// every call: all fields 0 after a refused conversion.
class HALVRIN_API UTimes : public UObject
{
	DECLARE_HALVRIN_CLASS(UTimes, UObject)

protected:
	UTimes();

public:
	void execOleTimeToSystemTime(FFrame& Stack, void* const Result);
	void execFileTimeToSystemTime(FFrame& Stack, void* const Result);
	void execLocalFileTimeToFileTime(FFrame& Stack, void* const Result);
	void execFileTimeToLocalFileTime(FFrame& Stack, void* const Result);
};
