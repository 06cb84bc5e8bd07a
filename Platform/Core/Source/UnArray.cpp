// Array storage and strings.
#include "Core.h"

#include <climits>

// Keeps array elements as raw bytes in one block, and builds strings on top of that. Callers pass
// the element size each time; the growing and shrinking methods set ArrayMax first and then call
// Realloc, which fits the block to it and frees it at zero bytes. Elements are moved bytewise,
// without constructors or destructors, and a resize can move the block, so pointers into it do not
// survive one. A string made here either has no elements or ends in a terminator that Num counts.
void FArray::Realloc(INT ElementSize)
{
	SQWORD Bytes = SQWORD(ArrayMax) * ElementSize;
	if (Bytes > INT_MAX)
		appErrorf(TEXT("Array of %i elements of %i bytes is too large"), ArrayMax, ElementSize);
	if (Bytes == 0)
	{
		if (Data)
			appFree(Data);
		Data = nullptr;
		return;
	}
	void* NewData = appRealloc(Data, DWORD(Bytes), TEXT("FArray"));
	if (!NewData)
		appErrorf(TEXT("Out of memory growing an array to %i bytes"), INT(Bytes));
	Data = NewData;
}

void FArray::Empty(INT ElementSize, INT Slack)
{
	if (Slack < 0)
		appErrorf(TEXT("Array slack %i is negative"), Slack);
	ArrayNum = 0;
	// A block that already has the wanted size is kept; a Slack of 0 frees it through Realloc.
	if (ArrayMax != Slack)
	{
		ArrayMax = Slack;
		Realloc(ElementSize);
	}
}

// The room an array of NewNum elements gets, with slack so that repeated appends
// stay linear; never more elements than bytes fit in an INT. All growth of every
// array is reckoned here, in 64 bits.
static INT GrownMax(INT NewNum, INT ElementSize)
{
	const SQWORD Limit = INT_MAX / ElementSize;
	const SQWORD WithSlack = SQWORD(NewNum) + 3 * SQWORD(NewNum) / 8 + 32;
	// For 8 elements of 4 bytes this gives 8 + 3 + 32 = 43. A NewNum past Limit is returned as it
	// is, so that Realloc reports it.
	return INT(WithSlack < Limit ? WithSlack : (NewNum <= Limit ? Limit : NewNum));
}

INT FArray::Add(INT Count, INT ElementSize)
{
	// Subtracting from INT_MAX keeps the test itself from overflowing.
	if (Count < 0 || Count > INT_MAX - ArrayNum)
		appErrorf(TEXT("Array add of %i elements to %i is out of range"), Count, ArrayNum);
	INT Index = ArrayNum;
	ArrayNum += Count;
	if (ArrayNum > ArrayMax)
	{
		ArrayMax = GrownMax(ArrayNum, ElementSize);
		Realloc(ElementSize);
	}
	return Index;
}

INT FArray::AddZeroed(INT ElementSize, INT Count)
{
	INT Index = Add(Count, ElementSize);
	if (Count)
		std::memset((BYTE*)Data + SQWORD(Index) * ElementSize, 0, size_t(Count) * ElementSize);
	return Index;
}

// The gap is not cleared: it holds leftover bytes until the caller fills it.
void FArray::Insert(INT Index, INT Count, INT ElementSize)
{
	if (Index < 0 || Index > ArrayNum)
		appErrorf(TEXT("Array insert at %i is out of bounds (%i)"), Index, ArrayNum);
	INT OldNum = ArrayNum;
	// Add rejects a bad Count before any element moves, and may move the block, so Data is read
	// only afterwards.
	Add(Count, ElementSize);
	std::memmove((BYTE*)Data + SQWORD(Index + Count) * ElementSize, (BYTE*)Data + SQWORD(Index) * ElementSize,
	        size_t(OldNum - Index) * ElementSize);
}

void FArray::Remove(INT Index, INT Count, INT ElementSize, UBOOL bAllowShrinking)
{
	if (Index < 0 || Count < 0 || Index > ArrayNum - Count)
		appErrorf(TEXT("Array remove %i+%i is out of bounds (%i)"), Index, Count, ArrayNum);
	if (Count == 0)
		return;
	std::memmove((BYTE*)Data + SQWORD(Index) * ElementSize, (BYTE*)Data + SQWORD(Index + Count) * ElementSize,
	        size_t(ArrayNum - Index - Count) * ElementSize);
	ArrayNum -= Count;
	// Give memory back only when much of it is unused, so that a shrinking array
	// does not reallocate on every removal. Reckoned in 64 bits, as growth is.
	const SQWORD Unused = SQWORD(ArrayMax) - ArrayNum;
	// With ArrayMax 100, 30 elements leave 70 unused and the block shrinks; 40 leave 60, which is
	// too few.
	if (bAllowShrinking && (3 * SQWORD(ArrayNum) < 2 * SQWORD(ArrayMax) || Unused * ElementSize >= 16384) &&
	        (Unused > 64 || ArrayNum == 0))
	{
		ArrayMax = ArrayNum;
		Realloc(ElementSize);
	}
}

void FArray::Shrink(INT ElementSize)
{
	if (ArrayMax != ArrayNum)
	{
		ArrayMax = ArrayNum;
		Realloc(ElementSize);
	}
}

INT appStrlen(const TCHAR* Str)
{
	INT Length = 0;
	while (Str[Length])
		Length++;
	return Length;
}

FString::FString(const TCHAR* In)
{
	if (In && *In)
	{
		INT Length = appStrlen(In);
		TArray<TCHAR>::Add(Length + 1);
		std::memcpy(GetTypedData(), In, (Length + 1) * sizeof(TCHAR));
	}
}

FString& FString::operator=(const TCHAR* Other)
{
	if (Other != **this)
	{
		// The copy is made before the old text goes, so Other may point into this very string. A
		// null Other empties it.
		FString Copy(Other);
		TArray<TCHAR>::operator=(Copy);
	}
	return *this;
}

FString& FString::operator=(const FString& Other)
{
	if (this != &Other)
		TArray<TCHAR>::operator=(Other);
	return *this;
}

FString& FString::operator+=(const TCHAR* Str)
{
	if (!Str || !*Str)
		return *this;
	// Str may lie in this string's own block, which the Add below can move.
	FString Tail(Str);
	INT Length = Tail.Len();
	if (Num() == 0)
		return *this = Tail;
	// The old terminator is overwritten: "ab" plus "cd" has End 2, grows from 3 to 5 elements and
	// copies 3, the new terminator included.
	INT End = Num() - 1;
	TArray<TCHAR>::Add(Length);
	std::memcpy(GetTypedData() + End, *Tail, (Length + 1) * sizeof(TCHAR));
	return *this;
}

FString FString::operator+(const TCHAR* Str) const
{
	FString Result(*this);
	Result += Str;
	return Result;
}

FString FString::Printf(const TCHAR* Fmt, ...)
{
	va_list Args;
	va_start(Args, Fmt);
	FString Result = appVformat(Fmt, Args);
	va_end(Args);
	return Result;
}

void* appMemcpy(void* Dest, const void* Src, INT Count)
{
	// A negative Count would turn into a huge size_t, so it copies nothing.
	return Count > 0 ? std::memcpy(Dest, Src, size_t(Count)) : Dest;
}
