/*
 * Assembles script code in memory for tests and runs it. Expression methods return byte strings
 * that nest by concatenation, while statement methods append to the builder's one Code buffer. A
 * jump whose target is not known yet goes in as a zero word and is patched once the statements
 * after it are written; targets count from the start of that buffer. Parameters and locals share
 * one growing frame size, with parameters first. Finish copies the buffer into the function, and a
 * ScriptRun then supplies a zeroed frame of that size, executes the code on it and destroys the
 * values left there.
 */
#include "ScriptBuilder.h"

#include <algorithm>
#include <stdexcept>

// Copies the value's bytes as they lie in memory, in the machine's own byte order and without
// padding between operands.
static void Append(ScriptCode& Code, const void* Data, size_t Size)
{
	Code.insert(Code.end(), (const BYTE*)Data, (const BYTE*)Data + Size);
}

static void AppendInt(ScriptCode& Code, INT Value)
{
	Append(Code, &Value, sizeof(Value));
}

// Code offsets and skips are words: code beyond them cannot be reached.
static WORD CheckedWord(INT Value)
{
	// The check comes before the cast, which would wrap: 0x10000 would become 0 and send a jump to
	// the start of the code.
	if (Value < 0 || Value > 0xFFFF)
		throw std::length_error("script code offset beyond 64 KiB");
	return WORD(Value);
}

static void AppendWord(ScriptCode& Code, INT Value)
{
	WORD Word = CheckedWord(Value);
	Append(Code, &Word, sizeof(Word));
}

static ScriptCode Token(BYTE Value)
{
	return ScriptCode{Value};
}

ScriptBuilder::ScriptBuilder(UClass* Class, const TCHAR* Name)
    : Function(Class->DeclareFunction(Name, 0)), FrameSize(0), bHasLocals(false)
{
}

// The alignment a value of Kind has as a C++ field; a structure's is its widest member's.
static INT KindAlignment(EPropertyKind Kind)
{
	switch (Kind)
	{
	case CPT_Byte:
		return 1;
	case CPT_Int:
	case CPT_Bool:
	case CPT_Float:
	case CPT_Name:
		return 4;
	case CPT_Object:
		return INT(alignof(UObject*));
	case CPT_String:
		return INT(alignof(FString));
	case CPT_Array:
		return INT(alignof(FArray));
	// The kind alone does not tell which structure it is, so ParamStruct and StructAlignment work
	// from the members instead.
	case CPT_Struct:
		return 1;
	}
	return 1;
}

// Walks the structure and its supers and recurses into nested structures. A byte beside a nested
// structure of floats gives 4; a structure without properties gives 1.
static INT StructAlignment(const UStruct* Struct)
{
	INT Alignment = 1;
	for (const UStruct* Part = Struct; Part; Part = Part->GetSuperStruct())
		for (const UProperty* Property : Part->Properties)
			Alignment = std::max(Alignment,
			        Property->Kind == CPT_Struct ? StructAlignment(Property->Struct) : KindAlignment(Property->Kind));
	return Alignment;
}

INT ScriptBuilder::NewParamOffset(INT Alignment, INT Size)
{
	if (bHasLocals)
		throw std::logic_error("a script function declares its parameters before its locals");
	// Rounds up to the next multiple of Alignment: with FrameSize 5 and Alignment 4, (5 + 3) / 4 *
	// 4 puts the parameter at 8.
	const INT Offset = (FrameSize + Alignment - 1) / Alignment * Alignment;
	FrameSize = Offset + Size;
	// Both sizes grow together while there are only parameters; locals later raise PropertiesSize
	// alone, so ParmsSize keeps marking the end of the parameters.
	Function->ParmsSize = FrameSize;
	Function->PropertiesSize = FrameSize;
	return Offset;
}

UProperty* ScriptBuilder::Param(const TCHAR* Name, EPropertyKind Kind)
{
	const INT Offset = NewParamOffset(KindAlignment(Kind), UProperty::KindSize(Kind));
	if (Kind == CPT_Bool)
		return Function->AddBoolProperty(Name, Offset, 1);
	return Function->AddProperty(Name, Kind, Offset);
}

