// Log formatting and the standard output devices.
#include "Core.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

// Formats one printf conversion of narrow kind into Out.
static void AppendNarrow(std::u16string& Out, const char* Text)
{
	// Going through unsigned char keeps a byte above 0x7F in the range 0x80 to 0xFF; a signed char
	// would be sign-extended into a large unit.
	for (; *Text; Text++)
		Out += TCHAR((unsigned char)*Text);
}

// Width is a minimum counted in UTF-16 units: "abc" with Width 6 and bLeft gets three spaces after
// it, and a longer piece goes out whole.
static void AppendPadded(std::u16string& Out, const std::u16string& Piece, INT Width, bool bLeft)
{
	INT Pad = Width - INT(Piece.size());
	if (!bLeft)
		Out.append(Pad > 0 ? Pad : 0, u' ');
	Out += Piece;
	if (bLeft)
		Out.append(Pad > 0 ? Pad : 0, u' ');
}

// Numbers are formatted by rebuilding their conversion as a narrow Spec for snprintf. Text is cut
// and padded here, since snprintf knows nothing of 16-bit strings. Arguments must be taken in the
// order width star, precision star, value.
FString appVformat(const TCHAR* Fmt, va_list Args)
{
	std::u16string Out;
	for (const TCHAR* P = Fmt; *P; P++)
	{
		if (*P != '%')
		{
			Out += *P;
			continue;
		}
		std::string Spec = "%";
		bool bLeft = false;
		P++;
		// Taking '0' as a flag here keeps it out of the width: "%08X" gives the flag 0 and Width
		// 8. Text conversions heed only '-'.
		while (*P == '-' || *P == '0' || *P == '+' || *P == ' ' || *P == '#')
		{
			bLeft |= *P == '-';
			Spec += char(*P++);
		}
		INT Width = 0;
		if (*P == '*')
		{
			Width = va_arg(Args, int);
			Spec += std::to_string(Width);
			P++;
		}
		while (*P >= '0' && *P <= '9')
		{
			Width = Width * 10 + (*P - '0');
			Spec += char(*P++);
		}
		// -1 stands for no precision, which leaves text whole, whereas "%.0s" gives 0 and cuts it
		// to nothing.
		INT Precision = -1;
		if (*P == '.')
		{
			Spec += char(*P++);
			Precision = 0;
			if (*P == '*')
			{
				Precision = va_arg(Args, int);
				Spec += std::to_string(Precision);
				P++;
			}
			while (*P >= '0' && *P <= '9')
			{
				Precision = Precision * 10 + (*P - '0');
				Spec += char(*P++);
			}
		}
		// The sum picks the argument's size: "%lld" gives 2 and "%zu" gives 3, both read as long
		// long, while a single 'l' gives 1 and is read as int. The letters stay out of Spec, which
		// gets its own "ll" below.
		INT Longs = 0;
		while (*P == 'l' || *P == 'h' || *P == 'z')
		{
			Longs += *P == 'l' ? 1 : (*P == 'z' ? 3 : 0);
			P++;
		}
		// A single number yields at most 127 characters; snprintf cuts the rest.
		char Buffer[128];
		switch (*P)
		{
		case 'd':
		case 'i':
		case 'u':
		case 'x':
		case 'X':
		case 'o':
			Spec += Longs >= 2 ? "ll" : "";
			Spec += char(*P);
			if (Longs >= 2)
				std::snprintf(Buffer, sizeof(Buffer), Spec.c_str(), va_arg(Args, long long));
			else
				std::snprintf(Buffer, sizeof(Buffer), Spec.c_str(), va_arg(Args, int));
			AppendNarrow(Out, Buffer);
			break;
		case 'f':
		case 'g':
		case 'e':
			Spec += char(*P);
			std::snprintf(Buffer, sizeof(Buffer), Spec.c_str(), va_arg(Args, double));
			AppendNarrow(Out, Buffer);
			break;
		case 'p':
			std::snprintf(Buffer, sizeof(Buffer), "%p", va_arg(Args, void*));
			AppendNarrow(Out, Buffer);
			break;
		case 'c':
			AppendPadded(Out, std::u16string(1, TCHAR(va_arg(Args, int))), Width, bLeft);
			break;
		case 's':
		case 'S':
		{
			const TCHAR* Text = va_arg(Args, const TCHAR*);
			std::u16string Piece = Text ? std::u16string(Text) : std::u16string(u"(null)");
			if (Precision >= 0 && INT(Piece.size()) > Precision)
				Piece.resize(Precision);
			AppendPadded(Out, Piece, Width, bLeft);
			break;
		}
		case '%':
			Out += u'%';
			break;
		// The format ended inside a conversion. Stepping back lets the loop's own P++ land on the
		// terminator instead of running past it.
		case 0:
			P--;
			break;
		// An unknown conversion is echoed without its flags and width, and takes no value
		// argument.
		default:
			Out += u'%';
			Out += *P;
			break;
		}
	}
	return FString(Out.c_str());
}

