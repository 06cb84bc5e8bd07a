// The events of a dialogue: UConEvent and its 19 kinds, one engine object per
// event record. EventType holds the kind's code from the moment the object exists,
// and no kind but UConEventJump carries ET_Jump, which the registry relies on when
// it retargets jumps. Field names follow the convention of UConBase.h; the
// comments give each field's token in the record, in file order unless noted.
#pragma once

#include "UConBase.h"

// The type code of an event record.
enum EConEventType : BYTE
{
	ET_Speech = 0,
	ET_Choice = 1,
	ET_SetFlag = 2,
	ET_CheckFlag = 3,
	ET_CheckObject = 4,
	ET_TransferObject = 5,
	ET_MoveCamera = 6,
	ET_Animation = 7,
	ET_Trade = 8,
	ET_Jump = 9,
	ET_Random = 10,
	ET_Trigger = 11,
	ET_AddGoal = 12,
	ET_AddNote = 13,
	ET_AddSkillPoints = 14,
	ET_AddCredits = 15,
	ET_CheckPersona = 16,
	ET_Comment = 17,
	ET_End = 18,
	ET_Max = ET_End,
};

class HALVRIN_API UConEvent : public UConBase
{
	DECLARE_HALVRIN_CLASS(UConEvent, UConBase)

public:
	BYTE EventType;            // the kind's code; never read from the record
	FStringNoInit CommonText;  // string, the first token of every body
	FStringNoInit ScriptTextA; // script only
	FStringNoInit ScriptTextB; // script only
	INT ScriptValue;           // script only

protected:
	UConEvent();
};

class HALVRIN_API UConEventSpeech : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventSpeech, UConEvent)

public:
	enum
	{
		TypeCode = ET_Speech
	};
	INT Int1;            // int32
	FStringNoInit Text2; // string
	FStringNoInit Text3; // optional string
	FStringNoInit Text4; // string
	FStringNoInit Text5; // string
	DWORD bFlag6 : 1;    // bool
	DWORD bFlag7 : 1;    // bool
	DWORD : 30;          // the bools' word is whole, so Byte8 starts a new one
	BYTE Byte8;          // byte value
	INT Value9;          // script only
	INT Value10;         // script only

protected:
	UConEventSpeech();
};

class HALVRIN_API UConEventChoice : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventChoice, UConEvent)

public:
	enum
	{
		TypeCode = ET_Choice
	};
	DWORD bFlag1 : 1;                  // bool, after 4 skipped bytes
	TArrayNoInit<UConChoice*> Choices; // choice records

protected:
	UConEventChoice();
};

class HALVRIN_API UConEventSetFlag : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventSetFlag, UConEvent)

public:
	enum
	{
		TypeCode = ET_SetFlag
	};
	TArrayNoInit<UConFlagRef*> FlagRefs; // flag-reference records

protected:
	UConEventSetFlag();
};

class HALVRIN_API UConEventCheckFlag : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventCheckFlag, UConEvent)

public:
	enum
	{
		TypeCode = ET_CheckFlag
	};
	TArrayNoInit<UConFlagRef*> FlagRefs; // flag-reference records
	FStringNoInit Text2;                 // string

protected:
	UConEventCheckFlag();
};

class HALVRIN_API UConEventCheckObject : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventCheckObject, UConEvent)

public:
	enum
	{
		TypeCode = ET_CheckObject
	};
	FStringNoInit Text1; // optional string
	FStringNoInit Text2; // string
	INT Value3;          // script only

protected:
	UConEventCheckObject();
};

class HALVRIN_API UConEventTransferObject : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventTransferObject, UConEvent)

public:
	enum
	{
		TypeCode = ET_TransferObject
	};
	FStringNoInit Text1; // optional string
	INT Int2;            // int32 from version 27 on; 1 before
	FStringNoInit Text3; // optional string
	FStringNoInit Text4; // optional string
	FStringNoInit Text5; // string
	INT Value6;          // script only
	INT Value7;          // script only
	INT Value8;          // script only

protected:
	UConEventTransferObject();
};

class HALVRIN_API UConEventMoveCamera : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventMoveCamera, UConEvent)

