// The engine's vector maths, in single precision.
#include <gtest/gtest.h>

#include <ostream>

#include "Core.h"
#include "VectorOutput.h"

TEST(UnMath, VectorArithmetic)
{
	const FVector A(1.f, 2.f, 3.f);
	const FVector B(4.f, -5.f, 6.f);
	struct Case
	{
		const char* Name;
		FVector Got;
		FVector Expected;
	};
	// The inputs and results are small whole numbers or halves, which a float holds exactly, so
	// plain equality works. The cross product is (2*6 - 3*-5, 3*4 - 1*6, 1*-5 - 2*4) = (27, 6,
	// -13), and swapping the operands negates it.
	const Case Cases[] = {
	        {"sum", A + B, FVector(5.f, -3.f, 9.f)},
	        {"difference", A - B, FVector(-3.f, 7.f, -3.f)},
	        {"negation", -A, FVector(-1.f, -2.f, -3.f)},
	        {"scaled", A * 2.f, FVector(2.f, 4.f, 6.f)},
	        {"scaled from the left", 2.f * A, FVector(2.f, 4.f, 6.f)},
	        {"divided", B / 2.f, FVector(2.f, -2.5f, 3.f)},
	        {"cross product", A ^ B, FVector(27.f, 6.f, -13.f)},
	        {"cross product turns the other way", B ^ A, FVector(-27.f, -6.f, 13.f)},
	};
	for (const Case& Case : Cases)
		EXPECT_EQ(Case.Got, Case.Expected) << Case.Name << ": " << Case.Got;
	EXPECT_EQ(A | B, 12.f);
	EXPECT_TRUE(A == FVector(1.f, 2.f, 3.f));
	EXPECT_TRUE(A != B);
	// Adding B and taking A away leaves B, which is then halved.
	FVector C = A;
	C += B;
	C -= A;
	C *= 0.5f;
	EXPECT_EQ(C, FVector(2.f, -2.5f, 3.f));
}

TEST(UnMath, LengthsAndDirections)
{
	const FVector V(3.f, 4.f, 0.f);
	EXPECT_EQ(V.SizeSquared(), 25.f);
	EXPECT_EQ(V.Size(), 5.f);
	const FVector Normal = V.SafeNormal();
	EXPECT_FLOAT_EQ(Normal.X, 0.6f);
	EXPECT_FLOAT_EQ(Normal.Y, 0.8f);
	EXPECT_EQ(Normal.Z, 0.f);
	// Too short to have a direction: a squared length below 1e-8.
	EXPECT_EQ(FVector(1.e-5f, 0.f, 0.f).SafeNormal(), FVector(0.f, 0.f, 0.f));
	// The squared length is 1e-6, above the 1e-8 limit, so this short vector is still normalised.
	EXPECT_FLOAT_EQ(FVector(1.e-3f, 0.f, 0.f).SafeNormal().X, 1.f);
	EXPECT_TRUE(FVector(0.f, 0.f, 0.f).IsZero());
	EXPECT_TRUE(FVector(-0.f, 0.f, 0.f).IsZero());
	// The square of 1e-30 underflows to zero in a float, so IsZero has to look at the components
	// and not at the squared length.
	EXPECT_FALSE(FVector(0.f, 1.e-30f, 0.f).IsZero());
}

TEST(UnMath, PlanesMeasureSignedDistancesInTheirNormalsLength)
{
	// W is the point's dot product with the normal, 10 * 2 = 20. The normal is not normalised, so
	// distances come out doubled: a point 2 above the plane gives 12 * 2 - 20 = 4.
	const FPlane Floor(FVector(7.f, -3.f, 10.f), FVector(0.f, 0.f, 2.f));
	EXPECT_EQ(Floor.W, 20.f);
	EXPECT_EQ(Floor.PlaneDot(FVector(5.f, 5.f, 12.f)), 4.f);
	EXPECT_EQ(Floor.PlaneDot(FVector(0.f, 0.f, 10.f)), 0.f);
	EXPECT_EQ(Floor.PlaneDot(FVector(0.f, 0.f, 9.f)), -2.f);
	// The plane through an edge of a polygon, with the cross product as its normal.
	const FVector A(0.f, 0.f, 0.f), B(10.f, 0.f, 0.f), Up(0.f, 0.f, 1.f);
	// (10, 0, 0) ^ (0, 0, 1) is (0, -10, 0), so the side towards +Y is negative and distances are
	// scaled by 10: 3 units away gives -30.
	const FPlane Edge(A, (B - A) ^ Up);
	EXPECT_EQ(Edge.PlaneDot(FVector(5.f, 3.f, 0.f)), -30.f);
	EXPECT_EQ(Edge.PlaneDot(FVector(5.f, 0.f, 0.f)), 0.f);
}
