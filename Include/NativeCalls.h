// How every native talks to the script frame. A native names its parameters once,
// in declaration order, and ReadParams reads them: one FFrame::Step per parameter,
// then the end of the parameter list (EX_EndFunctionParms and an optional debug
// expression). Nothing of the native's work starts before that.
//
//     // bool TraceFrom(actor Target, optional vector Start, out vector HitLocation)
//     void AExample::execTraceFrom(FFrame& Stack, void* const Result)
//     {
//         AActor* Target = nullptr;
//         FVector Start;
//         TOutParam<FVector> HitLocation;
//         ReadParams(Stack, InParam(Target),
//                 OptionalParam(Start, [&] { return Target ? Target->Location : Location; }),
//                 OutParam(HitLocation));
//         GuardCall(Result, UBOOL(0), [&]
//         {
//             FVector Hit;
//             const bool bHit = TraceTo(Start, Hit);
//             *HitLocation = Hit;
//             return UBOOL(bHit);
//         });
//     }
//
// - InParam(Value): Value holds the type's starting value (0, null, the empty
//   string or name, a default-constructed structure) and receives the argument.
// - OptionalParam(Value, Default): Default is stored first, so an omitted argument
//   leaves it in place. Default is a value, or a callable that is called just
//   before this parameter's step, after every earlier parameter has been read.
// - OutParam(Out): Out is a TOutParam<T>. The native reads and writes the
//   parameter only through *Out, which is the caller's variable when the argument
//   is one and Out's temporary otherwise (writes there are lost, as script expects).
//   A variable argument is read in place, without first copying its value, so a
//   byte array costs nothing to pass however large it is.
//
// Iterators end their parameters the same way and then run RunIteratorLoop.
//
// After its parameters a native does its work inside GuardCall, the one boundary
// at which memory exhaustion (std::bad_alloc from the module's allocator) stops:
// the call answers its failure value and nothing unwinds into the script
// interpreter or the engine. The exported entry points use it the same way.
//
//     GuardCall(Result, INT(0), [&] { return CountMatches(*Path); }); // INT result, 0 on failure
//     GuardCall([&] { GetGameFlagMap().Delete(FlagId); });            // no result
//     GuardCall([&] { Store.Export(Bytes); }, [&] { Bytes.Empty(); }); // failure written by hand
//
// Work that runs out of memory half-way must leave the stores as they were, or in
// a state that a later call handles (a registry entry is added only once complete).
#pragma once

#include <cstring>
#include <new>
#include <type_traits>

#include "Core.h"

// An out parameter: the temporary its argument is read into and the reference the
// native works through. The temporary starts at the type's starting value.
template <class T>
class TOutParam
{
public:
	TOutParam() : Temp(), Ref(&Temp) {}
	TOutParam(const TOutParam&) = delete;
	TOutParam& operator=(const TOutParam&) = delete;

	T& operator*() const { return *Ref; }
	T* operator->() const { return Ref; }
	// Whether the writes reach a script variable.
	bool IsVariable() const { return Ref != &Temp; }

	// Steps the argument: GPropAddr is cleared first, and the variable that the step
	// leaves there is marked dirty before anything is written to it.
	void Read(FFrame& Stack)
	{
		GPropAddr = nullptr;
		// Cleared too, so that a constant argument after a variable marks nothing dirty.
		GPropObject = nullptr;
		const BYTE Token = *Stack.Code;
		const bool bVariable = Token == EX_LocalVariable || Token == EX_InstanceVariable;
		Stack.Step(Stack.Object, bVariable ? nullptr : &Temp);
		if (GPropObject)
			GPropObject->NetDirty(GProperty);
		Ref = GPropAddr ? (T*)GPropAddr : &Temp;
	}

private:
	T Temp;
	T* Ref;
};

template <class T>
struct TInParam
{
	T& Value;
	void Read(FFrame& Stack) { Stack.Step(Stack.Object, &Value); }
};

template <class T, class TDefault>
struct TOptionalParam
{
	T& Value;
	TDefault Default;
	void Read(FFrame& Stack)
	{
		if constexpr (std::is_invocable_v<TDefault&>)
			Value = Default();
		else
			Value = Default;
		Stack.Step(Stack.Object, &Value);
	}
};

template <class T>
struct TOutParamRead
{
	TOutParam<T>& Out;
	void Read(FFrame& Stack) { Out.Read(Stack); }
};

template <class T>
inline TInParam<T> InParam(T& Value)
{
	return TInParam<T>{Value};
}

template <class T, class TDefault>
inline TOptionalParam<T, std::decay_t<TDefault>> OptionalParam(T& Value, TDefault&& Default)
{
	return TOptionalParam<T, std::decay_t<TDefault>>{Value, static_cast<TDefault&&>(Default)};
}

template <class T>
inline TOutParamRead<T> OutParam(TOutParam<T>& Out)
{
	return TOutParamRead<T>{Out};
}

// Ends the parameter list: past EX_EndFunctionParms, then past one debug
// expression when one follows.
inline void FinishParams(FFrame& Stack)
{
	Stack.Code++;
	if (*Stack.Code == EX_DebugInfo)
		Stack.Step(Stack.Object, nullptr);
}

// Reads every parameter in the order given, then ends the parameter list.
template <class... TParams>
inline void ReadParams(FFrame& Stack, TParams&&... Params)
{
	(Params.Read(Stack), ...);
	FinishParams(Stack);
}

template <class T>
inline void SetResult(void* const Result, const T& Value)
{
	*(T*)Result = Value;
}

// Runs Work; when memory runs out inside it, runs OnOutOfMemory instead.
template <class FWork, class FOnOutOfMemory>
inline void GuardCall(FWork&& Work, FOnOutOfMemory&& OnOutOfMemory)
{
	try
	{
		Work();
	}
	catch (const std::bad_alloc&)
	{
		OnOutOfMemory();
	}
}

// A call without a result: when memory runs out it has no further effect.
template <class FWork>
inline void GuardCall(FWork&& Work)
{
	GuardCall(static_cast<FWork&&>(Work), [] {});
}

// A native's result: what Work returns, or Failure when memory runs out.
template <class T, class FWork>
inline void GuardCall(void* const Result, const T& Failure, FWork&& Work)
{
	GuardCall([&] { SetResult<T>(Result, Work()); }, [&] { SetResult<T>(Result, Failure); });
}

// Runs the loop body of an iterator native once per item. NextItem writes the out
// parameters of the next item and returns false when there is none. Call it after
// ReadParams; the frame is left after the loop, or after the loop token that
// ended it.
template <class F>
inline void RunIteratorLoop(FFrame& Stack, F&& NextItem)
{
	INT EndOffset = Stack.ReadWord();
	BYTE* LoopStart = Stack.Code;
	BYTE Token = 0;
	do
	{
		if (!NextItem())
		{
			Stack.Code = &Stack.Node->Script(EndOffset + 1);
			return;
		}
		alignas(16) BYTE Scratch[32];
		while ((Token = *Stack.Code) != EX_IteratorPop && Token != EX_IteratorNext)
		{
			std::memset(Scratch, 0, sizeof(Scratch));
			Stack.Step(Stack.Object, Scratch);
		}
		Token = *Stack.Code++;
		if (Token == EX_IteratorNext)
			Stack.Code = LoopStart;
	} while (Token != EX_IteratorPop);
}
