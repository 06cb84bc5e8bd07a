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
	ScriptCode Omitted() const; // an optional argument left out
	// A call on the frame's object; with bDebugInfo a debug expression follows the
	// end of the parameters, as the script compiler writes in debug builds.
	ScriptCode Call(UFunction* Function, std::initializer_list<ScriptCode> Args, bool bDebugInfo = false) const;
	// A call on another object: Target.Function(Args).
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

	// Ends the code; the function can then be run.
	UFunction* Finish();

private:
	void Emit(const ScriptCode& Code);
	INT Position() const;
	void PatchWord(INT At, INT Value);

	UFunction* Function;
	ScriptCode Code;
	INT FrameSize;
	std::vector<std::vector<INT>> BreakPatches; // per open ForEach, the jumps to its end
};

// A frame for a finished script function on an object: set locals, Execute, then
// read them.
class ScriptRun
{
public:
	ScriptRun(UObject* Object, UFunction* Function);
	void Execute();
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
