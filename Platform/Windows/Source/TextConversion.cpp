/*
 * Converts whole strings between UTF-16 and UTF-8 through ICU, and single characters to and from
 * Windows-1252 through a table. Each string conversion runs twice, first to measure and then to
 * fill a string of that length. HighAnsi serves both directions: indexed by byte one way, searched
 * by code point the other.
 */
#include "TextConversion.h"

#include <unicode/ustring.h>

// Windows-1252 puts typographic characters at 0x80-0x9F. The five bytes it leaves undefined
// map to the C1 controls of the same value, as Windows' own converter does.
static const WCHAR HighAnsi[32] = {
        0x20AC,
        0x0081,
        0x201A,
        0x0192,
        0x201E,
        0x2026,
        0x2020,
        0x2021,
        0x02C6,
        0x2030,
        0x0160,
        0x2039,
        0x0152,
        0x008D,
        0x017D,
        0x008F,
        0x0090,
        0x2018,
        0x2019,
        0x201C,
        0x201D,
        0x2022,
        0x2013,
        0x2014,
        0x02DC,
        0x2122,
        0x0161,
        0x203A,
        0x0153,
        0x009D,
        0x017E,
        0x0178,
};

bool Utf16ToUtf8(LPCWSTR Text, std::string& Out)
{
	UErrorCode Status = U_ZERO_ERROR;
	int32_t Length = 0;
	u_strToUTF8(nullptr, 0, &Length, Text, -1, &Status);
	// Measuring with no buffer reports an overflow whenever there is text, so that status is
	// expected here.
	if (U_FAILURE(Status) && Status != U_BUFFER_OVERFLOW_ERROR)
		return false;
	Out.resize(Length);
	// ICU functions do nothing when handed a failed status, so it must be reset before the second
	// pass.
	Status = U_ZERO_ERROR;
	u_strToUTF8(Out.data(), Length, &Length, Text, -1, &Status);
	return U_SUCCESS(Status);
}

std::u16string Utf8ToUtf16(const std::string& Text)
{
	UErrorCode Status = U_ZERO_ERROR;
	int32_t Length = 0;
	u_strFromUTF8WithSub(nullptr, 0, &Length, Text.data(), int32_t(Text.size()), 0xFFFD, nullptr, &Status);
	std::u16string Out(Length, u'\0');
	Status = U_ZERO_ERROR;
	u_strFromUTF8WithSub(Out.data(), Length, &Length, Text.data(), int32_t(Text.size()), 0xFFFD, nullptr, &Status);
	if (U_FAILURE(Status))
		Out.clear();
	return Out;
}

WCHAR AnsiToWide(BYTE Byte)
{
	if (Byte >= 0x80 && Byte < 0xA0)
		return HighAnsi[Byte - 0x80];
	return Byte;
}

CHAR WideToAnsi(uint32_t CodePoint)
{
	if (CodePoint < 0x80 || (CodePoint >= 0xA0 && CodePoint <= 0xFF))
		return CHAR(CodePoint);
	for (int Index = 0; Index < 32; ++Index)
	{
		// U+20AC stands at index 0 and so becomes 0x80.
		if (HighAnsi[Index] == CodePoint)
			return CHAR(0x80 + Index);
	}
	return '?';
}
