// The script interpreter: expression handlers by token, statements, calls.
#include "Core.h"

#include <vector>

// The side channel by which a variable expression tells where its value lives: address, owning
// object (null for a local) and property. The next variable expression overwrites all three, so
// whoever needs them copies them right after the step.
BYTE* GPropAddr = nullptr;
UObject* GPropObject = nullptr;
UProperty* GProperty = nullptr;

typedef void (*FExprHandler)(UObject* Context, FFrame& Stack, void* const Result);
// With 256 entries a BYTE token can't index outside the table; tokens without a handler stay null
// and are reported by Step.
static FExprHandler GExprHandlers[256];

static std::vector<FScriptHook>& ScriptHooks()
{
	// Made on first use, so hooks can be registered from static initialisers of other files in
	// whatever order those run. It is not deleted, so it outlasts static destructors too.
	static auto* Hooks = new std::vector<FScriptHook>;
	return *Hooks;
}

INT appRegisterScriptHook(const FScriptHook& Hook)
{
	// The id is the hook's place in the list and is what EX_Hook carries in the code, so ids
	// depend on the order of registration.
	ScriptHooks().push_back(Hook);
	return INT(ScriptHooks().size()) - 1;
}

FFrame::FFrame(UObject* InObject, UStruct* InNode, BYTE* InLocals)
    : Node(InNode), Object(InObject), Code(InNode ? InNode->Script.GetTypedData() : nullptr), Locals(InLocals)
{
}

void FFrame::Step(UObject* Context, void* const Result)
{
	// Code is past the token when the handler runs; the handler must consume exactly its own
	// operands, or the next step would take data for a token. A null Result means the value isn't
	// wanted, but the operands must still be read.
	BYTE Token = *Code++;
	FExprHandler Handler = GExprHandlers[Token];
	if (!Handler)
		appErrorf(TEXT("Unknown code token %02X in %s"), Token, Node ? Node->GetName() : TEXT("None"));
	Handler(Context, *this, Result);
}

// Code holds its numbers unaligned.
template <class T>
static T ReadCode(BYTE*& Code)
{
	T Value;
	std::memcpy(&Value, Code, sizeof(Value));
	Code += sizeof(Value);
	return Value;
}

INT FFrame::ReadInt()
{
	return ReadCode<INT>(Code);
}

FLOAT FFrame::ReadFloat()
{
	return ReadCode<FLOAT>(Code);
}

INT FFrame::ReadWord()
{
	// The word is unsigned, so jump offsets and skips range from 0 to 65535.
	return ReadCode<WORD>(Code);
}

BYTE FFrame::ReadByte()
{
	return *Code++;
}

FName FFrame::ReadName()
{
	return FName::FromIndex(ReadInt());
}

UObject* FFrame::ReadObject()
{
	INT Index = ReadInt();
	return Index == INDEX_NONE ? nullptr : UObject::GObjObjects(Index);
}

UProperty* FFrame::ReadProperty()
{
	return UProperty::FromId(ReadInt());
}

void FFrame::Serialize(const TCHAR* Text, EName Event)
{
	GLog->Logf(TEXT("%s (%s:%04X) %s"), Object ? Object->GetName() : TEXT("None"),
	        Node ? Node->GetName() : TEXT("None"), Node ? INT(Code - Node->Script.GetTypedData()) : 0, Text);
}

void appExecuteStatements(FFrame& Stack)
{
	// Takes the values that statements leave behind, which must fit in it. It is cleared before
	// each statement because handlers such as the string constants assign to an existing object,
	// and zero bytes are an empty one.
	alignas(16) BYTE Buffer[64];
	while (*Stack.Code != EX_Return && *Stack.Code != EX_EndCode)
	{
		std::memset(Buffer, 0, sizeof(Buffer));
		Stack.Step(Stack.Object, Buffer);
	}
	// EX_Return is followed by an expression that is evaluated even if the function returns
	// nothing; EX_EndCode has none. The increment moves past either token.
	if (*Stack.Code++ == EX_Return)
	{
		UFunction* Function =
		        Stack.Node && Stack.Node->IsA(UFunction::StaticClass()) ? (UFunction*)Stack.Node : nullptr;
		// The value goes straight into its slot among the locals, from where ProcessEvent copies
		// it back with the parameters if it lies within ParmsSize.
		if (Function && Function->ReturnValueOffset != INDEX_NONE)
			Stack.Step(Stack.Object, Stack.Locals + Function->ReturnValueOffset);
		else
			Stack.Step(Stack.Object, nullptr);
	}
}

