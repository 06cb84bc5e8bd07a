// One dialogue of a conversation file: its identifier, name and owner, by which
// script finds it, the flag references that gate it and its events in order. Field
// names follow the convention of UConBase.h.
#pragma once

#include "UConBase.h"

class UConEvent;

class HALVRIN_API UConDialogue : public UConBase
{
	DECLARE_HALVRIN_CLASS(UConDialogue, UConBase)

public:
	INT ConversationId;                  // as the file holds it; after loading, composed with mission and file
	FStringNoInit Name;                  // the dialogue's name, one of the two query filters
	FStringNoInit Text3;                 // string
	QWORD Value4;                        // 8 bytes, kept as the file holds them
	FStringNoInit Text5;                 // string
	QWORD Value6;                        // 8 bytes, kept as the file holds them
	FStringNoInit Text7;                 // string
	FStringNoInit OwnerName;             // optional string; the other query filter
	FStringNoInit Text9;                 // string, after bFlag10 in the file
	DWORD bFlag10 : 1;                   // bool, before Text9 in the file
	DWORD bFlag11 : 1;                   // bool
	DWORD bFlag12 : 1;                   // bool
	DWORD bFlag13 : 1;                   // bool
	DWORD bFlag14 : 1;                   // bool
	DWORD bFlag15 : 1;                   // bool
	DWORD bFlag16 : 1;                   // bool, in the file from version 28 on; else false
	DWORD bFlag17 : 1;                   // bool
	DWORD bFlag18 : 1;                   // bool
	DWORD bFlag19 : 1;                   // bool
	DWORD bFlag20 : 1;                   // bool
	INT Int21;                           // int32
	TArrayNoInit<UConFlagRef*> FlagRefs; // flag-reference records
	TArrayNoInit<UConEvent*> Events;     // event records, in order
	FLOAT Float24;                       // script only
	INT Value25;                         // script only
	INT Value26;                         // script only

protected:
	UConDialogue();
};
