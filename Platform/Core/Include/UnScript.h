// The script frame and the interpreter of script code. A native reads its
// arguments by stepping the caller's frame over each argument expression; the
// interpreter leaves the address of a variable argument in GPropAddr.
//
// Code layout (our engine's own; numbers are little-endian):
//   EX_LocalVariable, EX_InstanceVariable  INT property id
//   EX_ArrayElement                        index expression, fixed-size array variable expression
//   EX_StructMember                        INT member property id, structure variable expression
//   EX_FinalFunction                       INT function id, arguments, EX_EndFunctionParms
//   EX_Context                             object expression, WORD skip, BYTE size, call
//   EX_Let                                 variable expression, value expression
//   EX_Jump                                WORD code offset
//   EX_JumpIfNot                           WORD code offset, bool expression
//   EX_Iterator                            iterator call, WORD offset of its EX_IteratorPop,
//                                          body, EX_IteratorNext, EX_IteratorPop
//   EX_DebugInfo                           INT line
//   EX_Hook                                INT hook id (a native callback for tests)
//   constants                              their value; strings zero-terminated
//   EX_RotationConst                       INT pitch, yaw, roll
//   EX_StructConst                         INT structure's object index, one value
//                                          expression per property in declaration
//                                          order (the super's first), EX_EndStructConst
#pragma once

#include <functional>

#include "UnObject.h"

enum EExprToken : BYTE
{
	EX_LocalVariable = 0x00,
	EX_InstanceVariable = 0x01,
	EX_Return = 0x04,
	EX_Jump = 0x06,
	EX_JumpIfNot = 0x07,
	EX_Nothing = 0x0B,
	EX_Let = 0x0F,
	EX_ArrayElement = 0x10,
	EX_EndFunctionParms = 0x16,
	EX_Context = 0x19,
	EX_FinalFunction = 0x1C,
	EX_IntConst = 0x1D,
	EX_FloatConst = 0x1E,
	EX_StringConst = 0x1F,
	EX_ObjectConst = 0x20,
	EX_NameConst = 0x21,
	EX_RotationConst = 0x22,
	EX_VectorConst = 0x23,
	EX_ByteConst = 0x24,
	EX_IntZero = 0x25,
	EX_IntOne = 0x26,
	EX_True = 0x27,
	EX_False = 0x28,
	EX_NoObject = 0x2A,
	EX_IntConstByte = 0x2C,
	EX_Iterator = 0x2F,
	EX_IteratorPop = 0x30,
	EX_IteratorNext = 0x31,
	EX_UnicodeStringConst = 0x34,
	EX_StructMember = 0x36,
	EX_StructConst = 0x3B,
	EX_EndStructConst = 0x3C,
	EX_DebugInfo = 0x42,
	EX_Hook = 0x5A,
	EX_EndCode = 0x53,
};

struct CORE_API FFrame : public FOutputDevice
{
	UStruct* Node;   // the running function
	UObject* Object; // the object whose code runs
	BYTE* Code;      // next code byte
	BYTE* Locals;    // the function's frame

	FFrame(UObject* InObject, UStruct* InNode, BYTE* InLocals);
	// Evaluates one expression in Context; its value goes to Result when that is set.
	void Step(UObject* Context, void* const Result);
	INT ReadInt();
	FLOAT ReadFloat();
	INT ReadWord();
	BYTE ReadByte();
	FName ReadName();
	UObject* ReadObject();
	UProperty* ReadProperty();
	void Serialize(const TCHAR* Text, EName Event) override;
};

extern CORE_API BYTE* GPropAddr;
extern CORE_API UObject* GPropObject;
extern CORE_API UProperty* GProperty;

// A callback that EX_Hook runs inside script code, with the object and frame.
typedef std::function<void(UObject* Context, FFrame& Stack)> FScriptHook;
CORE_API INT appRegisterScriptHook(const FScriptHook& Hook);

// Runs the statements of Stack from its code position until EX_Return or EX_EndCode.
CORE_API void appExecuteStatements(FFrame& Stack);
