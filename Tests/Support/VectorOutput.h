// Vectors in the messages of failed checks, as "(X, Y, Z)".
#pragma once

#include <ostream>

#include "Core.h"

inline std::ostream& operator<<(std::ostream& Out, const FVector& V)
{
	return Out << "(" << V.X << ", " << V.Y << ", " << V.Z << ")";
}
