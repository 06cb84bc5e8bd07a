// Writes the seed files of the LoadPackage target into the folder it is given: a
// level of pawns and controllers that refer to each other, objects inside a group
// with values of every kind, and a package without objects, each as SavePackage
// writes it.
#include <cstdio>
#include <string>

#include "Engine.h"
#include "PackageFuzzObject.h"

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
	UPackageFuzzObject* Inside = ConstructObject<UPackageFuzzObject>(
	        UPackageFuzzObject::StaticClass(), Group, FName(TEXT("Inside"), FNAME_Add), RF_Standalone);
	Inside->Small = 7;
	Inside->Count = -2;
	Inside->Bits = 3;
	Inside->Ratio = 0.25f;
	Inside->Tag = FName(TEXT("Seed"), FNAME_Add);
	Inside->Text = TEXT("text");
	Inside->Other = Level;
	Inside->Pair[1] = Inside;
	Inside->Numbers.AddItem(1);
	Inside->Numbers.AddItem(2);
	Inside->Words.AddItem(FString(TEXT("word")));
	Inside->Point.X = 3;
	Inside->Point.Label = TEXT("point");
	Inside->Point.Names.AddItem(FName(TEXT("Seed"), FNAME_Find));
	Inside->Points.AddZeroed(2);
	Inside->Points(1).Label = TEXT("second");
	Inside->Rows.AddZeroed(2);
	Inside->Rows(1).AddItem(Level->GetLevelInfo());
	const bool bWritten = Save(Package, Level, 0, Folder + "/level.pkg") &&
	                      Save(Package, nullptr, RF_Standalone, Folder + "/group.pkg") &&
	                      Save(Package, nullptr, 0, Folder + "/empty.pkg");
	return bWritten ? 0 : 1;
}
