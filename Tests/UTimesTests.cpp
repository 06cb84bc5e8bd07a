// The time natives seen from script: the input structure by value, the out structure
// written through the caller's variable on every call, zeros after a refusal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ScriptBuilder.h"
#include "ScriptNatives.h"
#include "UTimes.h"

namespace
{
// The structure gets a size and nothing else: no properties are declared in it. That is enough
// here, since values go in and out as whole C++ structs of that size.
UStruct* NewScriptStruct(INT Size)
{
	UStruct* Struct = ConstructObject<UStruct>(UStruct::StaticClass(), GSys);
	Struct->PropertiesSize = Size;
	return Struct;
}

UFunction* TimesNative(const TCHAR* Name)
{
	return FindOrDeclareNative(UTimes::StaticClass(), Name);
}

// Runs Native(In, Out) through script with Out planted beforehand; returns the result.
template <class TIn, class TOut>
bool Convert(const TCHAR* Native, const TIn& In, TOut& Out)
{
	// The order matters. The locals have to be declared before Finish builds the code, and their
	// values can be planted only once ScriptRun exists. Out is copied in before Execute and back
	// afterwards, so a field the native leaves alone returns to the caller with its planted value.
	ScriptBuilder Script(UTimes::StaticClass());
	UProperty* InVariable = Script.LocalStruct(TEXT("In"), NewScriptStruct(sizeof(TIn)));
	UProperty* OutVariable = Script.LocalStruct(TEXT("Out"), NewScriptStruct(sizeof(TOut)));
	UProperty* Converted = Script.Local(TEXT("Converted"), CPT_Bool);
	Script.Let(
	        Script.Var(Converted), Script.Call(TimesNative(Native), {Script.Var(InVariable), Script.Var(OutVariable)}));
	ScriptRun Run(UTimes::StaticClass()->GetDefaultObject(), Script.Finish());
	Run.Get<TIn>(InVariable) = In;
	Run.Get<TOut>(OutVariable) = Out;
	Run.Execute();
	Out = Run.Get<TOut>(OutVariable);
	return Run.Get<UBOOL>(Converted) != 0;
}

// Splits a 64-bit count into two signed halves, bit for bit. FileTimeOf(0x8000000000000000) gives
// Low 0 and High the lowest INT.
FFileTime FileTimeOf(QWORD Ticks)
{
	FFileTime Time;
	Time.Low = INT(DWORD(Ticks));
	Time.High = INT(DWORD(Ticks >> 32));
	return Time;
}

// The inverse of FileTimeOf. The DWORD casts prevent sign extension: a Low of -1 widened directly
// would set all the upper 32 bits and swallow High.
QWORD TicksOf(const FFileTime& Time)
{
	return (QWORD(DWORD(Time.High)) << 32) | DWORD(Time.Low);
}

// No test expects -7 in a field, so one that a native fails to write shows up in ExpectFields.
FSystemTime Planted()
{
	FSystemTime Time;
	Time.Year = Time.Month = Time.DayOfWeek = Time.Day = -7;
	Time.Hour = Time.Minute = Time.Second = Time.Milliseconds = -7;
	return Time;
}

// Expected follows the SYSTEMTIME order, in which the day of the week (Sunday is 0) stands before
// the day of the month: {1970, 1, 4, 1, ...} is Thursday, 1 January.
void ExpectFields(const FSystemTime& Time, const INT (&Expected)[8], const char* Name)
{
	const INT Actual[8] = {
	        Time.Year, Time.Month, Time.DayOfWeek, Time.Day, Time.Hour, Time.Minute, Time.Second, Time.Milliseconds};
	for (INT Field = 0; Field < 8; Field++)
		EXPECT_EQ(Actual[Field], Expected[Field]) << Name << ", field " << Field;
}

const QWORD UnixEpoch = 116444736000000000ULL; // 1970-01-01 00:00 as a file time
} // namespace

TEST(UTimes, FileTimeToSystemTimeFillsEveryFieldInOrder)
{
	// This low half has its top bit set: a signed view shows it negative.
	const FFileTime In = FileTimeOf(UnixEpoch + 48896789 * 10000ULL); // 13:34:56.789
	// Checks the premise of the case. The added time is 48896789 ms, that is 13 h (46800000), 34
	// min (2040000), 56 s (56000) and 789 ms, at 10000 ticks of 100 ns each.
	ASSERT_LT(In.Low, 0);
	FSystemTime Out = Planted();
	EXPECT_TRUE(Convert(TEXT("FileTimeToSystemTime"), In, Out));
	ExpectFields(Out, {1970, 1, 4, 1, 13, 34, 56, 789}, "the epoch's first day");
}

