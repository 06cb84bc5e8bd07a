// A read-only view of the engine's global name table, kept from start-up on.
#pragma once

#include "Core.h"

class NameTableView
{
public:
	NameTableView() : Names(FName::Names) {}
	INT Num() const { return Names.Num(); }
	FNameEntry* operator[](INT Index) const { return Names(Index); }

private:
	const TArray<FNameEntry*>& Names;
};

extern NameTableView* GNameTableView;
