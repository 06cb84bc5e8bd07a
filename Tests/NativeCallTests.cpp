// The conventions every native follows, seen from script: a probe class of the
// tests' own with natives written on the module's helpers, called through script
// code exactly as script calls them.
#include <gtest/gtest.h>

#include <vector>

#include "NativeCalls.h"
#include "ScriptBuilder.h"
#include "ScriptNatives.h"

// Each native follows the same path: ReadParams evaluates the argument expressions at the frame's
// code position and finishes the parameter list, then SetResult stores the return value. The
// parameters must be read in their declared order, since they are taken from the code stream one
// after the other.
class UConventionProbe : public UObject
{
	DECLARE_CLASS(UConventionProbe, UObject)

public:
	UConventionProbe() {}

	// The fixture registers it as a property by its offset, so script and the natives work on the
	// same memory.
	INT Counter; // a script variable of the object

	// int OptionalInt(int Required, optional int Optional = 7): returns Optional.
	void execOptionalInt(FFrame& Stack, void* const Result)
	{
		INT Required = 0;
		// Starts at 0 and not at 7, so that a 7 in the result can only have come from the default.
		INT Optional = 0;
		ReadParams(Stack, InParam(Required), OptionalParam(Optional, 7));
		SetResult<INT>(Result, Optional);
	}

	// int OptionalSum(int First, optional int Second = First + Counter): returns
	// Second, whose default comes from the parameter before it and the object.
	void execOptionalSum(FFrame& Stack, void* const Result)
	{
		INT First = 0;
		INT Second = 0;
		// The default is a callable because a plain value would be worked out before ReadParams
		// runs, while First is still 0. Called once First has been read, it gives 30 + 4 = 34 for
		// a First of 30 and a Counter of 4.
		ReadParams(Stack, InParam(First), OptionalParam(Second, [&] { return First + Counter; }));
		SetResult<INT>(Result, Second);
	}

	// bool SetOut(out int Value, int NewValue): writes NewValue; returns whether
	// the write reached a script variable.
	void execSetOut(FFrame& Stack, void* const Result)
	{
		// Bound by ReadParams to whatever the caller passed. It can be written even when that is a
		// constant; IsVariable then tells that no script variable received the value.
		TOutParam<INT> Value;
		INT NewValue = 0;
		ReadParams(Stack, OutParam(Value), InParam(NewValue));
		*Value = NewValue;
		SetResult<UBOOL>(Result, Value.IsVariable());
	}

	// int CodeOffset(): where the code stands once the parameters are finished.
	void execCodeOffset(FFrame& Stack, void* const Result)
	{
		// Even with nothing to read, this call is needed to move the code past the end of the
		// parameters and a debug expression that may follow.
		ReadParams(Stack);
		SetResult<INT>(Result, INT(Stack.Code - Stack.Node->Script.GetTypedData()));
	}

	// bool IsTrue(bool Value)
	void execIsTrue(FFrame& Stack, void* const Result)
	{
		UBOOL Value = 0;
		ReadParams(Stack, InParam(Value));
		// Reduces any non-zero word to 1 before it is returned.
		SetResult<UBOOL>(Result, Value != 0);
	}

	// iterator CountTo(int Count, out int Item): Item runs from 0 to Count - 1.
	void execCountTo(FFrame& Stack, void* const Result)
	{
		INT Count = 0;
		TOutParam<INT> Item;
		ReadParams(Stack, InParam(Count), OutParam(Item));
		// A local is enough for the iterator's state, because the whole loop runs inside this one
		// native call.
		INT Next = 0;
		// The callback is asked before each pass: it stores the next item and returns true, or
		// returns false to end the loop. A Count of 0 therefore never runs the body and leaves
		// Item unwritten.
		RunIteratorLoop(Stack,
		        [&]
		        {
			        if (Next >= Count)
				        return false;
			        *Item = Next++;
			        return true;
		        });
	}
};

IMPLEMENT_CLASS(UConventionProbe, 0, "HalvrinTests")

extern "C" DLL_EXPORT Native intUConventionProbeexecOptionalInt;
// C linkage keeps the exported name free of C++ decoration, so it reads exactly as int, the class
// name and the exec name joined together.
extern "C" DLL_EXPORT Native intUConventionProbeexecOptionalSum;
extern "C" DLL_EXPORT Native intUConventionProbeexecSetOut;
extern "C" DLL_EXPORT Native intUConventionProbeexecCodeOffset;
extern "C" DLL_EXPORT Native intUConventionProbeexecIsTrue;
extern "C" DLL_EXPORT Native intUConventionProbeexecCountTo;
// The cast turns a pointer to a member of the probe into the general Native type. It may only be
// called on a UConventionProbe.
Native intUConventionProbeexecOptionalInt = (Native)&UConventionProbe::execOptionalInt;
Native intUConventionProbeexecOptionalSum = (Native)&UConventionProbe::execOptionalSum;
Native intUConventionProbeexecSetOut = (Native)&UConventionProbe::execSetOut;
Native intUConventionProbeexecCodeOffset = (Native)&UConventionProbe::execCodeOffset;
Native intUConventionProbeexecIsTrue = (Native)&UConventionProbe::execIsTrue;
Native intUConventionProbeexecCountTo = (Native)&UConventionProbe::execCountTo;