TEST(UTimes, OleTimeToSystemTimeTakesTheFractionAsTimeOfDay)
{
	struct Case
	{
		const char* Name;
		DOUBLE Date;
		INT Expected[8];
	};
	// Day 0 is 1899-12-30. The fraction is added forward even to a negative day: -1.25 is day -1,
	// 1899-12-29, plus a quarter of a day, so 06:00. A third of a day has no exact binary form, so
	// 08:00:00.000 comes out only with rounding.
	const Case Cases[] = {
	        {"noon of 1900-01-01", 2.5, {1900, 1, 1, 1, 12, 0, 0, 0}},
	        {"before 1899 the fraction counts forward", -1.25, {1899, 12, 5, 29, 6, 0, 0, 0}},
	        {"a fraction that rounds to the second", 36526.0 + 1.0 / 3.0, {2000, 1, 6, 1, 8, 0, 0, 0}},
	};
	for (const Case& Case : Cases)
	{
		FOleTime In;
		In.Date = Case.Date;
		FSystemTime Out = Planted();
		EXPECT_TRUE(Convert(TEXT("OleTimeToSystemTime"), In, Out)) << Case.Name;
		ExpectFields(Out, Case.Expected, Case.Name);
	}
}

TEST(UTimes, RefusedConversionsWriteZeros)
{
	// POSIX offsets count westward, so this zone is 5:30 ahead of UTC. With a zone other than UTC,
	// zeros that were still shifted after a refusal would not compare equal to 0.
	setenv("TZ", "<+0530>-5:30", 1);
	const INT Zeros[8] = {};
	FSystemTime Out = Planted();
	// High's top bit set: a signed view shows it negative, and it is passed on as it is.
	EXPECT_FALSE(Convert(TEXT("FileTimeToSystemTime"), FileTimeOf(0x8000000000000000ULL), Out));
	ExpectFields(Out, Zeros, "file time from 2^63");
	// The refusal above has already zeroed Out, so it is planted again to make the next check mean
	// something.
	Out = Planted();
	FOleTime Late;
	Late.Date = 2958466.0; // 10000-01-01
	EXPECT_FALSE(Convert(TEXT("OleTimeToSystemTime"), Late, Out));
	ExpectFields(Out, Zeros, "OLE date after 9999");

	for (const TCHAR* Native : {TEXT("FileTimeToLocalFileTime"), TEXT("LocalFileTimeToFileTime")})
	{
		// Both halves start out nonzero, so both have to be cleared for the check to pass.
		FFileTime Time = FileTimeOf(0x0123456789ABCDEFULL);
		EXPECT_FALSE(Convert(Native, FileTimeOf(0x8000000000000000ULL), Time));
		EXPECT_EQ(TicksOf(Time), 0u);
	}
}

TEST(UTimes, LocalFileTimesFollowThePinnedZoneBothWays)
{
	setenv("TZ", "<-0330>3:30", 1);
	// 12600 seconds in 100 ns ticks, 126000000000. The zone is behind UTC, so going to local time
	// subtracts this and going back adds it.
	const QWORD Shift = (3 * 3600 + 30 * 60) * 10000000ULL;
	FFileTime Local;
	EXPECT_TRUE(Convert(TEXT("FileTimeToLocalFileTime"), FileTimeOf(UnixEpoch), Local));
	EXPECT_EQ(TicksOf(Local), UnixEpoch - Shift);
	FFileTime Utc;
	EXPECT_TRUE(Convert(TEXT("LocalFileTimeToFileTime"), Local, Utc));
	EXPECT_EQ(TicksOf(Utc), UnixEpoch);
}

TEST(UTimes, SystemTimeWordsWidenWithoutSign)
{
	SYSTEMTIME Words;
	// Sets all the 16-bit words to 0xFFFF. Widened as signed values they would read -1 instead of
	// 65535.
	std::memset(&Words, 0xFF, sizeof(Words));
	const FSystemTime Time(Words);
	ExpectFields(Time, {65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535}, "every word 65535");
}

TEST(UTimes, FileTimeHalvesKeepTheirBits)
{
	// Both halves have the top bit set, so a conversion by value range instead of by bits would
	// show. 0xFFFFFFFE reads as -2.
	const FILETIME Bits = {0x80000001u, 0xFFFFFFFEu};
	const FFileTime Time(Bits);
	EXPECT_EQ(Time.Low, INT(0x80000001u));
	EXPECT_EQ(Time.High, -2);
	const FILETIME Back = Time.ToFileTime();
	EXPECT_EQ(Back.dwLowDateTime, Bits.dwLowDateTime);
	EXPECT_EQ(Back.dwHighDateTime, Bits.dwHighDateTime);
}
