// Package files: the format in which UObject::SavePackage writes a package's objects
// and UObject::LoadPackage reads them back, and the loader that ties every loaded
// object to its file until UObject::ResetLoaders detaches it.
//
// A package file holds objects through the properties their classes declare; code and
// classes are never in one. Every number is little-endian:
//
//   Header    "HLPK" tag, DWORD version (PackageFileVersion), DWORD size of the whole file
//   Names     DWORD count; each name a WORD length (1 to NAME_SIZE - 1) and that many
//             UTF-16 units, none of them 0
//   Imports   DWORD count; each the objects outside the package that the file refers to:
//             DWORD class package name, DWORD class name, INT outer (0 for none, else an
//             earlier import), DWORD object name
//   Exports   DWORD count; each an object of the package: INT class (an import), INT outer
//             (0 for the package, else an earlier export), DWORD object name, DWORD object
//             flags, DWORD data size and the data: the object's tagged properties
//
// Names are indexes into the file's name table. A reference to an object is an INT:
// 0 None, N > 0 export N - 1, N < 0 import -N - 1. What a file cannot hold is saved
// as None: destroyed and transient objects, objects of transient classes, and what
// lies in the transient package. An import that the loading process lacks loads as
// None, with a line in the log.
//
// Tagged properties: each tag a DWORD name, a BYTE kind (EPropertyKind), a DWORD array
// element, a DWORD value size and the value; PackageEndOfProperties in place of a name
// ends the list. An object keeps only the values that differ from its class's defaults;
// a loaded object starts from the defaults and takes the tags whose name and kind match
// a property of its class, and passes over the others. Values: a byte 1 byte, an int or
// a float 4, a bool 1 (0 or 1), an object a reference, a name a DWORD name, a string a
// DWORD length and that many UTF-16 units, an array a BYTE element kind, a DWORD count
// and each element's value, a structure its tagged properties.
#pragma once

#include "UnObject.h"

enum EPackageFile : DWORD
{
	PackageFileTag = 0x4B504C48, // "HLPK" read as a little-endian DWORD
	PackageFileVersion = 1,
	PackageHeaderSize = 12,
	PackageEndOfProperties = 0xFFFFFFFF,
	// Structures inside structures and arrays inside arrays: no class declares more
	// than a few levels, so a file that nests deeper is not one of ours.
	PackageMaxValueDepth = 16,
	// Object flags a file keeps: the rest describe the object's life in one process.
	PackageSavedObjectFlags = RF_Transactional | RF_Public | RF_Standalone,
};

// The load flags that UObject::LoadPackage heeds; it takes any others and ignores them.
enum ELoadFlags : DWORD
{
	LOAD_None = 0x0000,
	LOAD_NoWarn = 0x0002, // a package that does not load leaves no line in the log
};

// The loader of one package file: the package it filled and the objects it made from
// the file's exports. Each object's Linker names its loader and its LinkerIndex its
// export; the package's Linker names its loader too. An object that has since been
// freed is recognised by its slot in the object table and left alone.
class CORE_API FLinkerLoad
{
public:
	explicit FLinkerLoad(const TCHAR* InFilename);
	FLinkerLoad(const FLinkerLoad&) = delete;
	FLinkerLoad& operator=(const FLinkerLoad&) = delete;

	UPackage* GetPackage() const { return Package; }
	const FString& GetFilename() const { return Filename; }
	// Whether the package still lives and is still this loader's.
	UBOOL IsPackageAlive() const;
	// Sizes the loader for the file's exports before any object is made.
	void ReserveExports(INT Count);
	// Ties the package, then each object made from export ExportIndex, to the loader.
	void AttachPackage(UPackage* InPackage);
	void Attach(UObject* Object, INT ExportIndex);
	// Unties the package and every object of the loader that still lives.
	void Detach();

private:
	struct FLoadedObject
	{
		UObject* Object;
		INT ObjectIndex; // the object's slot in UObject::GObjObjects when it was tied
	};
	static UBOOL IsTied(const FLoadedObject& Loaded, const FLinkerLoad* Linker);

	UPackage* Package;
	INT PackageIndex;
	FString Filename;
	TArray<FLoadedObject> Objects;
};

// The loaders of the packages loaded and not reset since, in load order.
CORE_API TArray<FLinkerLoad*>& GetObjLoaders();
// Drops the loaders whose package is gone: the garbage collector frees packages
// without telling their loaders.
CORE_API void DropDeadLoaders();
// The live loader of Package, or null.
CORE_API FLinkerLoad* FindLoader(UPackage* Package);

// Whether Object lies inside Outer, directly or through the outers between them.
CORE_API UBOOL IsObjectIn(const UObject* Object, const UObject* Outer);
// A path as the C library opens it: the engine takes either separator.
CORE_API std::string appNativeFilePath(const TCHAR* Path);
