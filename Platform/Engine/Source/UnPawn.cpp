// Pawns and controllers.
#include "Engine.h"

// Registers the pawn and controller classes, gives a pawn its starting values, moves a flying pawn
// through its level and works out air steering. The static constructors publish object pointers as
// properties by byte offset; the controller's methods reach the pawn through Pawn and also answer
// when there is none.
IMPLEMENT_CLASS(APawn, 0, "Engine")
IMPLEMENT_CLASS(AController, 0, "Engine")
IMPLEMENT_CLASS(AAIController, 0, "Engine")
IMPLEMENT_CLASS(APlayerController, 0, "Engine")

void APawn::StaticConstructor()
{
	if (GetClass() != StaticClass())
		return;
	StaticClass()->AddProperty(TEXT("Controller"), CPT_Object, offsetof(APawn, Controller));
	StaticClass()->AddProperty(TEXT("Anchor"), CPT_Object, offsetof(APawn, Anchor));
	StaticClass()->AddProperty(TEXT("HitWall"), CPT_Object, offsetof(APawn, HitWall));
	bCollideActors = 1;
	bBlockActors = 1;
	Health = 100;
	AirSpeed = 600.f;
	bUpdateVelocity = 1;
	Floor = FVector(0.f, 0.f, 1.f);
}

void APawn::physFlying(FLOAT DeltaTime, INT Iterations)
{
	FCheckResult Hit;
	if (XLevel)
		XLevel->MoveActor(this, Velocity * DeltaTime, Rotation, Hit);
}

void AController::StaticConstructor()
{
	if (GetClass() != StaticClass())
		return;
	StaticClass()->AddProperty(TEXT("Pawn"), CPT_Object, offsetof(AController, Pawn));
}

UBOOL AController::WantsLedgeCheck()
{
	return Pawn && Pawn->Physics == PHYS_Walking;
}

FVector AController::AirSteering(const FVector& Dest, FLOAT AirControl)
{
	if (!Pawn)
		return FVector(0.f, 0.f, 0.f);
	FVector Across = Dest - Pawn->Location;
	// Dropping the height before normalising gives the horizontal direction the full AirSpeed *
	// AirControl, however far above or below Dest lies.
	Across.Z = 0.f;
	return Across.SafeNormal() * (Pawn->AirSpeed * AirControl);
}