public:
	enum
	{
		TypeCode = ET_MoveCamera
	};
	BYTE Mode;            // byte value; selects which of the fields below the record holds
	BYTE Byte2;           // byte value
	BYTE Byte3;           // byte value
	FVector Vector4;      // mode 2: three floats; else zero
	FRotator Rotator5;    // mode 1: three int32; else zero
	FLOAT Float6;         // mode 1: float after the rotator; else zero
	FLOAT Float7;         // mode 1: float; else zero
	FLOAT Float8;         // mode 1: float; else zero
	INT Value9;           // never in the file: zero
	FStringNoInit Text10; // never in the file: empty

protected:
	UConEventMoveCamera();
};

class HALVRIN_API UConEventAnimation : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventAnimation, UConEvent)

public:
	enum
	{
		TypeCode = ET_Animation
	};
	FStringNoInit Text1;   // optional string
	FStringNoInit Text2;   // string
	BYTE Byte3;            // byte value
	INT Int4;              // int32
	DWORD bFlag5 : 1;      // bool
	INT Value6;            // script only
	FName Name7{E_NoInit}; // script only; keeps its class default
	DWORD bFlag8 : 1;      // script only

protected:
	UConEventAnimation();
};

class HALVRIN_API UConEventTrade : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventTrade, UConEvent)

public:
	enum
	{
		TypeCode = ET_Trade
	};
	FStringNoInit Text1; // optional string
	INT Value2;          // script only

protected:
	UConEventTrade();
};

class HALVRIN_API UConEventJump : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventJump, UConEvent)

public:
	enum
	{
		TypeCode = ET_Jump
	};
	FStringNoInit Text1;      // string
	INT TargetConversationId; // int32: the ConversationId of the dialogue jumped to, composed like it after loading
	INT Value3;               // script only

protected:
	UConEventJump();
};

class HALVRIN_API UConEventRandom : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventRandom, UConEvent)

public:
	enum
	{
		TypeCode = ET_Random
	};
	TArrayNoInit<FString> Texts1; // array of strings
	DWORD bFlag2 : 1;             // bool
	DWORD bFlag3 : 1;             // bool
	DWORD bFlag4 : 1;             // bool
	INT Value5;                   // script only
	DWORD bFlag6 : 1;             // script only

protected:
	UConEventRandom();
};

class HALVRIN_API UConEventTrigger : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventTrigger, UConEvent)

public:
	enum
	{
		TypeCode = ET_Trigger
	};
	FStringNoInit Text1; // string

protected:
	UConEventTrigger();
};

class HALVRIN_API UConEventAddGoal : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventAddGoal, UConEvent)

public:
	enum
	{
		TypeCode = ET_AddGoal
	};
	FStringNoInit Text1; // string
	FStringNoInit Text2; // string, only after a false bFlag3; else it keeps its class default
	DWORD bFlag3 : 1;    // bool, before Text2 in the file
	DWORD bFlag4 : 1;    // bool, only after a false bFlag3; else false

protected:
	UConEventAddGoal();
};

class HALVRIN_API UConEventAddNote : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventAddNote, UConEvent)

public:
	enum
	{
		TypeCode = ET_AddNote
	};
	FStringNoInit Text1; // string
	DWORD bFlag2 : 1;    // script only

protected:
	UConEventAddNote();
};

class HALVRIN_API UConEventAddSkillPoints : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventAddSkillPoints, UConEvent)

public:
	enum
	{
		TypeCode = ET_AddSkillPoints
	};
	INT Int1;            // int32
	FStringNoInit Text2; // string from version 27 on; before, it keeps its class default

protected:
	UConEventAddSkillPoints();
};

class HALVRIN_API UConEventAddCredits : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventAddCredits, UConEvent)

public:
	enum
	{
		TypeCode = ET_AddCredits
	};
	INT Int1; // int32

protected:
	UConEventAddCredits();
};

class HALVRIN_API UConEventCheckPersona : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventCheckPersona, UConEvent)

public:
	enum
	{
		TypeCode = ET_CheckPersona
	};
	BYTE Byte1;          // byte value
	BYTE Byte2;          // byte value
	INT Int3;            // int32
	FStringNoInit Text4; // string

protected:
	UConEventCheckPersona();
};

class HALVRIN_API UConEventComment : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventComment, UConEvent)

public:
	enum
	{
		TypeCode = ET_Comment
	};
	FStringNoInit Text1; // string

protected:
	UConEventComment();
};

class HALVRIN_API UConEventEnd : public UConEvent
{
	DECLARE_HALVRIN_CLASS(UConEventEnd, UConEvent)

public:
	enum
	{
		TypeCode = ET_End
	};

protected:
	UConEventEnd();
};