UProperty* ScriptBuilder::ParamStruct(const TCHAR* Name, UStruct* Struct)
{
	const INT Offset = NewParamOffset(StructAlignment(Struct), Struct->GetPropertiesSize());
	return Function->AddStructProperty(Name, Offset, Struct);
}

// The result takes the next slot as a parameter would, so it counts in ParmsSize and must be
// declared before any local. CallOn finds it again by the offset stored here.
UProperty* ScriptBuilder::ReturnValue(EPropertyKind Kind)
{
	UProperty* Property = Param(TEXT("ReturnValue"), Kind);
	Function->ReturnValueOffset = Property->Offset;
	return Property;
}

// Locals follow the parameters, each on a 16-byte boundary.
INT ScriptBuilder::NewLocalOffset(INT Size)
{
	// From here on NewParamOffset throws, since a later parameter would land behind a local.
	bHasLocals = true;
	// A frame of 20 bytes gives (20 + 15) & ~15 = 32. The boundary holds in memory only because
	// ScriptRun aligns the start of the frame to 16 as well.
	const INT Offset = (FrameSize + 15) & ~15;
	FrameSize = Offset + Size;
	Function->PropertiesSize = FrameSize;
	return Offset;
}

UProperty* ScriptBuilder::Local(const TCHAR* Name, EPropertyKind Kind)
{
	return Function->AddProperty(Name, Kind, NewLocalOffset(UProperty::KindSize(Kind)));
}

UProperty* ScriptBuilder::LocalArray(const TCHAR* Name, EPropertyKind ElementKind)
{
	INT Offset = NewLocalOffset(INT(sizeof(FArray)));
	// Inner describes one element and not a place in the frame, hence offset 0.
	UProperty* Inner = new UProperty(FName(TEXT("Element"), FNAME_Add), ElementKind, 0);
	return Function->AddArrayProperty(Name, Offset, Inner);
}

UProperty* ScriptBuilder::LocalStructArray(const TCHAR* Name, UStruct* Element)
{
	INT Offset = NewLocalOffset(INT(sizeof(FArray)));
	UProperty* Inner = new UProperty(FName(TEXT("Element"), FNAME_Add), CPT_Struct, 0);
	// The constructor got only the kind, so the structure and its size are filled in before the
	// array property is made from Inner.
	Inner->Struct = Element;
	Inner->ElementSize = Element->GetPropertiesSize();
	return Function->AddArrayProperty(Name, Offset, Inner);
}

UProperty* ScriptBuilder::LocalStruct(const TCHAR* Name, UStruct* Struct)
{
	return Function->AddStructProperty(Name, NewLocalOffset(Struct->GetPropertiesSize()), Struct);
}

// The operand is the property's Id, not its frame offset.
ScriptCode ScriptBuilder::Var(UProperty* LocalProperty) const
{
	ScriptCode Code = Token(EX_LocalVariable);
	AppendInt(Code, LocalProperty->Id);
	return Code;
}

ScriptCode ScriptBuilder::Member(UProperty* InstanceProperty) const
{
	ScriptCode Code = Token(EX_InstanceVariable);
	AppendInt(Code, InstanceProperty->Id);
	return Code;
}

ScriptCode ScriptBuilder::Int(INT Value) const
{
	ScriptCode Code = Token(EX_IntConst);
	AppendInt(Code, Value);
	return Code;
}

ScriptCode ScriptBuilder::Float(FLOAT Value) const
{
	ScriptCode Code = Token(EX_FloatConst);
	Append(Code, &Value, sizeof(Value));
	return Code;
}

ScriptCode ScriptBuilder::Byte(BYTE Value) const
{
	return ScriptCode{EX_ByteConst, Value};
}

ScriptCode ScriptBuilder::Bool(bool Value) const
{
	return Token(Value ? EX_True : EX_False);
}

ScriptCode ScriptBuilder::Str(const TCHAR* Value) const
{
	ScriptCode Code = Token(EX_UnicodeStringConst);
	// Each character takes one word through the same range check as an offset, and a zero word
	// ends the string.
	for (const TCHAR* P = Value; *P; P++)
		AppendWord(Code, *P);
	AppendWord(Code, 0);
	return Code;
}

