// The script structure that mirrors a game flag, for tests that pass flags through
// script code; built once per process.
#pragma once

#include <cstddef>

#include "UGameFlags.h"

inline UStruct* FlagStruct()
{
	static UStruct* Struct = []
	{
		UStruct* Made = ConstructObject<UStruct>(UStruct::StaticClass(), GSys);
		Made->PropertiesSize = sizeof(FFlag);
		Made->AddProperty(TEXT("Id"), CPT_String, offsetof(FFlag, Id));
		Made->AddProperty(TEXT("Value"), CPT_Int, offsetof(FFlag, Value));
		Made->AddProperty(TEXT("Expiration"), CPT_Int, offsetof(FFlag, Expiration));
		return Made;
	}();
	return Struct;
}
