// The start-up check of the engine's name table.
#include "NameTableView.h"

#include "StartupRegistry.h"

NameTableView* GNameTableView = nullptr;

static bool CheckNameTable(HINSTANCE Instance)
{
	GNameTableView = new NameTableView;
	return GNameTableView->Num() != 0 && (*GNameTableView)[0] != nullptr;
}

static StartupRegistrar TestNamesRegistrar("Source\\TestNames", &CheckNameTable);
