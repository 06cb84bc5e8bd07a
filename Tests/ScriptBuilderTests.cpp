// The script code that tests write: functions with parameters and a result run as
// events through ProcessEvent, calls on another object, rotator and structure
// constants, and code too long for the word-sized jump offsets.
#include <gtest/gtest.h>

#include <stdexcept>

#include "LogCapture.h"
#include "NativeCalls.h"
#include "ScriptBuilder.h"
#include "ScriptNatives.h"

// Checks the code that ScriptBuilder writes by running it, with a small native that doubles an
// integer as the call whose result is easy to follow. Builders add functions to the probe's class;
// these run either through ProcessEvent with a parameter block or in a ScriptRun, whose locals the
// test sets before and reads after. Two structures declared here give the struct constants
// something to fill. The last test looks only at the builder's refusals and runs nothing.
class UScriptProbe : public UObject
{
	DECLARE_CLASS(UScriptProbe, UObject)

public:
	UScriptProbe() {}

	// int Twice(int Value)
	void execTwice(FFrame& Stack, void* const Result)
	{
		INT Value = 0;
		// Takes the argument from the calling code, so the call's own operands are used up before
		// the result is set.
		ReadParams(Stack, InParam(Value));
		SetResult<INT>(Result, 2 * Value);
	}
};

IMPLEMENT_CLASS(UScriptProbe, 0, "HalvrinTests")

extern "C" DLL_EXPORT Native intUScriptProbeexecTwice;
// The symbol is made of "int", the class name and the exec function's name, the form in which
// Unreal looks up a native by name.
Native intUScriptProbeexecTwice = (Native)&UScriptProbe::execTwice;

namespace
{
UScriptProbe* NewProbe()
{
	return ConstructObject<UScriptProbe>(UScriptProbe::StaticClass());
}

// Twice with its INT result, as the script class declares it.
UFunction* Twice()
{
	return FindOrDeclareNative(UScriptProbe::StaticClass(), TEXT("Twice"), CPT_Int);
}

// A structure of three INT properties, as script declares a rotator.
UStruct* RotatorStruct()
{
	// Built on the first call and shared by later ones, so the properties are added only once.
	static UStruct* Struct = []
	{
		UStruct* Made = ConstructObject<UStruct>(UStruct::StaticClass(), GSys);
		Made->PropertiesSize = sizeof(FRotator);
		// Struct constants take their values in this order of declaration: 1, 4, 3 become Pitch 1,
		// Yaw 4, Roll 3.
		Made->AddProperty(TEXT("Pitch"), CPT_Int, offsetof(FRotator, Pitch));
		Made->AddProperty(TEXT("Yaw"), CPT_Int, offsetof(FRotator, Yaw));
		Made->AddProperty(TEXT("Roll"), CPT_Int, offsetof(FRotator, Roll));
		return Made;
	}();
	return Struct;
}

// Mixes a string, an integer and a bool, so a struct constant must store each member in its own
// way.
struct FLabelled
{
	FString Label;
	INT Count;
	UBOOL bFlag;
};

UStruct* LabelledStruct()
{
	static UStruct* Struct = []
	{
		UStruct* Made = ConstructObject<UStruct>(UStruct::StaticClass(), GSys);
		Made->PropertiesSize = sizeof(FLabelled);
		Made->AddProperty(TEXT("Label"), CPT_String, offsetof(FLabelled, Label));
		Made->AddProperty(TEXT("Count"), CPT_Int, offsetof(FLabelled, Count));
		// The mask 1 gives the bool the lowest bit of its word.
		Made->AddBoolProperty(TEXT("bFlag"), offsetof(FLabelled, bFlag), 1);
		return Made;
	}();
	return Struct;
}
} // namespace

