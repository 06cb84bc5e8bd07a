// The NPCs' controller: the engine's AI controller with an alternate-destination
// switch behind a virtual question of its own, the script event AlterDest for
// native callers, and CycleActors, with which script walks the actors of the
// controller's level.
#pragma once

#include "Engine.h"
#include "HalvrinNative.h"

class HALVRIN_API AHalvrinAiController : public AAIController
{
	DECLARE_HALVRIN_CLASS(AHalvrinAiController, AAIController)

public:
	AHalvrinAiController();

	// 1 while bUseAlterDest is set, else 0. New here: it follows every slot the
	// class inherits.
	virtual UBOOL UseAlterDest();
	// bUseAlterDest takes bit 0 of Value: 3 sets it, 2 clears it.
	void SetUseAlterDest(INT Value);
	// Runs the script event AlterDest, which takes no parameters, on the controller.
	// The controller's script class must declare it: the engine's lookup ends the
	// process otherwise.
	void eventAlterDest();

	// iterator CycleActors(class<Actor> BaseClass, out Actor OutActor, out int OutIndex)
	void execCycleActors(FFrame& Stack, void* const Result);

	DWORD bUseAlterDest : 1; // bit 0 of the class's one flag word; the other bits carry nothing
};
