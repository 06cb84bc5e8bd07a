// The level's geometry: a BSP model of convex polygons, each a node with its plane,
// its corners (entries of a vertex pool that name points) and its surface (a
// material and polygon flags). Nodes that lie in one plane form a chain from the
// plane's first node through their next-coplanar links; the model keeps every
// plane's first node, and its checks walk the planes rather than a tree.
//
// A polygon is solid on its back only: a trace or a move meets it when it crosses
// it from the front, the side its corners run counter-clockwise around. Closed
// solids (boxes) therefore stop what comes at them from any side, and a room's
// walls face in. The rooms are the open space of the world; a place inside none
// of them is outside the world.
//
//     UModel* Model = new (Level->GetOuter()) UModel();
//     Model->AddRoom(FBox(FVector(-512, -512, 0), FVector(512, 512, 256)), Floor);
//     Model->AddBox(FBox(FVector(100, -512, 0), FVector(116, 512, 256)), Brick); // a wall
//     Level->Model = Model;
#pragma once

#include <initializer_list>

#include "UnActor.h"

class UMaterial;
class ALevelInfo;

struct FBspNode
{
	FPlane Plane;     // the polygon's plane: unit normal toward the front, and distance
	INT iVertPool;    // the node's first entry in the vertex pool
	INT iSurf;        // the polygon's surface, INDEX_NONE for none
	INT iPlane;       // the next node in the same plane, INDEX_NONE at the end of the chain
	BYTE NumVertices; // the node's entries in the vertex pool from iVertPool, around the polygon
};

// An entry of the vertex pool.
struct FVert
{
	INT pVertex; // the corner's point, an index into the model's points
};

struct FBspSurf
{
	UMaterial* Material; // what the surface is drawn with, or none
	DWORD PolyFlags;     // the engine's polygon flags of the surface
};

// What a sweep meets.
enum ESweepContact
{
	SWEEP_None,         // nothing on the way
	SWEEP_Contact,      // a contact at a time from 0 to 1
	SWEEP_StartsInside, // the start already overlaps the polygon, moving further in
};

class ENGINE_API UModel : public UObject
{
	DECLARE_CLASS(UModel, UObject)
public:
	UModel() {}
	// Declares the surfaces' material references.
	void StaticConstructor();

	// Adds a convex polygon of 3 to 255 corners in one plane, counter-clockwise seen
	// from its front, with a surface of its own; returns its node. A polygon in the
	// plane of an earlier one joins the end of that plane's chain.
	INT AddPolygon(std::initializer_list<FVector> Corners, UMaterial* Material = nullptr, DWORD PolyFlags = 0);
	INT AddPolygon(const FVector* Corners, INT Count, UMaterial* Material, DWORD PolyFlags);
	// A solid box: six faces facing out, added as the faces toward -X, +X, -Y, +Y,
	// -Z and +Z; returns the node of the first.
	INT AddBox(const FBox& Box, UMaterial* Material = nullptr, DWORD PolyFlags = 0);
	// A room: the six faces of the box facing in, in the same order, and the box
	// as open space of the world; returns the node of the first.
	INT AddRoom(const FBox& Box, UMaterial* Material = nullptr, DWORD PolyFlags = 0);

	// The zone of a place: zone 1 inside a room (iLeaf the room), zone 0 outside every
	// room, outside the world. Zone is Info, the level's own zone.
	FPointRegion PointRegion(ALevelInfo* Info, const FVector& Location) const;
	// The first contact of a box of half-size Extent (zero for a point), whose centre
	// moves from Start by Delta, with the front of node iNode's polygon: the time as a
	// fraction of Delta and the unit normal that the box meets (the polygon's own for
	// a point). A box that starts inside the polygon's solid side and moves in meets
	// it at time 0 with the polygon's normal.
	ESweepContact SweepNode(INT iNode, const FVector& Start, const FVector& Delta, const FVector& Extent,
	        FLOAT& OutTime, FVector& OutNormal) const;
	const FVector& GetCorner(const FBspNode& Node, INT Corner) const
	{
		return Points(Verts(Node.iVertPool + Corner).pVertex);
	}

	TArray<FBspNode> Nodes;
	TArray<FVert> Verts;    // the vertex pool
	TArray<FVector> Points; // the corners' positions
	TArray<FBspSurf> Surfs;
	TArray<INT> Planes; // the first node of every plane, in the order the planes were added
	TArray<FBox> Rooms; // the open space of the world
};