TEST(ScriptEvents, ParametersAndResultPassThroughProcessEvent)
{
	// int Weigh(bool bDouble, string Label, int Base): Base, doubled when asked.
	ScriptBuilder Event(UScriptProbe::StaticClass(), TEXT("Weigh"));
	UProperty* bDouble = Event.Param(TEXT("bDouble"), CPT_Bool);
	UProperty* Label = Event.Param(TEXT("Label"), CPT_String);
	UProperty* Base = Event.Param(TEXT("Base"), CPT_Int);
	Event.ReturnValue(CPT_Int);
	UProperty* Scratch = Event.Local(TEXT("Scratch"), CPT_Int);
	std::u16string SeenLabel;
	// Reads the label where the running frame holds it, at the property's offset in the locals.
	// The hook captures by reference, so SeenLabel and Label must outlive the runs.
	Event.Hook([&](UObject*, FFrame& Stack) { SeenLabel = **(FString*)(Stack.Locals + Label->Offset); });
	Event.Let(Event.Var(Scratch), Event.Var(Base));
	// With bDouble set, a Base of 21 returns 42 from inside the block; otherwise the jump skips it
	// and the last Return gives 21.
	Event.If(Event.Var(bDouble), [&] { Event.Return(Event.Call(Twice(), {Event.Var(Scratch)})); });
	Event.Return(Event.Var(Scratch));
	UFunction* Weigh = Event.Finish();

	// Must match the declared parameters in order and type, with the result last, as ProcessEvent
	// knows the block only by offsets.
	struct
	{
		UBOOL bDouble;
		FString Label;
		INT Base;
		INT ReturnValue;
	} Parms;
	// Measured to the end of ReturnValue, since sizeof would also count any padding at the tail.
	EXPECT_EQ(Weigh->ParmsSize, INT(offsetof(decltype(Parms), ReturnValue) + sizeof(INT)));
	EXPECT_EQ(Weigh->ReturnValueOffset, INT(offsetof(decltype(Parms), ReturnValue)));
	UScriptProbe* Probe = NewProbe();
	// FNAME_Find adds no name, so the lookup relies on the builder having entered it.
	UFunction* Found = Probe->FindFunctionChecked(FName(TEXT("Weigh"), FNAME_Find));
	ASSERT_EQ(Found, Weigh);
	for (UBOOL bValue : {0, 1})
	{
		Parms.bDouble = bValue;
		Parms.Label = TEXT("cloak");
		Parms.Base = 21;
		// Neither expected result is -1, so a result that is never written back fails the check.
		Parms.ReturnValue = -1;
		Probe->ProcessEvent(Found, &Parms);
		EXPECT_EQ(Parms.ReturnValue, bValue ? 42 : 21);
		EXPECT_EQ(SeenLabel, u"cloak");
	}
}

TEST(ScriptEvents, ParametersComeBeforeLocals)
{
	ScriptBuilder Event(UScriptProbe::StaticClass(), TEXT("LateParameter"));
	Event.Local(TEXT("Local"), CPT_Int);
	// Parameters lead the frame, laid out like the caller's block; one after a local would break
	// that match.
	EXPECT_THROW(Event.Param(TEXT("Late"), CPT_Int), std::logic_error);
}

TEST(ScriptCalls, ACallOnNoneGivesTheCalleesResultSizeOfZeros)
{
	ScriptBuilder Script(UScriptProbe::StaticClass());
	UProperty* Target = Script.Local(TEXT("Target"), CPT_Object);
	UProperty* Sum = Script.Local(TEXT("Sum"), CPT_Int);
	// The result of the call on None lands straight in Twice's INT parameter.
	Script.Let(Script.Var(Sum), Script.Call(Twice(), {Script.CallOn(Script.Var(Target), Twice(), {Script.Int(5)})}));
	// These two pieces are only measured and never added to Script.
	const ScriptCode OnNone = Script.CallOn(Script.None(), Twice(), {Script.Int(5)});
	const ScriptCode Inner = Script.Call(Twice(), {Script.Int(5)});
	// The inner call is the tail of the code, so the byte just before it lies at the total size
	// less the call's size less one.
	EXPECT_EQ(OnNone[OnNone.size() - Inner.size() - 1], BYTE(sizeof(INT))) << "the size byte before the call";
	UFunction* Function = Script.Finish();
	LogCapture Log;
	for (UScriptProbe* Other : {(UScriptProbe*)nullptr, NewProbe()})
	{
		ScriptRun Run(NewProbe(), Function);
		// With a probe as target, 5 is doubled to 10 and then to 20. On None the inner call yields
		// 0, which doubles to 0.
		Run.Get<UObject*>(Target) = Other;
		Run.Execute();
		EXPECT_EQ(Run.Get<INT>(Sum), Other ? 20 : 0);
	}
	// The log spans both runs, so the run with a real target must add no line.
	EXPECT_EQ(Log.Lines.size(), 1u) << "one Accessed None";
}

