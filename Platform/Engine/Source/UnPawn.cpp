// Pawns and controllers.
#include "Engine.h"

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
	Health = 100;
	AirSpeed = 600.f;
	bUpdateVelocity = 1;
	Floor = FVector(0.f, 0.f, 1.f);
}

void APawn::physFlying(FLOAT DeltaTime, INT Iterations)
{
	Location += Velocity * DeltaTime;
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
	Across.Z = 0.f;
	return Across.SafeNormal() * (Pawn->AirSpeed * AirControl);
}
