// The engine's Core module: types, allocator, arrays, strings, names, output
// devices, objects, script and the file manager.
#pragma once

#include "CoreTypes.h"
#include "FFileManager.h"
#include "FMalloc.h"
#include "FMemStack.h"
#include "UnArray.h"
#include "UnMath.h"
#include "UnName.h"
#include "UnObject.h"
#include "UnOutputDevice.h"
#include "UnScript.h"

// Prepares the object system; the launcher calls it once before it loads a module.
CORE_API void appInit();