class NativeCallTest : public testing::Test
{
protected:
	// Takes the script name without the exec prefix. Inside the fixture this method hides the type
	// of the same name.
	static UFunction* Native(const TCHAR* Name) { return FindOrDeclareNative(UConventionProbe::StaticClass(), Name); }
	void SetUp() override
	{
		// The static runs AddProperty once for the process, although SetUp runs for each test; the
		// class outlives the tests and would otherwise gain another Counter every time.
		static UProperty* CounterProperty = UConventionProbe::StaticClass()->AddProperty(
		        TEXT("Counter"), CPT_Int, offsetof(UConventionProbe, Counter));
		Counter = CounterProperty;
		// A new probe for each test, so that no Counter value or dirty count is carried over.
		Probe = ConstructObject<UConventionProbe>(UConventionProbe::StaticClass());
	}
	UProperty* Counter = nullptr;
	UConventionProbe* Probe = nullptr;
};

TEST_F(NativeCallTest, OptionalParameterTakesItsDefaultOnlyWhenOmitted)
{
	ScriptBuilder Script(UConventionProbe::StaticClass());
	UProperty* Omitted = Script.Local(TEXT("Omitted"), CPT_Int);
	UProperty* Zero = Script.Local(TEXT("Zero"), CPT_Int);
	UProperty* Five = Script.Local(TEXT("Five"), CPT_Int);
	UFunction* OptionalInt = Native(TEXT("OptionalInt"));
	Script.Let(Script.Var(Omitted), Script.Call(OptionalInt, {Script.Int(1), Script.Omitted()}));
	// A passed 0 must stay 0. This tells an omitted argument from one that merely equals zero.
	Script.Let(Script.Var(Zero), Script.Call(OptionalInt, {Script.Int(1), Script.Int(0)}));
	Script.Let(Script.Var(Five), Script.Call(OptionalInt, {Script.Int(1), Script.Int(5)}));
	ScriptRun Run(Probe, Script.Finish());
	Run.Execute();
	EXPECT_EQ(Run.Get<INT>(Omitted), 7);
	EXPECT_EQ(Run.Get<INT>(Zero), 0);
	EXPECT_EQ(Run.Get<INT>(Five), 5);
}

TEST_F(NativeCallTest, OptionalDefaultIsComputedFromWhatWasReadBeforeIt)
{
	ScriptBuilder Script(UConventionProbe::StaticClass());
	UProperty* Omitted = Script.Local(TEXT("Omitted"), CPT_Int);
	UProperty* Passed = Script.Local(TEXT("Passed"), CPT_Int);
	UFunction* OptionalSum = Native(TEXT("OptionalSum"));
	Script.Let(Script.Var(Omitted), Script.Call(OptionalSum, {Script.Int(30), Script.Omitted()}));
	Script.Let(Script.Var(Passed), Script.Call(OptionalSum, {Script.Int(30), Script.Int(0)}));
	ScriptRun Run(Probe, Script.Finish());
	// Set after the script is built and before it runs, so the default can only be 34 if it is
	// computed during the call.
	Probe->Counter = 4;
	Run.Execute();
	EXPECT_EQ(Run.Get<INT>(Omitted), 34);
	EXPECT_EQ(Run.Get<INT>(Passed), 0);
}

TEST_F(NativeCallTest, OutParameterWritesIntoTheCallersVariable)
{
	ScriptBuilder Script(UConventionProbe::StaticClass());
	UProperty* Value = Script.Local(TEXT("Value"), CPT_Int);
	UProperty* ToLocal = Script.Local(TEXT("ToLocal"), CPT_Bool);
	UProperty* ToMember = Script.Local(TEXT("ToMember"), CPT_Bool);
	UProperty* ToConstant = Script.Local(TEXT("ToConstant"), CPT_Bool);
	UFunction* SetOut = Native(TEXT("SetOut"));
	Script.Let(Script.Var(ToLocal), Script.Call(SetOut, {Script.Var(Value), Script.Int(41)}));
	Script.Let(Script.Var(ToMember), Script.Call(SetOut, {Script.Member(Counter), Script.Int(42)}));
	// A constant has no variable behind it: the native's write must do no harm and be reported as
	// not having reached one.
	Script.Let(Script.Var(ToConstant), Script.Call(SetOut, {Script.Int(3), Script.Int(43)}));
	ScriptRun Run(Probe, Script.Finish());
	Run.Execute();
	EXPECT_EQ(Run.Get<INT>(Value), 41);
	EXPECT_TRUE(Run.Get<UBOOL>(ToLocal));
	EXPECT_EQ(Probe->Counter, 42);
	EXPECT_TRUE(Run.Get<UBOOL>(ToMember));
	EXPECT_FALSE(Run.Get<UBOOL>(ToConstant));
	// Only the object's own variable is marked dirty, once.
	EXPECT_EQ(Probe->NetDirtyCount, 1);
}

