// The BSP model: building it from polygons, boxes and rooms, the zone of a place,
// and the sweep of a box against one of its polygons.
#include "Engine.h"

#include <cmath>
#include <limits>

IMPLEMENT_CLASS(UModel, 0, "Engine")

namespace
{
// Nodes whose normals and distances differ by less than these lie in one plane.
const double SamePlaneCos = 1.0 - 1.e-6;
const double SamePlaneDistance = 1.e-3;
// How far beyond its edges a polygon still counts, so that a point on an edge is inside.
const double EdgeSlack = 1.e-4;
} // namespace

void UModel::StaticConstructor()
{
	if (GetClass() != StaticClass())
		return;
	UClass* Class = StaticClass();
	UStruct* Surf = new (Class, FName(TEXT("BspSurf"), FNAME_Add)) UStruct(nullptr, sizeof(FBspSurf));
	Surf->AddProperty(TEXT("Material"), CPT_Object, offsetof(FBspSurf, Material));
	Surf->AddProperty(TEXT("PolyFlags"), CPT_Int, offsetof(FBspSurf, PolyFlags));
	UProperty* Element = new UProperty(FName(TEXT("Surf"), FNAME_Add), CPT_Struct, 0);
	Element->Struct = Surf;
	Element->ElementSize = sizeof(FBspSurf);
	Class->AddArrayProperty(TEXT("Surfs"), offsetof(UModel, Surfs), Element);
}

INT UModel::AddPolygon(std::initializer_list<FVector> Corners, UMaterial* Material, DWORD PolyFlags)
{
	return AddPolygon(Corners.begin(), INT(Corners.size()), Material, PolyFlags);
}

INT UModel::AddPolygon(const FVector* Corners, INT Count, UMaterial* Material, DWORD PolyFlags)
{
	if (Count < 3 || Count > 255)
		appErrorf(TEXT("A polygon of %i corners: it takes 3 to 255"), Count);
	// Newell's normal: the polygon's area vector, whichever corner is where.
	FVector Normal(0.f, 0.f, 0.f);
	for (INT Corner = 0; Corner < Count; Corner++)
	{
		const FVector& A = Corners[Corner];
		const FVector& B = Corners[(Corner + 1) % Count];
		Normal += FVector((A.Y - B.Y) * (A.Z + B.Z), (A.Z - B.Z) * (A.X + B.X), (A.X - B.X) * (A.Y + B.Y));
	}
	Normal = Normal.SafeNormal();
	if (Normal.IsZero())
		appErrorf(TEXT("A polygon without area"));

	FBspNode Node;
	Node.Plane = FPlane(Corners[0], Normal);
	Node.iVertPool = Verts.Num();
	Node.iSurf = Surfs.AddItem(FBspSurf{Material, PolyFlags});
	Node.iPlane = INDEX_NONE;
	Node.NumVertices = BYTE(Count);
	for (INT Corner = 0; Corner < Count; Corner++)
	{
		INT Point = Points.FindItemIndex(Corners[Corner]);
		if (Point == INDEX_NONE)
			Point = Points.AddItem(Corners[Corner]);
		Verts.AddItem(FVert{Point});
	}
	const INT iNode = Nodes.AddItem(Node);

	for (INT iFirst : Planes)
	{
		const FPlane& Plane = Nodes(iFirst).Plane;
		if (double(Plane | Normal) < SamePlaneCos ||
		        std::fabs(double(Plane.W) - double(Node.Plane.W)) > SamePlaneDistance)
			continue;
		INT iLast = iFirst;
		while (Nodes(iLast).iPlane != INDEX_NONE)
			iLast = Nodes(iLast).iPlane;
		Nodes(iLast).iPlane = iNode;
		return iNode;
	}
	Planes.AddItem(iNode);
	return iNode;
}

