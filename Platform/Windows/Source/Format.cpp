#include "Windows.h"
#include "TextConversion.h"

// wsprintf is called from inside the allocator, so nothing here allocates, takes a lock or
// reads the locale: the output goes straight into the caller's buffer.

// wsprintf's own limit, terminator included.
constexpr int OutputLimit = 1024;

namespace
{
// Stores characters until the limit and drops the rest. The runs are copied through a
// local cursor: every store of a character could otherwise change Buffer and Length, for
// all the compiler knows, and each would wait for them to be read again.
struct Output
{
	LPSTR Buffer;
	int Length;

	void Put(CHAR Character)
	{
		if (Length < OutputLimit - 1)
			Buffer[Length++] = Character;
	}

	void Repeat(CHAR Character, int Count)
	{
		Count = Fitting(Count);
		LPSTR To = Buffer + Length;
		for (int Index = 0; Index < Count; ++Index)
			To[Index] = Character;
		Length += Count;
	}

	void Write(const CHAR* Text, int Count)
	{
		Count = Fitting(Count);
		LPSTR To = Buffer + Length;
		for (int Index = 0; Index < Count; ++Index)
			To[Index] = Text[Index];
		Length += Count;
	}

	// Copies Text up to its terminator or its first '%' and answers where it stopped: a run
	// of literal text, a sign or prefix, or digits. Short runs like these cost less copied
	// here than handed to memcpy.
	const CHAR* PutRun(const CHAR* Text)
	{
		LPSTR To = Buffer + Length;
		const LPSTR Last = Buffer + OutputLimit - 1;
		for (; *Text && *Text != '%'; ++Text)
			if (To != Last)
				*To++ = *Text;
		Length = int(To - Buffer);
		return Text;
	}

	// How many of Count characters fit before the limit; none for a negative Count.
	int Fitting(int Count) const
	{
		const int Room = OutputLimit - 1 - Length;
		return Count < 0 ? 0 : Count < Room ? Count : Room;
	}
};

struct Conversion
{
	bool bLeft = false;   // '-': pad on the right
	bool bZero = false;   // '0': pad with zeros
	bool bPrefix = false; // '#': 0x or 0X before a non-zero hexadecimal value
	int Width = 0;
	int Precision = -1; // maximum characters of a string, minimum digits of a number
	CHAR Size = '\0';   // 'h' or 'l'
};
} // namespace

static void PadBefore(Output& Out, const Conversion& Spec, int Length)
{
	if (!Spec.bLeft)
		Out.Repeat(Spec.bZero ? '0' : ' ', Spec.Width - Length);
}

static void PadAfter(Output& Out, const Conversion& Spec, int Length)
{
	if (Spec.bLeft)
		Out.Repeat(' ', Spec.Width - Length);
}

// Writes the digits of Magnitude so that they end at End, and answers where they start.
// The allocation log formats every line through here: hexadecimal goes by shifts, and in
// 32-bit arithmetic unless the value needs more, which on x86 spares each digit a 64-bit
// shift or division.
static CHAR* WriteDigits(uint64_t Magnitude, unsigned Base, const char* DigitSet, CHAR* End)
{
	CHAR* Cursor = End;
	if (Base == 16 && Magnitude > UINT32_MAX) // a pointer of a 64-bit process
	{
		do
		{
			*--Cursor = DigitSet[Magnitude & 15];
			Magnitude >>= 4;
		} while (Magnitude != 0);
		return Cursor;
	}
	// Every decimal conversion takes a 32-bit argument.
	uint32_t Value = uint32_t(Magnitude);
	if (Base == 16)
	{
		do
		{
			*--Cursor = DigitSet[Value & 15];
			Value >>= 4;
		} while (Value != 0);
	}
	else
	{
		do
		{
			*--Cursor = CHAR('0' + Value % 10);
			Value /= 10;
		} while (Value != 0);
	}
	return Cursor;
}

static void PutNumber(Output& Out, const Conversion& Spec, uint64_t Magnitude, bool bNegative, unsigned Base,
        bool bUpper, int MinDigits)
{
	CHAR Digits[24];
	CHAR* const End = Digits + sizeof(Digits) - 1;
	*End = '\0';
	const CHAR* First = WriteDigits(Magnitude, Base, bUpper ? "0123456789ABCDEF" : "0123456789abcdef", End);
	const int DigitCount = int(End - First);

	const char* Prefix = bNegative ? "-" : "";
	if (Base == 16 && Spec.bPrefix && Magnitude != 0)
		Prefix = bUpper ? "0X" : "0x";
	const int PrefixLength = bNegative ? 1 : Prefix[0] ? 2 : 0;
	const int Zeros = MinDigits > DigitCount ? MinDigits - DigitCount : 0;
	const int Length = PrefixLength + Zeros + DigitCount;

	// Zero padding goes between the sign and the digits; space padding goes before the sign.
	if (!Spec.bLeft && !Spec.bZero)
		Out.Repeat(' ', Spec.Width - Length);
	Out.PutRun(Prefix);
	if (!Spec.bLeft && Spec.bZero)
		Out.Repeat('0', Spec.Width - Length);
	Out.Repeat('0', Zeros);
	Out.PutRun(First);
	PadAfter(Out, Spec, Length);
}

static void PutNarrowString(Output& Out, const Conversion& Spec, LPCSTR String)
{
	if (!String)
		String = "(null)";
	int Length = 0;
	while (String[Length] && (Spec.Precision < 0 || Length < Spec.Precision))
		++Length;
	PadBefore(Out, Spec, Length);
	Out.Write(String, Length);
	PadAfter(Out, Spec, Length);
}

