// The engine's scratch stack: pushes at their alignment, marks that give back
// everything pushed since at once, and chunks that are taken from GMalloc once and
// kept for the pushes after a pop.
#include <gtest/gtest.h>

#include "Core.h"
#include "MallocCounter.h"

namespace
{
const INT ChunkSize = 256;

class MemStackTest : public testing::Test
{
protected:
	void TearDown() override { Stack.Exit(); }

	FMemStack Stack{ChunkSize};
};
} // namespace

TEST_F(MemStackTest, PushesLieAtTheirAlignmentOneAfterTheOther)
{
	struct Case
	{
		INT Count;
		INT Align;
	};
	const Case Cases[] = {{1, 1}, {3, 4}, {5, 8}, {7, 16}, {1, 64}, {ChunkSize, 16}, {4 * ChunkSize, 32}};
	BYTE* Previous = nullptr;
	INT PreviousCount = 0;
	for (const Case& Case : Cases)
	{
		BYTE* Bytes = Stack.PushBytes(Case.Count, Case.Align);
		ASSERT_NE(Bytes, nullptr);
		EXPECT_EQ(PTRINT(Bytes) % Case.Align, 0) << Case.Count << " at " << Case.Align;
		std::memset(Bytes, 0xA5, Case.Count); // the whole push is the caller's
		if (Previous)
		{
			EXPECT_TRUE(Bytes >= Previous + PreviousCount || Bytes + Case.Count <= Previous) << "pushes never overlap";
		}
		Previous = Bytes;
		PreviousCount = Case.Count;
	}
}

TEST_F(MemStackTest, APopGivesBackEverythingPushedSinceItsMark)
{
	BYTE* Before = Stack.PushBytes(16, 16);
	FMemMark Mark(Stack);
	BYTE* FirstAfter = Stack.PushBytes(16, 16);
	EXPECT_NE(FirstAfter, Before);
	for (INT Push = 0; Push < 40; Push++) // several chunks' worth
		Stack.PushBytes(32, 16);
	{
		FMemMark Inner(Stack);
		Stack.PushBytes(2 * ChunkSize, 16);
		Inner.Pop();
	}
	Mark.Pop();
	EXPECT_EQ(Stack.PushBytes(16, 16), FirstAfter) << "the stack is back where the mark was set";
	Mark.Pop(); // a second pop does nothing: the push after the first stays
	EXPECT_EQ(Stack.PushBytes(16, 16), FirstAfter + 16);
	BYTE* Kept = nullptr;
	{
		FMemMark Unpopped(Stack);
		Kept = Stack.PushBytes(16, 16);
	}
	EXPECT_EQ(Stack.PushBytes(16, 16), Kept) << "a mark that ends unpopped pops itself";
}

TEST_F(MemStackTest, ChunksComeFromGMallocOnceAndAreKeptAfterAPop)
{
	auto Fill = [&]
	{
		FMemMark Mark(Stack);
		for (INT Push = 0; Push < 100; Push++)
			Stack.PushBytes(48, 16);
		Stack.PushBytes(3 * ChunkSize, 16); // a chunk of its own size
		Mark.Pop();
	};
	INT FirstCalls = 0;
	{
		MallocCounter Counter;
		Fill();
		FirstCalls = Counter.Calls;
	}
	EXPECT_GT(FirstCalls, 1);
	MallocCounter Counter;
	for (INT Round = 0; Round < 10; Round++)
		Fill();
	EXPECT_EQ(Counter.Calls, 0) << "the kept chunks serve every later push";
}

TEST(MemStack, TheEnginesScratchStackServesAMarkAndPop)
{
	struct FPair
	{
		INT First, Second;
	};
	FMemMark Mark(GMem);
	FPair* Pair = new (GMem) FPair{1, 2};
	EXPECT_EQ(PTRINT(Pair) % 16, 0);
	EXPECT_EQ(Pair->Second, 2);
	Mark.Pop();
}