// Variables.

// The value at GPropAddr, as a variable expression delivers it.
static void ReadAddressedValue(UProperty* Property, void* const Result)
{
	if (!Result)
		return;
	// Several bools can share one DWORD, so the bit is turned into a whole 0 or 1: word 6 with
	// BitMask 4 delivers 1.
	if (Property->Kind == CPT_Bool)
		*(UBOOL*)Result = (*(DWORD*)GPropAddr & Property->BitMask) ? 1 : 0;
	else
		Property->CopySingleValue(Result, GPropAddr);
}

static void ReadVariable(FFrame& Stack, BYTE* Base, UObject* Owner, void* const Result)
{
	UProperty* Property = Stack.ReadProperty();
	// The address is published even when Result is null; that is how assignments and element or
	// member access find the variable without copying it.
	GPropAddr = Base + Property->Offset;
	GPropObject = Owner;
	GProperty = Property;
	ReadAddressedValue(Property, Result);
}

static void ExecLocalVariable(UObject* Context, FFrame& Stack, void* const Result)
{
	ReadVariable(Stack, Stack.Locals, nullptr, Result);
}

static void ExecInstanceVariable(UObject* Context, FFrame& Stack, void* const Result)
{
	// Uses Context rather than Stack.Object, so that under EX_Context the variable is read from
	// the other object.
	ReadVariable(Stack, (BYTE*)Context, Context, Result);
}

// Steps over a variable expression without copying its value, leaving its address.
static UProperty* StepToVariable(UObject* Context, FFrame& Stack, const TCHAR* What)
{
	// Cleared first, so that an expression that is no variable can't pass off the address of an
	// earlier one as its own.
	GPropAddr = nullptr;
	GProperty = nullptr;
	Stack.Step(Context, nullptr);
	if (!GPropAddr || !GProperty)
		appErrorf(TEXT("%s of something that is not a variable"), What);
	return GProperty;
}

static void ExecArrayElement(UObject* Context, FFrame& Stack, void* const Result)
{
	INT Index = 0;
	// The index comes first in the code and must be evaluated first: it may be a variable itself
	// and would otherwise overwrite the array's address.
	Stack.Step(Context, &Index);
	UProperty* Property = StepToVariable(Context, Stack, TEXT("Array element"));
	if (Index < 0 || Index >= Property->ArrayDim)
	{
		Stack.Logf(TEXT("Accessed array '%s' out of bounds (%i/%i)"), *Property->Name, Index, Property->ArrayDim);
		// Script carries on with the nearest element: in an array of 4, index 7 becomes 3 and -1
		// becomes 0. An assignment through this expression lands there too.
		Index = Index < 0 ? 0 : Property->ArrayDim - 1;
	}
	GPropAddr += Index * Property->ElementSize;
	ReadAddressedValue(Property, Result);
}

static void ExecStructMember(UObject* Context, FFrame& Stack, void* const Result)
{
	UProperty* Member = Stack.ReadProperty();
	StepToVariable(Context, Stack, TEXT("Structure member"));
	// Offsets add up through nested structures. GProperty changes to the member, so that an
	// assignment goes by the member's kind and bit mask, while GPropObject still names the outer
	// owner.
	GPropAddr += Member->Offset;
	GProperty = Member;
	ReadAddressedValue(Member, Result);
}

static void ExecLet(UObject* Context, FFrame& Stack, void* const Result)
{
	GPropAddr = nullptr;
	GProperty = nullptr;
	Stack.Step(Context, nullptr);
	// Saved before the right-hand side runs, since that may move the globals to another variable.
	BYTE* Address = GPropAddr;
	UProperty* Property = GProperty;
	if (!Address || !Property)
		appErrorf(TEXT("Assignment to something that is not a variable"));
	std::vector<BYTE> Value(Property->ElementSize + 16, 0);
	// Moves up to the next 16-byte boundary within the 16 spare bytes: an address ending in 8
	// moves by 8, one ending in 0 stays.
	BYTE* Temp = Value.data() + (16 - (uintptr_t(Value.data()) & 15)) % 16;
	// Evaluated into a temporary, so the right-hand side can still read the old value of the
	// variable it is assigned to.
	Stack.Step(Context, Temp);
	if (Property->Kind == CPT_Bool)
	{
		DWORD& Word = *(DWORD*)Address;
		// Changes only this bool's bit: with BitMask 4, word 3 becomes 7 for true and stays 3 for
		// false.
		Word = *(UBOOL*)Temp ? (Word | Property->BitMask) : (Word & ~Property->BitMask);
		return;
	}
	Property->CopySingleValue(Address, Temp);
	// The temporary is raw bytes to the vector, so a string or array in it must be destroyed by
	// hand.
	Property->DestroySingleValue(Temp);
}

