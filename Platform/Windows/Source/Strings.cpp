#include "Windows.h"
#include "TextConversion.h"

#include <cstring>
#include <string>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

// Windows' comparisons answer exactly -1, 0 or 1.
static int Sign(int32_t Value)
{
	return (Value > 0) - (Value < 0);
}

// A null string sorts before every other string, and two nulls are equal.
static int CompareNulls(LPCWSTR First, LPCWSTR Second)
{
	return (First != nullptr) - (Second != nullptr);
}

static WCHAR LowerUnit(WCHAR Unit)
{
	// Below 0x80 only A to Z have a lower case, in ICU as anywhere: keys and names are
	// mostly ASCII, and this spares them the call.
	if (Unit < 0x80)
		return Unit >= u'A' && Unit <= u'Z' ? WCHAR(Unit + (u'a' - u'A')) : Unit;
	// A surrogate is half a character and has no case of its own.
	if (U16_IS_SURROGATE(Unit))
		return Unit;
	const UChar32 Lower = u_tolower(Unit);
	return Lower <= 0xFFFF ? WCHAR(Lower) : Unit;
}

int MultiByteToWideChar(UINT CodePage, DWORD Flags, LPCSTR Source, int SourceBytes, LPWSTR Dest, int DestChars)
{
	// Every byte of Windows-1252 is a character, so the flags about invalid input change nothing.
	if (CodePage != CP_ACP && CodePage != 1252)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return 0;
	}
	if (!Source || SourceBytes == 0 || SourceBytes < -1 || DestChars < 0 || (DestChars > 0 && !Dest))
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return 0;
	}
	// -1 takes the terminator along, and the count includes it.
	const int Count = SourceBytes == -1 ? int(strlen(Source)) + 1 : SourceBytes;
	if (DestChars == 0)
		return Count;
	if (DestChars < Count)
	{
		SetLastError(ERROR_INSUFFICIENT_BUFFER);
		return 0;
	}
	for (int Index = 0; Index < Count; ++Index)
		Dest[Index] = AnsiToWide(BYTE(Source[Index]));
	return Count;
}

int lstrcmpW(LPCWSTR First, LPCWSTR Second)
{
	if (!First || !Second)
		return CompareNulls(First, Second);
	return Sign(u_strCompare(First, -1, Second, -1, true));
}

int lstrcmpiW(LPCWSTR First, LPCWSTR Second)
{
	if (!First || !Second)
		return CompareNulls(First, Second);
	UErrorCode Status = U_ZERO_ERROR;
	const int32_t Order =
	        u_strCaseCompare(First, -1, Second, -1, U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &Status);
	return Sign(Order);
}

int lstrlenA(LPCSTR String)
{
	return String ? int(strlen(String)) : 0;
}

int lstrlenW(LPCWSTR String)
{
	return String ? int(std::char_traits<WCHAR>::length(String)) : 0;
}

DWORD CharLowerBuffW(LPWSTR Buffer, DWORD Length)
{
	if (!Buffer)
		return 0;
	for (DWORD Index = 0; Index < Length; ++Index)
		Buffer[Index] = LowerUnit(Buffer[Index]);
	return Length;
}

LPWSTR CharLowerW(LPWSTR StringOrCharacter)
{
	// A value with a zero high word is one character, not a pointer, and the result is one too.
	const uintptr_t Value = uintptr_t(StringOrCharacter);
	if ((Value >> 16) == 0)
		return LPWSTR(uintptr_t(LowerUnit(WCHAR(Value))));
	for (LPWSTR Cursor = StringOrCharacter; *Cursor; ++Cursor)
		*Cursor = LowerUnit(*Cursor);
	return StringOrCharacter;
}
