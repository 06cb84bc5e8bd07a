// The script side of a native for tests: the function that script code calls, as
// the script class declares it. Every test file finds its natives through here, so
// a native is declared once in the process however many tests use it:
//
//     UFunction* GetFlag = FindOrDeclareNative(UGameFlags::StaticClass(), TEXT("GetFlag"));
//     Script.Let(Script.Var(bFound), Script.Call(GetFlag, {Script.Str(TEXT("Door")), Script.Var(Flag)}));
//
// Give the result's kind where a call on another object needs its size (CallOn).
#pragma once

#include "Core.h"

// The native Name of Class (or of a super class), declared native and final on Class
// the first time. The engine binds it to the exported "int" + class + "exec" + Name.
UFunction* FindOrDeclareNative(UClass* Class, const TCHAR* Name);
// The same, with a result of ResultKind at the start of its frame.
UFunction* FindOrDeclareNative(UClass* Class, const TCHAR* Name, EPropertyKind ResultKind);