// Control flow.

static void ExecNothing(UObject* Context, FFrame& Stack, void* const Result) {}

static void ExecJump(UObject* Context, FFrame& Stack, void* const Result)
{
	INT Offset = Stack.ReadWord();
	// Offsets count from the start of the node's script, not from the jump.
	Stack.Code = &Stack.Node->Script(Offset);
}

static void ExecJumpIfNot(UObject* Context, FFrame& Stack, void* const Result)
{
	INT Offset = Stack.ReadWord();
	UBOOL Value = 0;
	// The condition is evaluated even when no jump follows; that leaves Code at the next statement
	// for the true case.
	Stack.Step(Context, &Value);
	if (!Value)
		Stack.Code = &Stack.Node->Script(Offset);
}

static void ExecIterator(UObject* Context, FFrame& Stack, void* const Result)
{
	Stack.Step(Context, Result);
}

static void ExecDebugInfo(UObject* Context, FFrame& Stack, void* const Result)
{
	// The number is read only to move Code past it.
	Stack.ReadInt();
}

static void ExecHook(UObject* Context, FFrame& Stack, void* const Result)
{
	INT Id = Stack.ReadInt();
	if (Id < 0 || Id >= INT(ScriptHooks().size()))
		appErrorf(TEXT("Unknown script hook %i"), Id);
	// The hook gets the frame and can read operands of its own from it, but Result isn't handed
	// on.
	ScriptHooks()[Id](Context, Stack);
}

static void ExecContext(UObject* Context, FFrame& Stack, void* const Result)
{
	UObject* NewContext = nullptr;
	// The object expression is evaluated in the old Context; only the member expression after the
	// skip and size is run in the new one.
	Stack.Step(Context, &NewContext);
	INT Skip = Stack.ReadWord();
	BYTE Size = Stack.ReadByte();
	if (NewContext)
	{
		Stack.Step(NewContext, Result);
		return;
	}
	Stack.Logf(TEXT("Accessed None"));
	// Jumps over the member expression, which can't run without an object. An instance variable
	// takes a Skip of 5: one token byte and a four-byte property id. Size then says how much of
	// Result to clear, so the caller sees a zero value.
	Stack.Code += Skip;
	if (Result)
		std::memset(Result, 0, Size);
}

static void ExecFinalFunction(UObject* Context, FFrame& Stack, void* const Result)
{
	Context->CallFunction(Stack, Result, UFunction::FromId(Stack.ReadInt()));
}

// Constants.

template <class T>
static void Store(void* const Result, const T& Value)
{
	// Callers read the operand to make Value, so Code has moved on even when the result is
	// dropped.
	if (Result)
		*(T*)Result = Value;
}

static void ExecIntConst(UObject* Context, FFrame& Stack, void* const Result)
{
	Store<INT>(Result, Stack.ReadInt());
}

static void ExecFloatConst(UObject* Context, FFrame& Stack, void* const Result)
{
	Store<FLOAT>(Result, Stack.ReadFloat());
}

static void ExecStringConst(UObject* Context, FFrame& Stack, void* const Result)
{
	FString Text;
	for (; *Stack.Code; Stack.Code++)
	{
		TCHAR Unit[2] = {TCHAR(*Stack.Code), 0};
		Text += Unit;
	}
	// Steps past the terminating zero, which is all that an empty string holds.
	Stack.Code++;
	if (Result)
		*(FString*)Result = Text;
}

static void ExecUnicodeStringConst(UObject* Context, FFrame& Stack, void* const Result)
{
	FString Text;
	// ReadWord consumes the zero unit as well, so no further step is needed here.
	for (INT Unit = Stack.ReadWord(); Unit; Unit = Stack.ReadWord())
	{
		TCHAR Pair[2] = {TCHAR(Unit), 0};
		Text += Pair;
	}
	if (Result)
		*(FString*)Result = Text;
}

