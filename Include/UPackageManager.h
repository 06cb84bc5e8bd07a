// The script's package service: loads an engine package file and detaches a loaded
// package from its file, each one call of the engine.
#pragma once

#include "HalvrinNative.h"

class HALVRIN_API UPackageManager : public UObject
{
	DECLARE_HALVRIN_CLASS(UPackageManager, UObject)

protected:
	UPackageManager();

public:
	void execUnloadUnrealPackage(FFrame& Stack, void* const Result);
	void execLoadUnrealPackage(FFrame& Stack, void* const Result);
};