ScriptCode ScriptBuilder::Name(FName Value) const
{
	ScriptCode Code = Token(EX_NameConst);
	AppendInt(Code, Value.GetIndex());
	return Code;
}

ScriptCode ScriptBuilder::Object(UObject* Value) const
{
	// A null object has no index to write, so it becomes the None token.
	if (!Value)
		return None();
	ScriptCode Code = Token(EX_ObjectConst);
	AppendInt(Code, Value->GetIndex());
	return Code;
}

ScriptCode ScriptBuilder::None() const
{
	return Token(EX_NoObject);
}

ScriptCode ScriptBuilder::Vector(FLOAT X, FLOAT Y, FLOAT Z) const
{
	ScriptCode Code = Token(EX_VectorConst);
	for (FLOAT Component : {X, Y, Z})
		Append(Code, &Component, sizeof(Component));
	return Code;
}

ScriptCode ScriptBuilder::Rotator(INT Pitch, INT Yaw, INT Roll) const
{
	ScriptCode Code = Token(EX_RotationConst);
	for (INT Component : {Pitch, Yaw, Roll})
		AppendInt(Code, Component);
	return Code;
}

// The values are joined without a count or a check, so the caller must pass exactly one for each
// property.
ScriptCode ScriptBuilder::Struct(UStruct* Struct, std::initializer_list<ScriptCode> Values) const
{
	ScriptCode Code = Token(EX_StructConst);
	AppendInt(Code, Struct->GetIndex());
	for (const ScriptCode& Value : Values)
		Append(Code, Value.data(), Value.size());
	Code.push_back(EX_EndStructConst);
	return Code;
}

ScriptCode ScriptBuilder::Omitted() const
{
	return Token(EX_Nothing);
}

ScriptCode ScriptBuilder::Arguments(std::initializer_list<ScriptCode> Args, bool bDebugInfo) const
{
	ScriptCode Code;
	for (const ScriptCode& Arg : Args)
		Append(Code, Arg.data(), Arg.size());
	// No argument count is written; this token is what ends the list, even when it is empty.
	Code.push_back(EX_EndFunctionParms);
	if (bDebugInfo)
	{
		Code.push_back(EX_DebugInfo);
		AppendInt(Code, 1);
	}
	return Code;
}

ScriptCode ScriptBuilder::Call(UFunction* Callee, std::initializer_list<ScriptCode> Args, bool bDebugInfo) const
{
	ScriptCode Code = Token(EX_FinalFunction);
	AppendInt(Code, Callee->FunctionId);
	const ScriptCode Rest = Arguments(Args, bDebugInfo);
	Append(Code, Rest.data(), Rest.size());
	return Code;
}

// Writes the target, the length of the call as a word, the result size as a byte, then the call
// itself. The length covers the call alone: a call without arguments takes 1 + 4 + 1 = 6 bytes, so
// 6 is written.
ScriptCode ScriptBuilder::CallOn(
        const ScriptCode& Target, UFunction* Callee, std::initializer_list<ScriptCode> Args, bool bDebugInfo) const
{
	ScriptCode Inner = Call(Callee, Args, bDebugInfo);
	INT ResultSize = 0;
	// The result is the property that lies at ReturnValueOffset; a callee without one leaves the
	// size at 0.
	if (Callee->ReturnValueOffset != INDEX_NONE)
		for (const UProperty* Property : Callee->Properties)
			if (Property->Offset == Callee->ReturnValueOffset)
				ResultSize = Property->ElementSize;
	if (ResultSize > 0xFF)
		throw std::length_error("a call on another object returns at most 255 bytes");
	ScriptCode Code = Token(EX_Context);
	Append(Code, Target.data(), Target.size());
	AppendWord(Code, INT(Inner.size()));
	Code.push_back(BYTE(ResultSize));
	Append(Code, Inner.data(), Inner.size());
	return Code;
}

void ScriptBuilder::Emit(const ScriptCode& Bytes)
{
	Code.insert(Code.end(), Bytes.begin(), Bytes.end());
}

INT ScriptBuilder::Position() const
{
	return INT(Code.size());
}

