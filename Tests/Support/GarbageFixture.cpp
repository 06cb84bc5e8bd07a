/*
 * Holds objects by listing them in an array on a class's default object, which the collector
 * reaches through the declared property.
 */
#include "GarbageFixture.h"

IMPLEMENT_CLASS(UGarbageKeeper, 0, "HalvrinTests")

void UGarbageKeeper::StaticConstructor()
{
	// Without this declaration the collector would not see what Kept refers to.
	StaticClass()->AddArrayProperty(TEXT("Kept"), offsetof(UGarbageKeeper, Kept),
	        new UProperty(FName(TEXT("Object"), FNAME_Add), CPT_Object, 0));
}

static UGarbageKeeper& KeeperDefaults()
{
	return *(UGarbageKeeper*)UGarbageKeeper::StaticClass()->GetDefaultObject();
}

void KeepEveryObject()
{
	UGarbageKeeper& Keeper = KeeperDefaults();
	Keeper.Kept.Empty();
	for (UObject* Object : UObject::GObjObjects)
		if (Object)
			Keeper.Kept.AddItem(Object);
}

void ReleaseKeptObjects()
{
	KeeperDefaults().Kept.Empty();
}