TEST_F(NativeCallTest, DebugExpressionAfterTheParametersIsConsumed)
{
	struct Case
	{
		const char* Name;
		bool bDebugInfo;
	};
	for (const Case& Case : {Case{"plain end of parameters", false}, Case{"debug expression follows", true}})
	{
		ScriptBuilder Script(UConventionProbe::StaticClass());
		UProperty* Offset = Script.Local(TEXT("Offset"), CPT_Int);
		UProperty* After = Script.Local(TEXT("After"), CPT_Int);
		// The size of this code includes the debug expression when there is one, so the same sum
		// below fits both cases.
		ScriptCode Call = Script.Call(Native(TEXT("CodeOffset")), {}, Case.bDebugInfo);
		// The next statement begins with a constant, which must stay unread.
		Script.Let(Script.Var(Offset), Call);
		Script.Let(Script.Var(After), Script.Int(9));
		ScriptRun Run(Probe, Script.Finish());
		Run.Execute();
		// The call begins at offset 6. The native must stand at 6 plus the call's size, directly
		// behind everything that belongs to the call.
		INT CallStart = 1 + 1 + 4; // EX_Let, EX_LocalVariable and its property id
		EXPECT_EQ(Run.Get<INT>(Offset), CallStart + INT(Call.size())) << Case.Name;
		EXPECT_EQ(Run.Get<INT>(After), 9) << Case.Name;
	}
}

TEST_F(NativeCallTest, BoolParameterIsAnyNonZeroWord)
{
	ScriptBuilder Script(UConventionProbe::StaticClass());
	UProperty* Two = Script.Local(TEXT("Two"), CPT_Bool);
	UProperty* Zero = Script.Local(TEXT("Zero"), CPT_Bool);
	UFunction* IsTrue = Native(TEXT("IsTrue"));
	// An int constant is passed where the native reads a bool, which puts a word other than 0 or 1
	// in front of it.
	Script.Let(Script.Var(Two), Script.Call(IsTrue, {Script.Int(2)}));
	Script.Let(Script.Var(Zero), Script.Call(IsTrue, {Script.Int(0)}));
	ScriptRun Run(Probe, Script.Finish());
	Run.Execute();
	EXPECT_TRUE(Run.Get<UBOOL>(Two));
	EXPECT_FALSE(Run.Get<UBOOL>(Zero));
}

// Runs foreach CountTo(Count, Item) with a body that records Item and, when
// BreakAt is reached, leaves the loop; then a statement after the loop.
static std::vector<INT> RunCountTo(UConventionProbe* Probe, UFunction* CountTo, INT Count, INT BreakAt, INT& After)
{
	std::vector<INT> Seen;
	ScriptBuilder Script(UConventionProbe::StaticClass());
	UProperty* Item = Script.Local(TEXT("Item"), CPT_Int);
	UProperty* Stop = Script.Local(TEXT("Stop"), CPT_Bool);
	UProperty* AfterLoop = Script.Local(TEXT("AfterLoop"), CPT_Int);
	Script.ForEach(Script.Call(CountTo, {Script.Int(Count), Script.Var(Item)}),
	        [&]
	        {
		        // The hook runs later, during Execute. What it captures by reference still lives
		        // then, because Execute is called in this same function; Item and Stop are
		        // captured as pointers of their own.
		        Script.Hook(
		                [&, Item, Stop](UObject*, FFrame& Stack)
		                {
			                INT Value = *(INT*)(Stack.Locals + Item->Offset);
			                Seen.push_back(Value);
			                *(UBOOL*)(Stack.Locals + Stop->Offset) = Value == BreakAt;
		                });
		        // Reads the Stop that the hook has just set in the same pass, so the item equal to
		        // BreakAt is recorded before the loop is left.
		        Script.If(Script.Var(Stop), [&] { Script.Break(); });
	        });
	// Stays 0 unless script resumes correctly behind the loop, by a break or by the iterator's
	// end.
	Script.Let(Script.Var(AfterLoop), Script.Int(1));
	ScriptRun Run(Probe, Script.Finish());
	Run.Execute();
	After = Run.Get<INT>(AfterLoop);
	return Seen;
}

TEST_F(NativeCallTest, IteratorRunsTheLoopBody)
{
	struct Case
	{
		const char* Name;
		INT Count;
		INT BreakAt;
		std::vector<INT> Expected;
	};
	// Items start at 0, so a BreakAt of -1 never matches. With 5 and 1, the passes record 0 and 1,
	// and the second one breaks before item 2 is made.
	const Case Cases[] = {
	        {"no item: the body never runs", 0, -1, {}},
	        {"each pass ends with the next item", 3, -1, {0, 1, 2}},
	        {"a break ends the loop after the current item", 5, 1, {0, 1}},
	};
	for (const Case& Case : Cases)
	{
		INT After = 0;
		EXPECT_EQ(RunCountTo(Probe, Native(TEXT("CountTo")), Case.Count, Case.BreakAt, After), Case.Expected)
		        << Case.Name;
		EXPECT_EQ(After, 1) << Case.Name << ": script goes on after the loop";
	}
}
