// Writes script code for tests the way the script compiler would, so that a test
// calls a native exactly as script does without spelling out bytes:
//
//     ScriptBuilder Script(UGameFlags::StaticClass());
//     UProperty* Value = Script.Local(TEXT("Value"), CPT_Int);
//     Script.Let(Script.Var(Value), Script.Call(GetFlag, {Script.Str(TEXT("Door")), Script.Omitted()}));
//     ScriptRun Run(Object, Script.Finish());
//     Run.Execute();
//     EXPECT_EQ(Run.Get<INT>(Value), 3);
//
// Expressions are byte strings that can be nested; statements go straight into the
// function being built.
//
// A script function with parameters and a result, such as an event that native code
// raises with ProcessEvent, declares its parameters first, in order, then its
// result, then its locals:
//
//     ScriptBuilder Event(AHalvrinNpcPawn::StaticClass(), TEXT("EnableCloak"));
//     UProperty* bEnable = Event.Param(TEXT("bEnable"), CPT_Bool);
//     Event.Hook([&](UObject*, FFrame& Stack) { Seen = *(UBOOL*)(Stack.Locals + bEnable->Offset); });
//     Event.Finish();
//     struct { UBOOL bEnable; } Parms = {1};
//     Pawn->ProcessEvent(Pawn->FindFunctionChecked(FName(TEXT("EnableCloak"), FNAME_Find)), &Parms);
//
// Parameters lie at the start of the frame as the fields of a C++ structure of the
// same types would (ParmsSize ends after the last one); Return writes the result.
// Code that would need a jump or skip beyond 64 KiB throws std::length_error.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "Core.h"

typedef std::vector<BYTE> ScriptCode;

class ScriptBuilder
{
public:
	// A script function of Class; run it on an object of Class (or a subclass).
	explicit ScriptBuilder(UClass* Class, const TCHAR* Name = TEXT("TestScript"));

	// Parameters, in declaration order, before any local; then the result, if any.
	UProperty* Param(const TCHAR* Name, EPropertyKind Kind);
	UProperty* ParamStruct(const TCHAR* Name, UStruct* Struct);
	UProperty* ReturnValue(EPropertyKind Kind);

	// Local variables of the function's frame, zero at the start of a run.
	UProperty* Local(const TCHAR* Name, EPropertyKind Kind);
	UProperty* LocalArray(const TCHAR* Name, EPropertyKind ElementKind);
	UProperty* LocalStructArray(const TCHAR* Name, UStruct* Element);
	UProperty* LocalStruct(const TCHAR* Name, UStruct* Struct);

	// Expressions.
	ScriptCode Var(UProperty* LocalProperty) const;       // a local variable
	ScriptCode Member(UProperty* InstanceProperty) const; // a variable of the frame's object
	ScriptCode Int(INT Value) const;
	ScriptCode Float(FLOAT Value) const;
	ScriptCode Byte(BYTE Value) const;
	ScriptCode Bool(bool Value) const;
	ScriptCode Str(const TCHAR* Value) const;
	ScriptCode Name(FName Value) const;
	ScriptCode Object(UObject* Value) const;
	ScriptCode None() const;
	ScriptCode Vector(FLOAT X, FLOAT Y, FLOAT Z) const;
	ScriptCode Rotator(INT Pitch, INT Yaw, INT Roll) const;
	// A value of Struct: one expression per property, supers' first, in declaration order.
	ScriptCode Struct(UStruct* Struct, std::initializer_list<ScriptCode> Values) const;
	ScriptCode Omitted() const; // an optional argument left out
	// The arguments of a call and the end of its parameters: what a native reads.
	ScriptCode Arguments(std::initializer_list<ScriptCode> Args, bool bDebugInfo = false) const;
	// A call on the frame's object; with bDebugInfo a debug expression follows the
	// end of the parameters, as the script compiler writes in debug builds.
	ScriptCode Call(UFunction* Function, std::initializer_list<ScriptCode> Args, bool bDebugInfo = false) const;
	// A call on another object: Target.Function(Args). When Target is None the call
	// is skipped and the callee's result size of zeros stands in for its result.
	ScriptCode CallOn(const ScriptCode& Target, UFunction* Function, std::initializer_list<ScriptCode> Args,
	        bool bDebugInfo = false) const;

	// Statements.
	void Do(const ScriptCode& Expression);
	void Let(const ScriptCode& Variable, const ScriptCode& Value);
	// foreach Iterator(...) { Body }; Body writes the loop's statements.
	void ForEach(const ScriptCode& IteratorCall, const std::function<void()>& Body);
	// Leaves the innermost ForEach.
	void Break();
	// if (Condition) { Body }
	void If(const ScriptCode& Condition, const std::function<void()>& Body);
	// Runs Hook at this point of the code, with the running object and frame.
	void Hook(const FScriptHook& Hook);
	// return Value;
	void Return(const ScriptCode& Value);

	// Ends the code; the function can then be run.
	UFunction* Finish();

private:
	void Emit(const ScriptCode& Code);
	INT Position() const;
	void PatchWord(INT At, INT Value);
	INT NewParamOffset(INT Alignment, INT Size);
	INT NewLocalOffset(INT Size);

	UFunction* Function;
	ScriptCode Code;
	INT FrameSize;
	bool bHasLocals;                            // parameters come before every local
	std::vector<std::vector<INT>> BreakPatches; // per open ForEach, the jumps to its end
};

// A frame for a finished script function on an object: set locals, Execute, then
// read them.
class ScriptRun
{
public:
	ScriptRun(UObject* Object, UFunction* Function);
	void Execute();
	// Calls NativeFunction as the interpreter does, on the frame's object with the
	// frame at the start of the code, which holds its arguments; Result is its
	// result. A function that is no native fails as it fails in script code.
	void CallNative(UFunction* NativeFunction, void* Result);
	~ScriptRun();
	ScriptRun(const ScriptRun&) = delete;
	ScriptRun& operator=(const ScriptRun&) = delete;

	template <class T>
	T& Get(UProperty* LocalProperty)
	{
		return *(T*)(Locals + LocalProperty->Offset);
	}

private:
	UObject* Object;
	UFunction* Function;
	std::vector<BYTE> Memory;
	BYTE* Locals;
};
