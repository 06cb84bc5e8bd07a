// The display's state that the stand-in's test controls change, shared by its units.
#pragma once

#include "TextConversion.h"

// Back to the kernel's connectors under /sys/class/drm.
WINDOWS_INTERNAL void ClearDisplayOverrides();
