// For tests that collect garbage: every object that exists when the test begins is
// held by the defaults of a class of the tests (class defaults are a root), so that
// a collection frees only what the test itself made and other tests' objects live
// on. The hold ends with the test.
#pragma once

#include <gtest/gtest.h>

#include "Core.h"

class UGarbageKeeper : public UObject
{
	DECLARE_CLASS(UGarbageKeeper, UObject)
public:
	UGarbageKeeper() {}
	// Declares Kept.
	void StaticConstructor();

	TArrayNoInit<UObject*> Kept;
};

// Holds every object of the process until ReleaseKeptObjects; an object held must
// not be freed meanwhile but by the collector.
void KeepEveryObject();
void ReleaseKeptObjects();

class GarbageTest : public testing::Test
{
protected:
	void SetUp() override { KeepEveryObject(); }
	void TearDown() override { ReleaseKeptObjects(); }

	// Whether Object, which the test saw in slot Slot, is still there after a
	// collection, which may also have cut the table short.
	static bool IsAlive(UObject* Object, INT Slot)
	{
		return UObject::GObjObjects.IsValidIndex(Slot) && UObject::GObjObjects(Slot) == Object;
	}
};