// The engine formats a line in a buffer of its own; here a line that memory cannot
// hold is dropped, and the caller goes on as it would after a cut line.
void FOutputDevice::Logf(const TCHAR* Fmt, ...)
{
	va_list Args;
	va_start(Args, Fmt);
	FString Text;
	bool bFormatted = false;
	try
	{
		Text = appVformat(Fmt, Args);
		bFormatted = true;
	}
	catch (const std::bad_alloc&)
	{
	}
	// Reached with or without an exception, so the argument list is closed on both paths.
	va_end(Args);
	if (bFormatted)
		Serialize(*Text, NAME_None);
}

std::string appToUtf8(const TCHAR* Text)
{
	std::string Out;
	for (const TCHAR* P = Text; P && *P; P++)
	{
		DWORD C = *P;
		if (C >= 0xD800 && C < 0xDC00 && P[1] >= 0xDC00 && P[1] < 0xE000)
		{
			// The units D83D DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The second unit is
			// consumed here; a surrogate without its partner becomes U+FFFD below.
			C = 0x10000 + ((C - 0xD800) << 10) + (P[1] - 0xDC00);
			P++;
		}
		else if (C >= 0xD800 && C < 0xE000)
			C = 0xFFFD;
		if (C < 0x80)
			Out += char(C);
		else if (C < 0x800)
		{
			Out += char(0xC0 | (C >> 6));
			Out += char(0x80 | (C & 0x3F));
		}
		else if (C < 0x10000)
		{
			// U+20AC becomes E2 82 AC: the top four bits, then two groups of six.
			Out += char(0xE0 | (C >> 12));
			Out += char(0x80 | ((C >> 6) & 0x3F));
			Out += char(0x80 | (C & 0x3F));
		}
		else
		{
			Out += char(0xF0 | (C >> 18));
			Out += char(0x80 | ((C >> 12) & 0x3F));
			Out += char(0x80 | ((C >> 6) & 0x3F));
			Out += char(0x80 | (C & 0x3F));
		}
	}
	return Out;
}

FString appFromUtf8(const char* Text)
{
	std::u16string Out;
	const unsigned char* P = (const unsigned char*)Text;
	while (P && *P)
	{
		DWORD C = *P;
		// The lead byte tells how many bytes follow; -1 marks a stray continuation byte or a lead
		// of 0xF8 and above.
		INT Extra = C < 0x80 ? 0 : (C >> 5) == 6 ? 1 : (C >> 4) == 14 ? 2 : (C >> 3) == 30 ? 3 : -1;
		if (Extra < 0)
		{
			Out += u'\xFFFD';
			P++;
			continue;
		}
		// Drops the length marker from the lead byte, leaving 5, 4 or 3 bits for 1, 2 or 3
		// following bytes.
		C &= Extra ? (0x3F >> Extra) : 0x7F;
		INT Taken = 1;
		// Stops at the first byte that is no continuation, the terminator included, so a cut
		// sequence isn't read past its end. E2 41 gives one U+FFFD and then 'A'.
		for (; Taken <= Extra && (P[Taken] & 0xC0) == 0x80; Taken++)
			C = (C << 6) | (P[Taken] & 0x3F);
		P += Taken;
		if (Taken <= Extra || C > 0x10FFFF || (C >= 0xD800 && C < 0xE000))
			Out += u'\xFFFD';
		else if (C >= 0x10000)
		{
			Out += TCHAR(0xD800 + ((C - 0x10000) >> 10));
			Out += TCHAR(0xDC00 + ((C - 0x10000) & 0x3FF));
		}
		else
			Out += TCHAR(C);
	}
	return FString(Out.c_str());
}

void FOutputDeviceStdout::Serialize(const TCHAR* Text, EName Event)
{
	std::string Line = appToUtf8(Text);
	Line += '\n';
	std::fwrite(Line.data(), 1, Line.size(), stdout);
	std::fflush(stdout);
}

void FOutputDeviceError::Serialize(const TCHAR* Text, EName Event)
{
	// The text is flushed first because abort ends the process without promising to flush streams.
	std::fprintf(stderr, "Critical: %s\n", appToUtf8(Text).c_str());
	std::fflush(stderr);
	std::abort();
}

void appErrorf(const TCHAR* Fmt, ...)
{
	va_list Args;
	va_start(Args, Fmt);
	FString Text = appVformat(Fmt, Args);
	va_end(Args);
	GError->Serialize(*Text, NAME_None);
	// Keeps this function from returning even if the device behind GError does; callers go on as
	// if the failed check had held.
	std::abort();
}