// The six faces of Box, each facing out, or in for a room.
static INT AddBoxFaces(UModel& Model, const FBox& Box, bool bFacingIn, UMaterial* Material, DWORD PolyFlags)
{
	const FVector& L = Box.Min;
	const FVector& H = Box.Max;
	if (!(L.X < H.X && L.Y < H.Y && L.Z < H.Z))
		appErrorf(TEXT("A box needs a size on every axis"));
	// Each face's corners counter-clockwise seen from outside the box.
	const FVector Faces[6][4] = {
	        {{L.X, L.Y, L.Z}, {L.X, L.Y, H.Z}, {L.X, H.Y, H.Z}, {L.X, H.Y, L.Z}}, // -X
	        {{H.X, L.Y, L.Z}, {H.X, H.Y, L.Z}, {H.X, H.Y, H.Z}, {H.X, L.Y, H.Z}}, // +X
	        {{L.X, L.Y, L.Z}, {H.X, L.Y, L.Z}, {H.X, L.Y, H.Z}, {L.X, L.Y, H.Z}}, // -Y
	        {{L.X, H.Y, L.Z}, {L.X, H.Y, H.Z}, {H.X, H.Y, H.Z}, {H.X, H.Y, L.Z}}, // +Y
	        {{L.X, L.Y, L.Z}, {L.X, H.Y, L.Z}, {H.X, H.Y, L.Z}, {H.X, L.Y, L.Z}}, // -Z
	        {{L.X, L.Y, H.Z}, {H.X, L.Y, H.Z}, {H.X, H.Y, H.Z}, {L.X, H.Y, H.Z}}, // +Z
	};
	INT First = INDEX_NONE;
	for (const auto& Face : Faces)
	{
		const FVector Corners[4] = {Face[0], bFacingIn ? Face[3] : Face[1], Face[2], bFacingIn ? Face[1] : Face[3]};
		const INT iNode = Model.AddPolygon(Corners, 4, Material, PolyFlags);
		if (First == INDEX_NONE)
			First = iNode;
	}
	return First;
}

INT UModel::AddBox(const FBox& Box, UMaterial* Material, DWORD PolyFlags)
{
	return AddBoxFaces(*this, Box, false, Material, PolyFlags);
}

INT UModel::AddRoom(const FBox& Box, UMaterial* Material, DWORD PolyFlags)
{
	const INT First = AddBoxFaces(*this, Box, true, Material, PolyFlags);
	Rooms.AddItem(Box);
	return First;
}

FPointRegion UModel::PointRegion(ALevelInfo* Info, const FVector& Location) const
{
	for (INT Room = 0; Room < Rooms.Num(); Room++)
		if (Rooms(Room).IsInside(Location))
			return FPointRegion{(AZoneInfo*)Info, Room, 1};
	return FPointRegion{(AZoneInfo*)Info, INDEX_NONE, 0};
}

namespace
{
struct FDoubleVector
{
	double X, Y, Z;
	FDoubleVector() = default;
	FDoubleVector(double InX, double InY, double InZ) : X(InX), Y(InY), Z(InZ) {}
	explicit FDoubleVector(const FVector& V) : X(V.X), Y(V.Y), Z(V.Z) {}
	double operator|(const FDoubleVector& V) const { return X * V.X + Y * V.Y + Z * V.Z; }
	FDoubleVector operator-(const FDoubleVector& V) const { return FDoubleVector(X - V.X, Y - V.Y, Z - V.Z); }
	FDoubleVector operator^(const FDoubleVector& V) const
	{
		return FDoubleVector(Y * V.Z - Z * V.Y, Z * V.X - X * V.Z, X * V.Y - Y * V.X);
	}
	double SizeSquared() const { return *this | *this; }
};

// The separating-axis sweep: on every axis that can separate the box from the
// polygon, the times at which their projections overlap; the box touches the
// polygon from the latest start of an overlap to the earliest end of one.
class FPolygonSweep
{
public:
	FPolygonSweep(const FDoubleVector* InCorners, INT InCount, const FDoubleVector& InStart,
	        const FDoubleVector& InDelta, const FDoubleVector& InExtent)
	    : Corners(InCorners), Count(InCount), Start(InStart), Delta(InDelta), Extent(InExtent)
	{
	}

