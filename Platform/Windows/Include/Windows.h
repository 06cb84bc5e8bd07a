// The Windows stand-in: the slice of the Win32 API that the module calls, built on Linux, split as the
// SDK splits it. This header brings in the kernel, code-page, user and OLE Automation calls; the
// graphics, COM and media interfaces have headers of their own under their SDK names.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "winbase.h"
#include "winnls.h"
#include "winuser.h"
#include "oleauto.h"
