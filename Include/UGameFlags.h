// Game flags: named 32-bit values, each with an expiry level, held in one store for
// the whole process. Script reaches the store only through the natives of UGameFlags,
// and takes it out and puts it back as packed bytes that saved games keep.
//
// A flag lies under its key, the name lower-cased one 16-bit unit at a time, so
// names that differ only in letter case are one flag. Keys sort by unsigned 16-bit
// code units, a key before every longer key it begins.
//
// Packed record, one per flag in key order, back to back with nothing between:
//   Id          the low byte of each code unit of Id, no length, no terminator
//   length code n, 0 to 3: the most significant non-zero byte of Value (0 for 0)
//   Value       bytes 0 to n of Value, least significant first
//   Expiration  the low byte of Expiration
// The Id ends at the first byte of 0x20 or below, so an Id survives a round trip
// only when every unit lies in 0x21 to 0xFF, and an Expiration only in 0 to 255.
#pragma once

#include <map>
#include <string>

#include "HalvrinNative.h"
#include "ModuleAllocator.h"
#include "ModuleLimits.h"

// The flag record, mirrored by a script struct (Id, Value, Expiration in that order).
struct HALVRIN_API FFlag
{
	FString Id;     // the name, in the letter case in which it was last stored
	INT Value;      // the flag's value
	INT Expiration; // 0 never expires; else DeleteExpiredFlags at this level or above removes it

	FFlag();
	FFlag(const FFlag& Other);
	FFlag& operator=(const FFlag& Other);
	~FFlag();
};

#if defined(__i386__)
static_assert(sizeof(FFlag) == 20, "FFlag has the script struct's size");
#endif

// A key: code units without a terminator. char16_t is unsigned, so the string's own
// comparison is the key order.
typedef TModuleString<TCHAR> FlagKey;

// The Len() code units of Id, in their own case.
FlagKey MakeKey(const FString& Id);
// Key lower-cased in place by CharLowerBuffW; the length stays.
FlagKey MakeLowerKey(FlagKey Key);
// The key under which a flag named Id lies.
FlagKey MakeLowerKey(const FString& Id);

// The store: every record lies under MakeLowerKey of its own Id.
class GameFlagMap
{
public:
	typedef TModuleMap<FlagKey, FFlag> FlagTree;

	// Stores a copy of Flag, replacing the whole record of its key.
	void Set(const FFlag& Flag);
	// The record of Id's key, or null.
	const FFlag* Find(const FString& Id) const;
	void Delete(const FString& Id);
	void DeleteAll();
	// Removes every record whose Expiration is non-zero and at most Level.
	void DeleteExpired(INT Level);
	// Empties Ids, then appends each record's Id (bKeepOriginalCase) or its key, in key order.
	void GetIds(bool bKeepOriginalCase, TArray<FString>& Ids) const;
	// Empties Bytes, then appends the packed record of every flag in key order.
	void Export(TArray<BYTE>& Bytes) const;
	// Empties the store, then stores each packed record of Bytes, a later record of
	// a key replacing an earlier one. A record cut short or with a length code
	// above 3 ends the import silently; the records before it stay.
	void Import(const BYTE* Bytes, DWORD Count);

	const FlagTree& GetFlags() const { return Flags; }

private:
	// Sets Scratch to the key of Id; lookups reuse it so that they allocate nothing.
	const FlagKey& LookupKey(const FString& Id) const;

	FlagTree Flags;
	mutable FlagKey Scratch;
};

// The process's store, created at start-up and never freed.
GameFlagMap& GetGameFlagMap();

class HALVRIN_API UGameFlags : public UObject
{
	DECLARE_HALVRIN_CLASS(UGameFlags, UObject)

protected:
	UGameFlags();

public:
	// Every object of the class, its default object included, reaches the one store.
	void execImportFlagsFromArray(FFrame& Stack, void* const Result);
	void execExportFlagsToArray(FFrame& Stack, void* const Result);
	void execGetAllFlagIds(FFrame& Stack, void* const Result);
	void execDeleteExpiredFlags(FFrame& Stack, void* const Result);
	void execDeleteAllFlags(FFrame& Stack, void* const Result);
	void execDeleteFlag(FFrame& Stack, void* const Result);
	void execGetFlag(FFrame& Stack, void* const Result);
	void execSetFlag(FFrame& Stack, void* const Result);
};
