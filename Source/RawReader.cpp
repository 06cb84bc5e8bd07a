// The bounds-checked cursor over a conversation-file image.
#include "RawReader.h"

#include <cstring>
#include <stdexcept>

void RawReader::Fail()
{
	throw std::out_of_range("RawReader EOF");
}

void RawReader::Check(DWORD Count) const
{
	// Compared with what is left, not Cursor + Count with End: a length taken from
	// the file can be large enough to wrap the sum.
	if (Count > BytesLeft())
		Fail();
}

void RawReader::ReadBytes(void* Destination, DWORD Count)
{
	const BYTE* Bytes = Take(Count);
	if (Count)
		std::memcpy(Destination, Bytes, Count);
}

INT RawReader::ReadInt()
{
	const BYTE* Bytes = Take(4);
	return INT(DWORD(Bytes[0]) | (DWORD(Bytes[1]) << 8) | (DWORD(Bytes[2]) << 16) | (DWORD(Bytes[3]) << 24));
}

void RawReader::CheckLength(INT Length) const
{
	if (Length < 0 || DWORD(Length) > BytesLeft())
		Fail();
}

void RawReader::CheckCount(INT Count) const
{
	if (Count < 0 || DWORD(Count) > BytesLeft() / ConMinElementSize)
		Fail();
}
