// The engine's dynamic arrays and strings. FArray is the untyped storage (data,
// count, capacity: 12 bytes on x86) that script variables share with native code;
// TArray adds the element type, FString is a zero-terminated TCHAR array.
// All storage comes from GMalloc.
#pragma once

#include <cstring>
#include <new>
#include <type_traits>

#include "FMalloc.h"

CORE_API void appErrorf(const TCHAR* Fmt, ...);

class CORE_API FArray
{
public:
	void* GetData() { return Data; }
	const void* GetData() const { return Data; }
	INT Num() const { return ArrayNum; }
	INT GetSlack() const { return ArrayMax - ArrayNum; }
	UBOOL IsValidIndex(INT Index) const { return Index >= 0 && Index < ArrayNum; }

	// Drops every element and keeps room for Slack of them.
	void Empty(INT ElementSize, INT Slack = 0);
	// Appends Count uninitialised elements; returns the index of the first.
	INT Add(INT Count, INT ElementSize);
	INT AddZeroed(INT ElementSize, INT Count = 1);
	void Insert(INT Index, INT Count, INT ElementSize);
	// Without bAllowShrinking the array keeps its room, however much of it is unused.
	void Remove(INT Index, INT Count, INT ElementSize, UBOOL bAllowShrinking = 1);
	void Shrink(INT ElementSize);

protected:
	constexpr FArray() : Data(nullptr), ArrayNum(0), ArrayMax(0) {}
	FArray(ENoInit) {}
	~FArray()
	{
		if (Data)
			appFree(Data);
		Data = nullptr;
		ArrayNum = ArrayMax = 0;
	}
	void Realloc(INT ElementSize);

	void* Data;
	INT ArrayNum;
	INT ArrayMax;
};

template <class T>
class TArray : public FArray
{
public:
	typedef T ElementType;

	constexpr TArray() {}
	TArray(ENoInit) : FArray(E_NoInit) {}
	TArray(const TArray& Other) : FArray() { CopyFrom(Other); }
	~TArray() { DestructRange(0, ArrayNum); }

	TArray& operator=(const TArray& Other)
	{
		if (this != &Other)
		{
			Empty(Other.ArrayNum);
			CopyFrom(Other);
		}
		return *this;
	}

	T* GetTypedData() { return (T*)Data; }
	const T* GetTypedData() const { return (const T*)Data; }
	T& operator()(INT Index)
	{
		if (!IsValidIndex(Index))
			appErrorf(TEXT("Array index %i out of bounds (%i)"), Index, ArrayNum);
		return ((T*)Data)[Index];
	}
	const T& operator()(INT Index) const { return const_cast<TArray&>(*this)(Index); }
	T& operator[](INT Index) { return (*this)(Index); }
	const T& operator[](INT Index) const { return (*this)(Index); }
	T& Last(INT Back = 0) { return (*this)(ArrayNum - Back - 1); }

	T* begin() { return GetTypedData(); }
	T* end() { return GetTypedData() + ArrayNum; }
	const T* begin() const { return GetTypedData(); }
	const T* end() const { return GetTypedData() + ArrayNum; }

	// New elements are zero-filled, which is the empty value of every element type
	// the engine keeps in arrays (numbers, references, strings, nested arrays).
	INT Add(INT Count = 1) { return FArray::AddZeroed(sizeof(T), Count); }
	INT AddZeroed(INT Count = 1) { return FArray::AddZeroed(sizeof(T), Count); }
	INT AddItem(const T& Item)
	{
		T Copy(Item);
		INT Index = FArray::Add(1, sizeof(T));
		new (&((T*)Data)[Index]) T(static_cast<T&&>(Copy));
		return Index;
	}
	INT FindItemIndex(const T& Item) const
	{
		for (INT Index = 0; Index < ArrayNum; Index++)
			if (((const T*)Data)[Index] == Item)
				return Index;
		return INDEX_NONE;
	}
	void Insert(INT Index, INT Count = 1)
	{
		FArray::Insert(Index, Count, sizeof(T));
		std::memset((BYTE*)Data + Index * sizeof(T), 0, Count * sizeof(T));
	}
	void Remove(INT Index, INT Count = 1, UBOOL bAllowShrinking = 1)
	{
		if (Index < 0 || Count < 0 || Index > ArrayNum - Count)
			appErrorf(TEXT("Array remove %i+%i out of bounds (%i)"), Index, Count, ArrayNum);
		DestructRange(Index, Count);
		FArray::Remove(Index, Count, sizeof(T), bAllowShrinking);
	}
	void Empty(INT Slack = 0)
	{
		DestructRange(0, ArrayNum);
		FArray::Empty(sizeof(T), Slack);
	}
	void Shrink() { FArray::Shrink(sizeof(T)); }
	// Grows with empty elements or drops elements from the end.
	void SetSize(INT NewNum)
	{
		if (NewNum > ArrayNum)
			Add(NewNum - ArrayNum);
		else if (NewNum < ArrayNum)
			Remove(NewNum, ArrayNum - NewNum);
	}

private:
	void CopyFrom(const TArray& Other)
	{
		if (Other.ArrayNum == 0)
			return;
		INT First = FArray::Add(Other.ArrayNum, sizeof(T));
		for (INT Index = 0; Index < Other.ArrayNum; Index++)
			new (&((T*)Data)[First + Index]) T(((const T*)Other.Data)[Index]);
	}
	void DestructRange(INT Index, INT Count)
	{
		if constexpr (!std::is_trivially_destructible<T>::value)
			for (INT I = Index; I < Index + Count; I++)
				((T*)Data)[I].~T();
	}
};