static void ExecObjectConst(UObject* Context, FFrame& Stack, void* const Result)
{
	Store<UObject*>(Result, Stack.ReadObject());
}

static void ExecNameConst(UObject* Context, FFrame& Stack, void* const Result)
{
	Store<FName>(Result, Stack.ReadName());
}

static void ExecVectorConst(UObject* Context, FFrame& Stack, void* const Result)
{
	// Read into a local first, so that all three numbers are consumed even without a Result.
	FLOAT Value[3];
	for (FLOAT& Component : Value)
		Component = Stack.ReadFloat();
	if (Result)
		std::memcpy(Result, Value, sizeof(Value));
}

static void ExecRotationConst(UObject* Context, FFrame& Stack, void* const Result)
{
	INT Value[3];
	for (INT& Component : Value)
		Component = Stack.ReadInt();
	if (Result)
		std::memcpy(Result, Value, sizeof(Value));
}

// The properties of Struct and its supers, supers first, each in declaration order.
static void CollectStructProperties(const UStruct* Struct, std::vector<UProperty*>& Out)
{
	// ExecStructConst reads one expression per property in this order, so it must match the order
	// in which the code holds them.
	if (const UStruct* Super = Struct->GetSuperStruct())
		CollectStructProperties(Super, Out);
	for (UProperty* Property : Struct->Properties)
		Out.push_back(Property);
}

static void ExecStructConst(UObject* Context, FFrame& Stack, void* const Result)
{
	UObject* Object = Stack.ReadObject();
	if (!Object || !Object->IsA(UStruct::StaticClass()))
		appErrorf(TEXT("Structure constant of something that is no structure"));
	const UStruct* Struct = (const UStruct*)Object;
	std::vector<BYTE> Memory(Struct->GetPropertiesSize() + 16, 0);
	BYTE* Value = Memory.data() + (16 - (uintptr_t(Memory.data()) & 15)) % 16;
	std::vector<UProperty*> Properties;
	CollectStructProperties(Struct, Properties);
	alignas(16) BYTE Scratch[64];
	for (UProperty* Property : Properties)
	{
		if (Property->Kind != CPT_Bool)
		{
			Stack.Step(Context, Value + Property->Offset);
			continue;
		}
		// A bool handler writes a whole UBOOL, which would wipe the neighbours in a shared word.
		// The value is therefore taken aside and merged: two true bools with masks 1 and 2 leave
		// 3.
		std::memset(Scratch, 0, sizeof(Scratch));
		Stack.Step(Context, Scratch);
		DWORD& Word = *(DWORD*)(Value + Property->Offset);
		Word = *(UBOOL*)Scratch ? (Word | Property->BitMask) : (Word & ~Property->BitMask);
	}
	// Catches code whose values don't match the structure's properties in number, before the rest
	// is misread as statements.
	if (*Stack.Code++ != EX_EndStructConst)
		appErrorf(TEXT("Structure constant of %s without its end"), Struct->GetName());
	if (Result)
		Struct->CopyValue((BYTE*)Result, Value);
	// Result received a copy, so the temporary's own strings and arrays are released whether or
	// not there was a Result.
	Struct->DestroyValue(Value);
}

static void ExecByteConst(UObject* Context, FFrame& Stack, void* const Result)
{
	Store<BYTE>(Result, Stack.ReadByte());
}

static void ExecIntConstByte(UObject* Context, FFrame& Stack, void* const Result)
{
	// One byte of code fills a whole INT with 0 to 255, whereas ExecByteConst writes a single byte
	// to Result.
	Store<INT>(Result, Stack.ReadByte());
}

static void ExecIntZero(UObject* Context, FFrame& Stack, void* const Result)
{
	Store<INT>(Result, 0);
}

static void ExecIntOne(UObject* Context, FFrame& Stack, void* const Result)
{
	Store<INT>(Result, 1);
}

static void ExecTrue(UObject* Context, FFrame& Stack, void* const Result)
{
	Store<UBOOL>(Result, 1);
}

static void ExecFalse(UObject* Context, FFrame& Stack, void* const Result)
{
	Store<UBOOL>(Result, 0);
}

static void ExecNoObject(UObject* Context, FFrame& Stack, void* const Result)
{
	Store<UObject*>(Result, nullptr);
}