void ScriptBuilder::PatchWord(INT At, INT Value)
{
	WORD Word = CheckedWord(Value);
	// The word can lie at an odd position, so its bytes are copied instead of being stored through
	// a WORD pointer.
	std::memcpy(&Code[At], &Word, sizeof(Word));
}

void ScriptBuilder::Do(const ScriptCode& Expression)
{
	Emit(Expression);
}

void ScriptBuilder::Let(const ScriptCode& Variable, const ScriptCode& Value)
{
	Code.push_back(EX_Let);
	Emit(Variable);
	Emit(Value);
}

// The word after the iterator call is patched to the position of the final pop, and breaks go one
// byte past it. If that pop lies at 20, the loop's end is 20 and a break jumps to 21.
void ScriptBuilder::ForEach(const ScriptCode& IteratorCall, const std::function<void()>& Body)
{
	Code.push_back(EX_Iterator);
	Emit(IteratorCall);
	INT EndWord = Position();
	AppendWord(Code, 0);
	// Each open loop has its own list, so a Break in a nested loop is patched to the inner end.
	BreakPatches.emplace_back();
	Body();
	Code.push_back(EX_IteratorNext);
	INT End = Position();
	Code.push_back(EX_IteratorPop);
	PatchWord(EndWord, End);
	for (INT At : BreakPatches.back())
		PatchWord(At, End + 1);
	BreakPatches.pop_back();
}

// Call it only while a ForEach body is being written, as the jump is noted in the innermost loop's
// list. It pops the iterator itself, which is why its jump must pass over the loop's own pop.
void ScriptBuilder::Break()
{
	Code.push_back(EX_IteratorPop);
	Code.push_back(EX_Jump);
	BreakPatches.back().push_back(Position());
	AppendWord(Code, 0);
}

// The skip word stands before the condition. At position 0, a one-byte condition lies at 3 and a
// six-byte body at 4 to 9, so the word becomes 10.
void ScriptBuilder::If(const ScriptCode& Condition, const std::function<void()>& Body)
{
	Code.push_back(EX_JumpIfNot);
	INT SkipWord = Position();
	AppendWord(Code, 0);
	Emit(Condition);
	Body();
	PatchWord(SkipWord, Position());
}

void ScriptBuilder::Hook(const FScriptHook& Hook)
{
	Code.push_back(EX_Hook);
	// The code carries the number that registration returns, not the hook itself.
	AppendInt(Code, appRegisterScriptHook(Hook));
}

void ScriptBuilder::Return(const ScriptCode& Value)
{
	Code.push_back(EX_Return);
	Emit(Value);
}

UFunction* ScriptBuilder::Finish()
{
	// A closing return without a value ends code that runs off its last statement, and gives a
	// jump to the end a place to land.
	Code.push_back(EX_Return);
	Code.push_back(EX_Nothing);
	Function->Script.Empty(INT(Code.size()));
	Function->Script.Add(INT(Code.size()));
	std::memcpy(Function->Script.GetTypedData(), Code.data(), Code.size());
	Function->PropertiesSize = FrameSize;
	return Function;
}

ScriptRun::ScriptRun(UObject* InObject, UFunction* InFunction)
    : Object(InObject), Function(InFunction), Memory(InFunction->GetPropertiesSize() + 16, 0)
{
	// Moves up to the next 16-byte boundary: an address ending in 8 moves by 8, an aligned one by
	// 0. The move is at most 15, which the 16 extra bytes cover.
	Locals = Memory.data() + (16 - (uintptr_t(Memory.data()) & 15)) % 16;
}

// Every run starts a new FFrame on the same Locals, so values set before it are seen by the code
// and its results remain for Get.
void ScriptRun::Execute()
{
	FFrame Stack(Object, Function, Locals);
	appExecuteStatements(Stack);
}

void ScriptRun::CallNative(UFunction* NativeFunction, void* Result)
{
	FFrame Stack(Object, Function, Locals);
	Object->CallFunction(Stack, Result, NativeFunction);
}

// Values such as strings and arrays may own memory outside the frame, so they are destroyed before
// Memory goes. Function must still exist at this point.
ScriptRun::~ScriptRun()
{
	for (UProperty* Property : Function->Properties)
		Property->DestroyValue(Locals + Property->Offset);
}
