// Runs a test's body in a child process of its own, for what happens once per
// process: the module's first load, its start-up, a failed attach. The body's
// checks report as usual; the test fails when any failed in the child or the
// child did not end by itself. So such tests pass alone and in one run of the
// whole program alike.
//
//     TEST(ModuleLoad, NameConstantIsEmptyUntilProcessAttach)
//     {
//         InFreshProcess([&] { ...load the module and check it... });
//     }
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

template <class FBody>
void InFreshProcess(FBody&& Body)
{
	std::fflush(nullptr);
	const pid_t Pid = fork();
	ASSERT_GE(Pid, 0);
	if (Pid == 0)
	{
		Body();
		std::fflush(nullptr);
		std::_Exit(testing::Test::HasFailure() ? 1 : 0);
	}
	int Status = 0;
	waitpid(Pid, &Status, 0);
	EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "the checks in the fresh process failed";
}
