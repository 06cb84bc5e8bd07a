// The module's units are linked into this program: their static initialisation
// has run before main, and main attaches the module once, as the loader would.
#include <gtest/gtest.h>

#include <cstdio>

#include "LinkedModule.h"

int main(int ArgCount, char** Args)
{
	testing::InitGoogleTest(&ArgCount, Args);
	if (!AttachLinkedModule())
	{
		std::fprintf(stderr, "the module's start-up failed\n");
		return 1;
	}
	return RUN_ALL_TESTS();
}
