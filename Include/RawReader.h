// The bounds-checked cursor over a conversation-file image. Every read, skip and
// seek is checked against the bytes left before it is made, and every length or
// count that comes from the file is checked here before anything is sized for it,
// so the cursor never leaves the image. A failed check throws the out-of-range
// error "RawReader EOF".
#pragma once

#include <cassert>

#include "Core.h"
#include "ModuleLimits.h"

class RawReader
{
public:
	RawReader(const BYTE* InBegin, const BYTE* InEnd) : Begin(InBegin), End(InEnd), Cursor(InBegin)
	{
		// Every bound below rests on this: an end before the beginning would make the
		// bytes left wrap to about 4 GiB.
		assert(InBegin <= InEnd && "a reader's image ends at or after its beginning");
	}

	INT Tell() const { return INT(Cursor - Begin); }
	// A negative position is a huge unsigned count and fails like any other.
	void Seek(INT Position)
	{
		Cursor = Begin;
		Skip(DWORD(Position));
	}
	void Skip(DWORD Count)
	{
		Check(Count);
		Cursor += Count;
	}
	void Check(DWORD Count) const;
	void ReadBytes(void* Destination, DWORD Count);
	bool AtEnd() const { return Cursor >= End; }
	DWORD BytesLeft() const { return DWORD(End - Cursor); }
	// The next Count bytes, in place; the cursor moves past them.
	const BYTE* Take(DWORD Count)
	{
		Check(Count);
		const BYTE* Bytes = Cursor;
		Cursor += Count;
		return Bytes;
	}
	// A little-endian signed 32-bit integer.
	INT ReadInt();
	// Exactly as many bytes as Target has.
	template <class T>
	void Read(T& Target)
	{
		ReadBytes(&Target, sizeof(T));
	}

	// A string length taken from the file: 0 <= Length <= bytes left.
	void CheckLength(INT Length) const;
	// An array or dialogue count taken from the file: every element takes at least
	// ConMinElementSize bytes, so 0 <= Count and 4 * Count <= bytes left.
	void CheckCount(INT Count) const;

private:
	[[noreturn]] static void Fail();

	const BYTE* Begin;
	const BYTE* End;
	const BYTE* Cursor;
};
