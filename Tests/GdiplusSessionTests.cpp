// The GDI+ session: one start per session, shut down with it, and the process's session that
// start-up made.
#include <gtest/gtest.h>

#include "GdiplusSession.h"
#include "GdiplusStandIn.h"

namespace
{
// Lets GDI+ start again however a test left it.
class GdiplusSessionTest : public testing::Test
{
protected:
	void TearDown() override { GdiplusStandInSetStartupFailure(Gdiplus::Ok); }
};
} // namespace

TEST_F(GdiplusSessionTest, StartsGdiplusOnceAndShutsItDownWithItself)
{
	// Open sessions are counted against this baseline because the process's own session may
	// already hold a start.
	const UINT Before = GdiplusStandInOpenSessions();
	{
		GdiplusSession Session;
		EXPECT_FALSE(Session.started);
		ASSERT_TRUE(Session.Startup());
		EXPECT_TRUE(Session.started);
		EXPECT_NE(Session.token, 0u);
		// Kept so that the second Startup can be shown to return true without replacing the token.
		const ULONG_PTR Token = Session.token;
		ASSERT_TRUE(Session.Startup());
		EXPECT_EQ(Session.token, Token) << "a started session does not start again";
		EXPECT_EQ(GdiplusStandInOpenSessions(), Before + 1);
		Session.Shutdown();
		EXPECT_FALSE(Session.started);
		EXPECT_EQ(GdiplusStandInOpenSessions(), Before);
		Session.Shutdown();
		EXPECT_EQ(GdiplusStandInOpenSessions(), Before) << "nor does a stopped one stop twice";
		// Left running at the closing brace, so the destructor has a start to shut down; the count
		// after the block shows that it did.
		ASSERT_TRUE(Session.Startup());
		EXPECT_EQ(GdiplusStandInOpenSessions(), Before + 1);
	}
	EXPECT_EQ(GdiplusStandInOpenSessions(), Before) << "the destructor shuts its start down";
}

TEST_F(GdiplusSessionTest, FailsWhenGdiplusDoesNotStart)
{
	const UINT Before = GdiplusStandInOpenSessions();
	// The forced failure must leave the session unstarted, or the retry below would return early
	// and open nothing. The final count of one more than before also shows that the failed attempt
	// added no start.
	GdiplusStandInSetStartupFailure(Gdiplus::GenericError);
	GdiplusSession Session;
	EXPECT_FALSE(Session.Startup());
	EXPECT_FALSE(Session.started);
	GdiplusStandInSetStartupFailure(Gdiplus::Ok);
	EXPECT_TRUE(Session.Startup());
	EXPECT_EQ(GdiplusStandInOpenSessions(), Before + 1);
}

TEST_F(GdiplusSessionTest, StartUpLeavesTheProcessSessionStarted)
{
	// Asserted rather than expected, because the next line dereferences the pointer.
	ASSERT_NE(GGdiplusSession, nullptr);
	EXPECT_TRUE(GGdiplusSession->started);
	EXPECT_GE(GdiplusStandInOpenSessions(), 1u);
}