// A script array field whose storage the class defaults already filled.
template <class T>
class TArrayNoInit : public TArray<T>
{
public:
	TArrayNoInit() : TArray<T>(E_NoInit) {}
	TArrayNoInit& operator=(const TArray<T>& Other)
	{
		TArray<T>::operator=(Other);
		return *this;
	}
};

// Appends one element and constructs it in place: new(Array) T(...).
template <class T>
inline void* operator new(size_t Size, TArray<T>& Array)
{
	INT Index = Array.FArray::Add(1, sizeof(T));
	return &Array(Index);
}

class CORE_API FString : protected TArray<TCHAR>
{
public:
	FString() {}
	FString(ENoInit) : TArray<TCHAR>(E_NoInit) {}
	FString(const FString& Other) : TArray<TCHAR>(Other) {}
	FString(const TCHAR* In);
	FString& operator=(const TCHAR* Other);
	FString& operator=(const FString& Other);
	FString& operator+=(const TCHAR* Str);
	FString& operator+=(const FString& Str) { return *this += *Str; }
	FString operator+(const TCHAR* Str) const;
	FString operator+(const FString& Str) const { return *this + *Str; }

	const TCHAR* operator*() const { return Num() ? &(*this)(0) : TEXT(""); }
	TCHAR& operator[](INT Index) { return (*this)(Index); }
	TArray<TCHAR>& GetCharArray() { return *this; }
	const TArray<TCHAR>& GetCharArray() const { return *this; }
	INT Len() const { return Num() ? Num() - 1 : 0; }
	void Empty() { TArray<TCHAR>::Empty(); }

	static FString Printf(const TCHAR* Fmt, ...);
};

// A script string field whose storage the class defaults already filled.
class CORE_API FStringNoInit : public FString
{
public:
	FStringNoInit() : FString(E_NoInit) {}
	FStringNoInit& operator=(const TCHAR* Other)
	{
		FString::operator=(Other);
		return *this;
	}
	FStringNoInit& operator=(const FString& Other)
	{
		FString::operator=(Other);
		return *this;
	}
};

CORE_API INT appStrlen(const TCHAR* Str);
// Copies Count bytes between blocks that do not overlap.
CORE_API void* appMemcpy(void* Dest, const void* Src, INT Count);

// An array that the engine may leave in its package file until first use: Load brings the
// elements in, Unload lets them go while the package keeps them. Objects made at run time hold
// their elements in memory from the start. There are no package files here, so an unloaded
// array keeps its elements aside, where Load finds them again.
template <class T>
class TLazyArray : public TArray<T>
{
public:
	// Brings the elements in when they are not; an array in memory stays as it is.
	void Load()
	{
		if (!bUnloaded)
			return;
		static_cast<TArray<T>&>(*this) = Saved;
		Saved.Empty();
		bUnloaded = false;
	}
	// Empties the array in memory; the next Load gives back what it held.
	void Unload()
	{
		if (bUnloaded)
			return;
		Saved = *this;
		TArray<T>::Empty();
		bUnloaded = true;
	}

private:
	TArray<T> Saved;        // the elements while they are unloaded
	bool bUnloaded = false; // zero, as arrays made zero-filled are, means in memory
};
