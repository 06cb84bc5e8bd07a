// What every header of the Engine stand-in shares.
#pragma once

#include "Core.h"

#define ENGINE_API __attribute__((visibility("default")))