// Reads one character of UTF-16, a surrogate pair counting as one; a lone surrogate is a
// character of its own that no code page holds.
static uint32_t NextCodePoint(LPCWSTR& Cursor)
{
	const uint32_t Unit = *Cursor++;
	if (Unit >= 0xD800 && Unit < 0xDC00 && *Cursor >= 0xDC00 && *Cursor < 0xE000)
		return 0x10000 + ((Unit - 0xD800) << 10) + (*Cursor++ - 0xDC00);
	return Unit;
}

// UTF-16 goes out as Windows-1252, one '?' for each character the code page lacks.
static void PutWideString(Output& Out, const Conversion& Spec, LPCWSTR String)
{
	if (!String)
	{
		PutNarrowString(Out, Spec, nullptr);
		return;
	}
	int Length = 0;
	for (LPCWSTR Cursor = String; *Cursor && (Spec.Precision < 0 || Length < Spec.Precision); ++Length)
		NextCodePoint(Cursor);
	PadBefore(Out, Spec, Length);
	LPCWSTR Cursor = String;
	for (int Index = 0; Index < Length; ++Index)
		Out.Put(WideToAnsi(NextCodePoint(Cursor)));
	PadAfter(Out, Spec, Length);
}

static void PutCharacter(Output& Out, const Conversion& Spec, CHAR Character)
{
	PadBefore(Out, Spec, 1);
	Out.Put(Character);
	PadAfter(Out, Spec, 1);
}

int wvsprintfA(LPSTR Buffer, LPCSTR Format, va_list Arguments)
{
	if (!Buffer)
		return 0;
	Output Out = {Buffer, 0};
	va_list Remaining;
	va_copy(Remaining, Arguments);
	const char* Cursor = Format ? Format : "";
	while (*Cursor)
	{
		if (*Cursor != '%')
		{
			Cursor = Out.PutRun(Cursor);
			continue;
		}
		++Cursor;

		Conversion Spec;
		for (;; ++Cursor)
		{
			if (*Cursor == '-')
				Spec.bLeft = true;
			else if (*Cursor == '0')
				Spec.bZero = true;
			else if (*Cursor == '#')
				Spec.bPrefix = true;
			else
				break;
		}
		// Widths and precisions past the limit pad no further, so they stop growing there.
		for (; *Cursor >= '0' && *Cursor <= '9'; ++Cursor)
		{
			if (Spec.Width < OutputLimit)
				Spec.Width = Spec.Width * 10 + (*Cursor - '0');
		}
		if (*Cursor == '.')
		{
			Spec.Precision = 0;
			for (++Cursor; *Cursor >= '0' && *Cursor <= '9'; ++Cursor)
			{
				if (Spec.Precision < OutputLimit)
					Spec.Precision = Spec.Precision * 10 + (*Cursor - '0');
			}
		}
		if (*Cursor == 'h' || *Cursor == 'l')
			Spec.Size = *Cursor++;
		const CHAR Type = *Cursor;
		if (Type == '\0')
			break;
		++Cursor;

		// 'l' changes no integer: a Windows long is 32 bits, like the int it is passed as.
		const int MinDigits = Spec.Precision > 0 ? Spec.Precision : 1;
		switch (Type)
		{
		case 'd':
		case 'i':
		{
			int32_t Value = va_arg(Remaining, int);
			if (Spec.Size == 'h')
				Value = int16_t(Value);
			const uint64_t Magnitude = Value < 0 ? uint64_t(-int64_t(Value)) : uint64_t(Value);
			PutNumber(Out, Spec, Magnitude, Value < 0, 10, false, MinDigits);
			break;
		}
		case 'u':
		case 'x':
		case 'X':
		{
			uint32_t Value = va_arg(Remaining, unsigned int);
			if (Spec.Size == 'h')
				Value = uint16_t(Value);
			PutNumber(Out, Spec, Value, false, Type == 'u' ? 10 : 16, Type == 'X', MinDigits);
			break;
		}
		case 'p':
		{
			const uintptr_t Value = uintptr_t(va_arg(Remaining, void*));
			PutNumber(Out, Spec, Value, false, 16, true, int(2 * sizeof(void*)));
			break;
		}
		// In the ANSI version the lower-case letters are 8-bit and the upper-case ones UTF-16;
		// 'h' and 'l' pick 8-bit and UTF-16 whatever the case.
		case 'c':
		case 'C':
		{
			const int Value = va_arg(Remaining, int);
			const bool bWide = Spec.Size == 'l' || (Type == 'C' && Spec.Size != 'h');
			PutCharacter(Out, Spec, bWide ? WideToAnsi(WCHAR(Value)) : CHAR(Value));
			break;
		}
		case 's':
		case 'S':
		{
			const bool bWide = Spec.Size == 'l' || (Type == 'S' && Spec.Size != 'h');
			if (bWide)
				PutWideString(Out, Spec, va_arg(Remaining, LPCWSTR));
			else
				PutNarrowString(Out, Spec, va_arg(Remaining, LPCSTR));
			break;
		}
		default:
			// '%%', and any letter that is no conversion, stands for itself.
			Out.Put(Type);
			break;
		}
	}
	va_end(Remaining);
	Buffer[Out.Length] = '\0';
	return Out.Length;
}

int wsprintfA(LPSTR Buffer, LPCSTR Format, ...)
{
	va_list Arguments;
	va_start(Arguments, Format);
	const int Length = wvsprintfA(Buffer, Format, Arguments);
	va_end(Arguments);
	return Length;
}