TEST(ScriptConstants, RotatorsAndStructures)
{
	ScriptBuilder Script(UScriptProbe::StaticClass());
	UProperty* Rotation = Script.LocalStruct(TEXT("Rotation"), RotatorStruct());
	UProperty* AsStruct = Script.LocalStruct(TEXT("AsStruct"), RotatorStruct());
	UProperty* Value = Script.LocalStruct(TEXT("Value"), LabelledStruct());
	// Values outside 0 to 65535 or at its edge must come back as full integers, neither wrapped
	// nor cut.
	Script.Let(Script.Var(Rotation), Script.Rotator(16384, -1, 65535));
	Script.Let(Script.Var(AsStruct),
	        Script.Struct(RotatorStruct(), {Script.Int(1), Script.Call(Twice(), {Script.Int(2)}), Script.Int(3)}));
	Script.Let(Script.Var(Value),
	        Script.Struct(LabelledStruct(), {Script.Str(TEXT("six")), Script.Int(6), Script.Int(2)}));
	ScriptRun Run(NewProbe(), Script.Finish());
	Run.Execute();
	const FRotator& Rotator = Run.Get<FRotator>(Rotation);
	EXPECT_EQ((std::vector<INT>{Rotator.Pitch, Rotator.Yaw, Rotator.Roll}), (std::vector<INT>{16384, -1, 65535}));
	const FRotator& Built = Run.Get<FRotator>(AsStruct);
	EXPECT_EQ((std::vector<INT>{Built.Pitch, Built.Yaw, Built.Roll}), (std::vector<INT>{1, 4, 3}));
	const FLabelled& Labelled = Run.Get<FLabelled>(Value);
	EXPECT_EQ(std::u16string(*Labelled.Label), u"six");
	EXPECT_EQ(Labelled.Count, 6);
	EXPECT_EQ(Labelled.bFlag, 1u) << "a bool property takes any non-zero value as its bit";
}

TEST(ScriptCode, JumpsBeyondSixtyFourKibibytesAreRefused)
{
	ScriptBuilder Short(UScriptProbe::StaticClass());
	UProperty* Flag = Short.Local(TEXT("Flag"), CPT_Bool);
	Short.If(Short.Var(Flag), [&] { Short.Do(Short.Int(1)); });
	// A short body shows that the refusal below is due to length alone.
	EXPECT_NO_THROW(Short.Finish());

	ScriptBuilder Long(UScriptProbe::StaticClass());
	UProperty* LongFlag = Long.Local(TEXT("Flag"), CPT_Bool);
	// 13,108 integer constants of five bytes each end past offset 65,535.
	const auto LongBody = [&]
	{
		for (int Index = 0; Index < 13108; Index++)
			Long.Do(Long.Int(Index));
	};
	// The constants alone take 13,108 * 5 = 65,540 bytes, more than a word can hold, so the jump
	// over them has no valid offset.
	EXPECT_THROW(Long.If(Long.Var(LongFlag), LongBody), std::length_error);
	// A call on an object also stores how far to skip on None, so an argument of 70,000 bytes is
	// refused too.
	EXPECT_THROW(Long.CallOn(Long.None(), Twice(), {ScriptCode(70000, EX_Nothing)}), std::length_error);
}