	// False when the box never overlaps the polygon on this axis (unit length).
	bool TestAxis(const FDoubleVector& Axis, double Slack)
	{
		double Low = Corners[0] | Axis, High = Low;
		for (INT Corner = 1; Corner < Count; Corner++)
		{
			const double Along = Corners[Corner] | Axis;
			Low = Along < Low ? Along : Low;
			High = Along > High ? Along : High;
		}
		const double Reach = std::fabs(Axis.X) * Extent.X + std::fabs(Axis.Y) * Extent.Y + std::fabs(Axis.Z) * Extent.Z;
		Low -= Reach + Slack;
		High += Reach + Slack;
		const double From = Start | Axis;
		const double Speed = Delta | Axis;
		if (std::fabs(Speed) < 1.e-12)
			return From >= Low && From <= High;
		double In = (Low - From) / Speed, Out = (High - From) / Speed;
		if (In > Out)
			std::swap(In, Out);
		if (In > Enter)
		{
			Enter = In;
			EnterNormal = Speed > 0.0 ? FDoubleVector(-Axis.X, -Axis.Y, -Axis.Z) : Axis;
		}
		Exit = Out < Exit ? Out : Exit;
		return Enter <= Exit;
	}

	// The same for a direction of any length; a direction too short to have one is no axis.
	bool TestDirection(const FDoubleVector& Direction)
	{
		const double Length = std::sqrt(Direction.SizeSquared());
		if (Length < 1.e-9)
			return true;
		return TestAxis(FDoubleVector(Direction.X / Length, Direction.Y / Length, Direction.Z / Length), EdgeSlack);
	}

	double Enter = -std::numeric_limits<double>::infinity();
	double Exit = std::numeric_limits<double>::infinity();
	FDoubleVector EnterNormal{0.0, 0.0, 0.0};

private:
	const FDoubleVector* Corners;
	INT Count;
	FDoubleVector Start, Delta, Extent;
};
} // namespace

ESweepContact UModel::SweepNode(INT iNode, const FVector& Start, const FVector& Delta, const FVector& Extent,
        FLOAT& OutTime, FVector& OutNormal) const
{
	const FBspNode& Node = Nodes(iNode);
	const INT Count = Node.NumVertices;
	if (Count < 3)
		return SWEEP_None;
	const FDoubleVector Normal(Node.Plane);
	const FDoubleVector From(Start), Move(Delta), Size(Extent);
	// Only what comes from the front, toward the back, meets the polygon.
	if (!((From | Normal) - double(Node.Plane.W) > 0.0) || !((Move | Normal) < 0.0))
		return SWEEP_None;

	FDoubleVector Corners[255];
	for (INT Corner = 0; Corner < Count; Corner++)
		Corners[Corner] = FDoubleVector(GetCorner(Node, Corner));
	FPolygonSweep Sweep(Corners, Count, From, Move, Size);
	if (!Sweep.TestAxis(Normal, 0.0))
		return SWEEP_None;
	const FDoubleVector Axes[3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
	for (const FDoubleVector& Axis : Axes)
		if (!Sweep.TestAxis(Axis, EdgeSlack))
			return SWEEP_None;
	for (INT Corner = 0; Corner < Count; Corner++)
	{
		const FDoubleVector Edge = Corners[(Corner + 1) % Count] - Corners[Corner];
		// A point meets the polygon where it crosses the plane inside every edge.
		if (!Sweep.TestDirection(Edge ^ Normal))
			return SWEEP_None;
		for (const FDoubleVector& Axis : Axes)
			if (!Sweep.TestDirection(Edge ^ Axis))
				return SWEEP_None;
	}
	if (Sweep.Exit < 0.0 || Sweep.Enter > 1.0)
		return SWEEP_None;
	if (Sweep.Enter < 0.0)
	{
		OutTime = 0.f;
		OutNormal = Node.Plane;
		return SWEEP_StartsInside;
	}
	const bool bPoint = Extent.IsZero();
	OutTime = FLOAT(Sweep.Enter);
	// What meets the polygon's face meets its plane's own normal, whichever of the
	// axes along it (the normal, or an edge's cross product that points the same
	// way) the sweep took.
	const bool bFace = bPoint || (Sweep.EnterNormal | Normal) > 1.0 - 1.e-9;
	OutNormal = bFace ? FVector(Node.Plane)
	                  : FVector(FLOAT(Sweep.EnterNormal.X), FLOAT(Sweep.EnterNormal.Y), FLOAT(Sweep.EnterNormal.Z));
	return SWEEP_Contact;
}
