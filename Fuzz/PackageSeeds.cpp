// Writes the seed files of the LoadPackage target into the folder it is given: a
// level of pawns and controllers that refer to each other, objects inside a group,
// and a package without objects, each as SavePackage writes it.
#include <cstdio>
#include <string>

#include "Engine.h"

static bool Save(UPackage* Package, UObject* Base, DWORD TopLevelFlags, const std::string& Path)
{
	return UObject::SavePackage(Package, Base, TopLevelFlags, *appFromUtf8(Path.c_str()), GLog) != 0;
}

int main(int ArgCount, char** Args)
{
	if (ArgCount != 2)
	{
		std::fprintf(stderr, "usage: %s FOLDER\n", Args[0]);
		return 2;
	}
	const std::string Folder = Args[1];
	appInit();
	UPackage* Package = UObject::CreatePackage(nullptr, TEXT("Seeds"));
	ULevel* Level = new (Package) ULevel(nullptr);
	for (INT Index = 0; Index < 3; Index++)
	{
		APawn* Pawn = (APawn*)Level->SpawnActor(APawn::StaticClass());
		AController* Controller = (AController*)Level->SpawnActor(AAIController::StaticClass());
		Pawn->Controller = Controller;
		Controller->Pawn = Pawn;
		Pawn->Anchor = Level->GetLevelInfo();
	}
	Level->DestroyActor(Level->Actors(3));
	Level->CleanupDestroyed(1);
	UPackage* Group = UObject::CreatePackage(Package, TEXT("Group"));
	UObject* Inside = UObject::StaticConstructObject(UObject::StaticClass(), Group, FName(TEXT("Inside"), FNAME_Add));
	Inside->SetFlags(RF_Standalone);
	const bool bWritten = Save(Package, Level, 0, Folder + "/level.pkg") &&
	                      Save(Package, nullptr, RF_Standalone, Folder + "/group.pkg") &&
	                      Save(Package, nullptr, 0, Folder + "/empty.pkg");
	return bWritten ? 0 : 1;
}