// The flag exists so that its initialiser fills the table during static initialisation; script
// must not run before that.
static const bool GHandlersReady = []
{
	GExprHandlers[EX_LocalVariable] = &ExecLocalVariable;
	GExprHandlers[EX_InstanceVariable] = &ExecInstanceVariable;
	GExprHandlers[EX_Jump] = &ExecJump;
	GExprHandlers[EX_JumpIfNot] = &ExecJumpIfNot;
	GExprHandlers[EX_Nothing] = &ExecNothing;
	GExprHandlers[EX_Let] = &ExecLet;
	GExprHandlers[EX_ArrayElement] = &ExecArrayElement;
	GExprHandlers[EX_StructMember] = &ExecStructMember;
	GExprHandlers[EX_Context] = &ExecContext;
	GExprHandlers[EX_FinalFunction] = &ExecFinalFunction;
	GExprHandlers[EX_IntConst] = &ExecIntConst;
	GExprHandlers[EX_FloatConst] = &ExecFloatConst;
	GExprHandlers[EX_StringConst] = &ExecStringConst;
	GExprHandlers[EX_ObjectConst] = &ExecObjectConst;
	GExprHandlers[EX_NameConst] = &ExecNameConst;
	GExprHandlers[EX_VectorConst] = &ExecVectorConst;
	GExprHandlers[EX_RotationConst] = &ExecRotationConst;
	GExprHandlers[EX_StructConst] = &ExecStructConst;
	GExprHandlers[EX_ByteConst] = &ExecByteConst;
	GExprHandlers[EX_IntZero] = &ExecIntZero;
	GExprHandlers[EX_IntOne] = &ExecIntOne;
	GExprHandlers[EX_True] = &ExecTrue;
	GExprHandlers[EX_False] = &ExecFalse;
	GExprHandlers[EX_NoObject] = &ExecNoObject;
	GExprHandlers[EX_IntConstByte] = &ExecIntConstByte;
	GExprHandlers[EX_Iterator] = &ExecIterator;
	// Outside a native's loop the loop tokens only mark positions.
	GExprHandlers[EX_IteratorPop] = &ExecNothing;
	GExprHandlers[EX_IteratorNext] = &ExecNothing;
	GExprHandlers[EX_UnicodeStringConst] = &ExecUnicodeStringConst;
	GExprHandlers[EX_DebugInfo] = &ExecDebugInfo;
	GExprHandlers[EX_Hook] = &ExecHook;
	return true;
}();

// Calls.

// A function frame: zeroed, which is the empty value of every property kind.
struct FFrameMemory
{
	std::vector<BYTE> Bytes;
	// Points into Bytes, so a copied frame would still refer to the original's memory.
	BYTE* Locals;
	explicit FFrameMemory(INT Size) : Bytes(Size + 16, 0)
	{
		Locals = Bytes.data() + (16 - (uintptr_t(Bytes.data()) & 15)) % 16;
	}
};

static void DestroyLocals(UFunction* Function, BYTE* Locals, INT From)
{
	for (UProperty* Property : Function->Properties)
		if (Property->Offset >= From)
			Property->DestroyValue(Locals + Property->Offset);
}

void UObject::CallFunction(FFrame& Stack, void* const Result, UFunction* Function)
{
	// Script code here calls natives only; script bodies run through ProcessEvent.
	if (!(Function->FunctionFlags & FUNC_Native))
		appErrorf(TEXT("%s is not a native and cannot be called from script code"), Function->GetName());
	// No argument has been evaluated yet; they still lie ahead in Stack.Code for the native to
	// step through.
	Native Func = Function->Func;
	(this->*Func)(Stack, Result);
}

void UObject::ProcessEvent(UFunction* Function, void* Parms, void* Result)
{
	FFrameMemory Frame(Function->PropertiesSize);
	if (Parms)
		std::memcpy(Frame.Locals, Parms, Function->ParmsSize);
	FFrame NewStack(this, Function, Frame.Locals);
	if (Function->FunctionFlags & FUNC_Native)
	{
		Native Func = Function->Func;
		(this->*Func)(NewStack,
		        Function->ReturnValueOffset != INDEX_NONE ? Frame.Locals + Function->ReturnValueOffset : Result);
	}
	else
		appExecuteStatements(NewStack);
	// The parameters were moved in by value and move back the same way.
	if (Parms)
		std::memcpy(Parms, Frame.Locals, Function->ParmsSize);
	// Starts after the parameters, because their bytes went back to Parms and the caller owns what
	// they hold; destroying them here would free it twice.
	DestroyLocals(Function, Frame.Locals, Function->ParmsSize);
}
