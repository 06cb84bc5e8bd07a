// GUIDs as the SDK lays them out: class ids, interface ids and format ids are all this one type.
#pragma once

#include <cstring>

#include "windef.h"

struct GUID
{
	DWORD Data1;
	WORD Data2;
	WORD Data3;
	BYTE Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool IsEqualGUID(REFGUID First, REFGUID Second)
{
	return std::memcmp(&First, &Second, sizeof(GUID)) == 0;
}
inline bool operator==(REFGUID First, REFGUID Second)
{
	return IsEqualGUID(First, Second);
}
inline bool operator!=(REFGUID First, REFGUID Second)
{
	return !IsEqualGUID(First, Second);
}
#define IsEqualIID(First, Second) IsEqualGUID(First, Second)
#define IsEqualCLSID(First, Second) IsEqualGUID(First, Second)
