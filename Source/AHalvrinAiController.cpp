// The AI controller: its alternate-destination switch and event, and the walk over
// its level's actors.
#include "AHalvrinAiController.h"

#include "NativeCalls.h"

UBOOL AHalvrinAiController::UseAlterDest()
{
	return bUseAlterDest ? 1 : 0;
}

void AHalvrinAiController::SetUseAlterDest(INT Value)
{
	bUseAlterDest = Value & 1;
}

void AHalvrinAiController::eventAlterDest()
{
	ProcessEvent(FindFunctionChecked(HALVRINNATIVE_AlterDest), nullptr);
}

// The next live actor of BaseClass in Level's list from Position on, or null when
// the list runs out; Position ends past the entry taken. The length is read at
// every step, so actors the loop body spawned are reached.
static AActor* NextActor(ULevel* Level, UClass* BaseClass, INT& Position)
{
	while (Level && Position < Level->Actors.Num())
	{
		AActor* Candidate = Level->Actors(Position++);
		if (Candidate && !Candidate->IsPendingKill() && Candidate->IsA(BaseClass))
			return Candidate;
	}
	return nullptr;
}

void AHalvrinAiController::execCycleActors(FFrame& Stack, void* const Result)
{
	UClass* BaseClass = nullptr;
	TOutParam<AActor*> OutActor;
	TOutParam<INT> OutIndex;
	ReadParams(Stack, InParam(BaseClass), OutParam(OutActor), OutParam(OutIndex));
	if (!BaseClass)
		BaseClass = AActor::StaticClass();
	INT Position = 0;
	RunIteratorLoop(Stack,
	        [&]
	        {
		        *OutActor = nullptr;
		        GuardCall(
		                [&]
		                {
			                AActor* Found = NextActor(GetLevel(), BaseClass, Position);
			                if (!Found)
				                return;
			                // The index in the actor's own level, which need not be the controller's.
			                ULevel* Own = Found->GetLevel();
			                *OutIndex = Own ? Own->GetActorIndex(Found) : INDEX_NONE;
			                *OutActor = Found;
		                });
		        return *OutActor != nullptr;
	        });
}
