// How every native talks to the script frame: its parameters are read one
// expression at a time, in declaration order; out parameters write straight into
// the caller's variable; the parameter list ends with EX_EndFunctionParms and an
// optional debug expression; iterators run the script loop body themselves.
#pragma once

#include <cstring>

#include "Core.h"

// Reads the next parameter into Value. Value holds the starting value beforehand:
// the type's zero, or for an optional parameter its default, which an omitted
// argument leaves in place.
template <class T>
inline void ReadParam(FFrame& Stack, T& Value)
{
	Stack.Step(Stack.Object, &Value);
}

// Reads an out parameter through Temp and returns the reference to write through:
// the caller's variable when the argument is one, else Temp, which script never sees.
template <class T>
inline T& ReadOutParam(FFrame& Stack, T& Temp)
{
	GPropAddr = nullptr;
	// Cleared too, so that a constant argument after a variable marks nothing dirty.
	GPropObject = nullptr;
	Stack.Step(Stack.Object, &Temp);
	if (GPropObject)
		GPropObject->NetDirty(GProperty);
	return GPropAddr ? *(T*)GPropAddr : Temp;
}

// Ends the parameter list: past EX_EndFunctionParms, then past one debug
// expression when one follows.
inline void FinishParams(FFrame& Stack)
{
	Stack.Code++;
	if (*Stack.Code == EX_DebugInfo)
		Stack.Step(Stack.Object, nullptr);
}

template <class T>
inline void SetResult(void* const Result, const T& Value)
{
	*(T*)Result = Value;
}

// Runs the loop body of an iterator native once per item. NextItem writes the out
// parameters of the next item and returns false when there is none. Call it after
// FinishParams; the frame is left after the loop, or after the loop token that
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
