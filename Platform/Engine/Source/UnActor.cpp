// Actors, and the zones and volumes that stand for parts of a level.
#include "Engine.h"

IMPLEMENT_CLASS(AActor, 0, "Engine")
IMPLEMENT_CLASS(AZoneInfo, 0, "Engine")
IMPLEMENT_CLASS(APhysicsVolume, 0, "Engine")
IMPLEMENT_CLASS(ALevelInfo, 0, "Engine")

// A static constructor works for its own class only: a subclass without one of its
// own inherits the member, and its defaults already hold what the super's set.
void AActor::StaticConstructor()
{
	if (GetClass() != StaticClass())
		return;
	UClass* Class = StaticClass();
	UStruct* PointRegion = new (Class, FName(TEXT("PointRegion"), FNAME_Add)) UStruct(nullptr, sizeof(FPointRegion));
	PointRegion->AddProperty(TEXT("Zone"), CPT_Object, offsetof(FPointRegion, Zone));
	PointRegion->AddProperty(TEXT("iLeaf"), CPT_Int, offsetof(FPointRegion, iLeaf));
	PointRegion->AddProperty(TEXT("ZoneNumber"), CPT_Byte, offsetof(FPointRegion, ZoneNumber));
	Class->AddProperty(TEXT("Level"), CPT_Object, offsetof(AActor, Level));
	Class->AddProperty(TEXT("XLevel"), CPT_Object, offsetof(AActor, XLevel));
	Class->AddStructProperty(TEXT("Region"), offsetof(AActor, Region), PointRegion);
	Class->AddProperty(TEXT("PhysicsVolume"), CPT_Object, offsetof(AActor, PhysicsVolume));
	Class->AddProperty(TEXT("Base"), CPT_Object, offsetof(AActor, Base));

	Role = ROLE_Authority;
	RemoteRole = ROLE_DumbProxy;
	CollisionRadius = 22.f;
	CollisionHeight = 22.f;
}

UBOOL AActor::Tick(FLOAT DeltaTime, ELevelTick TickType)
{
	if (IsPendingKill())
		return 0;
	if (LifeSpan > 0.f)
	{
		LifeSpan -= DeltaTime;
		if (LifeSpan <= 0.f)
		{
			LifeSpan = 0.f;
			if (XLevel)
				XLevel->DestroyActor(this);
		}
	}
	return 1;
}

void APhysicsVolume::StaticConstructor()
{
	if (GetClass() != StaticClass())
		return;
	ZoneVelocity = FVector(0.f, 0.f, 0.f);
	Gravity = FVector(0.f, 0.f, -950.f);
	FluidFriction = 0.3f;
}

void ALevelInfo::StaticConstructor()
{
	if (GetClass() != StaticClass())
		return;
	StaticClass()->AddProperty(TEXT("DefaultPhysicsVolume"), CPT_Object, offsetof(ALevelInfo, DefaultPhysicsVolume));
}
