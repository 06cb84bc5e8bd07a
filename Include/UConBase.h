// The conversation object model: every part of a conversation file that script
// sees is an engine object of one of these classes. UConBase is the common base;
// UConFileHeader is one per registered file, UConFlagRef one per flag reference,
// UConChoice one per choice of a choice event. The classes hold data only, in the
// layout of their script declarations.
//
// Fields whose meaning belongs to script carry their kind and their position in
// the declaration (Text3 is the third field, a string). Strings and arrays are the
// non-initialising kinds, so a new object keeps its class defaults until the
// reader writes a field; bools are bits of one 32-bit word, from bit 0 on.
#pragma once

#include "HalvrinNative.h"

class HALVRIN_API UConBase : public UObject
{
	DECLARE_HALVRIN_CLASS(UConBase, UObject)

protected:
	UConBase();
};

class HALVRIN_API UConFlagRef : public UConBase
{
	DECLARE_HALVRIN_CLASS(UConFlagRef, UConBase)

public:
	FStringNoInit Text1; // string
	DWORD bFlag2 : 1;    // bool
	INT Int3;            // int32

protected:
	UConFlagRef();
};

class HALVRIN_API UConChoice : public UConBase
{
	DECLARE_HALVRIN_CLASS(UConChoice, UConBase)

public:
	FStringNoInit Text1;                 // string
	FStringNoInit Text2;                 // optional string
	DWORD bFlag3 : 1;                    // bool, before Text2 in the file
	INT Int4;                            // int32, in the file only after a non-empty Text2; else 0
	FStringNoInit Text5;                 // string
	FStringNoInit Text6;                 // string
	TArrayNoInit<UConFlagRef*> FlagRefs; // flag-reference records
	INT Value8;                          // script only

protected:
	UConChoice();
};

class HALVRIN_API UConFileHeader : public UConBase
{
	DECLARE_HALVRIN_CLASS(UConFileHeader, UConBase)

public:
	INT Version;                // file version; the later records' layout depends on it
	QWORD Value2;               // 8 bytes, kept as the file holds them
	FStringNoInit Text3;        // string
	QWORD Value4;               // 8 bytes, kept as the file holds them
	FStringNoInit Text5;        // string
	FStringNoInit Text6;        // string
	FStringNoInit Text7;        // string
	TArrayNoInit<INT> Missions; // the missions whose dialogues the file holds

protected:
	UConFileHeader();
};
