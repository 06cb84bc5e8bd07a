#include "ScriptBuilder.h"

static void Append(ScriptCode& Code, const void* Data, size_t Size)
{
	Code.insert(Code.end(), (const BYTE*)Data, (const BYTE*)Data + Size);
}

static void AppendInt(ScriptCode& Code, INT Value)
{
	Append(Code, &Value, sizeof(Value));
}

static void AppendWord(ScriptCode& Code, INT Value)
{
	WORD Word = WORD(Value);
	Append(Code, &Word, sizeof(Word));
}

static ScriptCode Token(BYTE Value)
{
	return ScriptCode{Value};
}

ScriptBuilder::ScriptBuilder(UClass* Class, const TCHAR* Name) : Function(Class->DeclareFunction(Name, 0)), FrameSize(0)
{
}

static INT AlignedFrameEnd(INT FrameSize)
{
	return (FrameSize + 15) & ~15;
}

UProperty* ScriptBuilder::Local(const TCHAR* Name, EPropertyKind Kind)
{
	INT Offset = AlignedFrameEnd(FrameSize);
	FrameSize = Offset + UProperty::KindSize(Kind);
	Function->PropertiesSize = FrameSize;
	return Function->AddProperty(Name, Kind, Offset);
}

UProperty* ScriptBuilder::LocalArray(const TCHAR* Name, EPropertyKind ElementKind)
{
	INT Offset = AlignedFrameEnd(FrameSize);
	FrameSize = Offset + INT(sizeof(FArray));
	Function->PropertiesSize = FrameSize;
	UProperty* Inner = new UProperty(FName(TEXT("Element"), FNAME_Add), ElementKind, 0);
	return Function->AddArrayProperty(Name, Offset, Inner);
}

UProperty* ScriptBuilder::LocalStructArray(const TCHAR* Name, UStruct* Element)
{
	INT Offset = AlignedFrameEnd(FrameSize);
	FrameSize = Offset + INT(sizeof(FArray));
	Function->PropertiesSize = FrameSize;
	UProperty* Inner = new UProperty(FName(TEXT("Element"), FNAME_Add), CPT_Struct, 0);
	Inner->Struct = Element;
	Inner->ElementSize = Element->GetPropertiesSize();
	return Function->AddArrayProperty(Name, Offset, Inner);
}

UProperty* ScriptBuilder::LocalStruct(const TCHAR* Name, UStruct* Struct)
{
	INT Offset = AlignedFrameEnd(FrameSize);
	FrameSize = Offset + Struct->GetPropertiesSize();
	Function->PropertiesSize = FrameSize;
	return Function->AddStructProperty(Name, Offset, Struct);
}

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

ScriptCode ScriptBuilder::Omitted() const
{
	return Token(EX_Nothing);
}

ScriptCode ScriptBuilder::Call(UFunction* Callee, std::initializer_list<ScriptCode> Args, bool bDebugInfo) const
{
	ScriptCode Code = Token(EX_FinalFunction);
	AppendInt(Code, Callee->FunctionId);
	for (const ScriptCode& Arg : Args)
		Append(Code, Arg.data(), Arg.size());
	Code.push_back(EX_EndFunctionParms);
	if (bDebugInfo)
	{
		Code.push_back(EX_DebugInfo);
		AppendInt(Code, 1);
	}
	return Code;
}

ScriptCode ScriptBuilder::CallOn(
        const ScriptCode& Target, UFunction* Callee, std::initializer_list<ScriptCode> Args, bool bDebugInfo) const
{
	ScriptCode Inner = Call(Callee, Args, bDebugInfo);
	ScriptCode Code = Token(EX_Context);
	Append(Code, Target.data(), Target.size());
	AppendWord(Code, INT(Inner.size()));
	Code.push_back(BYTE(sizeof(void*) > 4 ? 16 : 12));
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
	WORD Word = WORD(Value);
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

void ScriptBuilder::ForEach(const ScriptCode& IteratorCall, const std::function<void()>& Body)
{
	Code.push_back(EX_Iterator);
	Emit(IteratorCall);
	INT EndWord = Position();
	AppendWord(Code, 0);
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

void ScriptBuilder::Break()
{
	Code.push_back(EX_IteratorPop);
	Code.push_back(EX_Jump);
	BreakPatches.back().push_back(Position());
	AppendWord(Code, 0);
}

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
	AppendInt(Code, appRegisterScriptHook(Hook));
}

UFunction* ScriptBuilder::Finish()
{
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
	Locals = Memory.data() + (16 - (uintptr_t(Memory.data()) & 15)) % 16;
}

void ScriptRun::Execute()
{
	FFrame Stack(Object, Function, Locals);
	appExecuteStatements(Stack);
}

ScriptRun::~ScriptRun()
{
	for (UProperty* Property : Function->Properties)
		Property->DestroyValue(Locals + Property->Offset);
}
