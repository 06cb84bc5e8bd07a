// Counts the blocks that reach GMalloc while it is in front: every Malloc and
// Realloc, whatever the tag, passed on to the allocator it replaced.
//
//     MallocCounter Counter;
//     ... the work ...
//     EXPECT_EQ(Counter.Calls, 0);
#pragma once

#include "MallocFront.h"

class MallocCounter : public MallocFront
{
public:
	INT Calls = 0;

private:
	bool Admits(DWORD, const TCHAR*) override
	{
		Calls++;
		return true;
	}
};
