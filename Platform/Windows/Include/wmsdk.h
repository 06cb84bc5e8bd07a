// The Windows Media Format runtime: its interfaces and the results its calls give.
#pragma once

#include "wmsdkidl.h"

#define NS_E_INVALID_REQUEST ((HRESULT)0xC00D002BL)      // the reader is not open, or already is
#define NS_E_INVALID_INPUT_FORMAT ((HRESULT)0xC00D0BB8L) // the stream is no file the reader knows
#define ASF_E_BUFFERTOOSMALL ((HRESULT)0xC00D07D1L)
#define ASF_E_NOTFOUND ((HRESULT)0xC00D07F0L) // no attribute of that name, or no such stream
