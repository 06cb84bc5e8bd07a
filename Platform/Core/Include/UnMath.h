// The engine's vector maths, in single precision as the engine works: vectors,
// rotators (three integer angles, 65536 to a full turn), planes and boxes.
#pragma once

#include <cmath>

#include "CoreTypes.h"

// Below this squared length a vector has no direction.
#define SMALL_NUMBER (1.e-8f)

struct FVector
{
	FLOAT X, Y, Z;

	// Leaves the components as the memory holds them, so that a vector field keeps
	// its class default.
	FVector() {}
	constexpr FVector(FLOAT InX, FLOAT InY, FLOAT InZ) : X(InX), Y(InY), Z(InZ) {}

	FVector operator+(const FVector& V) const { return FVector(X + V.X, Y + V.Y, Z + V.Z); }
	FVector operator-(const FVector& V) const { return FVector(X - V.X, Y - V.Y, Z - V.Z); }
	FVector operator-() const { return FVector(-X, -Y, -Z); }
	FVector operator*(FLOAT Scale) const { return FVector(X * Scale, Y * Scale, Z * Scale); }
	FVector operator/(FLOAT Scale) const { return FVector(X / Scale, Y / Scale, Z / Scale); }
	FVector& operator+=(const FVector& V)
	{
		X += V.X;
		Y += V.Y;
		Z += V.Z;
		return *this;
	}
	FVector& operator-=(const FVector& V)
	{
		X -= V.X;
		Y -= V.Y;
		Z -= V.Z;
		return *this;
	}
	FVector& operator*=(FLOAT Scale)
	{
		X *= Scale;
		Y *= Scale;
		Z *= Scale;
		return *this;
	}
	bool operator==(const FVector& V) const { return X == V.X && Y == V.Y && Z == V.Z; }
	bool operator!=(const FVector& V) const { return !(*this == V); }
	// Dot product.
	FLOAT operator|(const FVector& V) const { return X * V.X + Y * V.Y + Z * V.Z; }
	// Cross product.
	FVector operator^(const FVector& V) const
	{
		return FVector(Y * V.Z - Z * V.Y, Z * V.X - X * V.Z, X * V.Y - Y * V.X);
	}

	FLOAT SizeSquared() const { return X * X + Y * Y + Z * Z; }
	FLOAT Size() const { return std::sqrt(SizeSquared()); }
	bool IsZero() const { return X == 0.f && Y == 0.f && Z == 0.f; }
	// The unit vector in this direction, or the zero vector for one too short to
	// have a direction.
	FVector SafeNormal() const
	{
		const FLOAT SquareSum = SizeSquared();
		if (SquareSum < SMALL_NUMBER)
			return FVector(0.f, 0.f, 0.f);
		const FLOAT Scale = 1.f / std::sqrt(SquareSum);
		return FVector(X * Scale, Y * Scale, Z * Scale);
	}
};

inline FVector operator*(FLOAT Scale, const FVector& V)
{
	return V * Scale;
}

struct FRotator
{
	INT Pitch, Yaw, Roll;

	FRotator() {}
	constexpr FRotator(INT InPitch, INT InYaw, INT InRoll) : Pitch(InPitch), Yaw(InYaw), Roll(InRoll) {}

	bool operator==(const FRotator& R) const { return Pitch == R.Pitch && Yaw == R.Yaw && Roll == R.Roll; }
	bool operator!=(const FRotator& R) const { return !(*this == R); }
};

// A plane: the points P with (X, Y, Z) | P == W. The normal need not be a unit
// vector; PlaneDot then measures in units of its length.
struct FPlane : public FVector
{
	FLOAT W;

	FPlane() {}
	constexpr FPlane(FLOAT InX, FLOAT InY, FLOAT InZ, FLOAT InW) : FVector(InX, InY, InZ), W(InW) {}
	// The plane through Base with the given normal.
	FPlane(const FVector& Base, const FVector& Normal) : FVector(Normal), W(Base | Normal) {}

	// The signed distance of P from the plane, positive on the side the normal points to.
	FLOAT PlaneDot(const FVector& P) const { return X * P.X + Y * P.Y + Z * P.Z - W; }
};

// An axis-aligned box: the points between Min and Max, both included.
struct FBox
{
	FVector Min, Max;

	FBox() {}
	constexpr FBox(const FVector& InMin, const FVector& InMax) : Min(InMin), Max(InMax) {}

	bool IsInside(const FVector& P) const
	{
		return P.X >= Min.X && P.X <= Max.X && P.Y >= Min.Y && P.Y <= Max.Y && P.Z >= Min.Z && P.Z <= Max.Z;
	}
};
