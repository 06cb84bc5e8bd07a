/*
 * Looks a native up by name and declares it on the class only when nothing is found, so repeated
 * requests share one function.
 */
#include "ScriptNatives.h"

UFunction* FindOrDeclareNative(UClass* Class, const TCHAR* Name)
{
	if (UFunction* Found = Class->FindFunction(FName(Name, FNAME_Find)))
		return Found;
	return Class->DeclareFunction(Name, FUNC_Native | FUNC_Final);
}

UFunction* FindOrDeclareNative(UClass* Class, const TCHAR* Name, EPropertyKind ResultKind)
{
	// A function found here is returned as it is, whatever ResultKind says.
	if (UFunction* Found = Class->FindFunction(FName(Name, FNAME_Find)))
		return Found;
	UFunction* Function = Class->DeclareFunction(Name, FUNC_Native | FUNC_Final, UProperty::KindSize(ResultKind));
	Function->ParmsSize = Function->GetPropertiesSize();
	Function->AddProperty(TEXT("ReturnValue"), ResultKind, 0);
	Function->ReturnValueOffset = 0;
	return Function;
}
