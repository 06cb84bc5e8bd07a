// The flying step as the loaded module binds it: the module exports the engine's
// own APawn::physFlying with a body of its own, the package's pawn classes run that
// body and the engine's own pawns the engine's, each called through an APawn.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

#include "Engine.h"
#include "FreshProcess.h"
#include "LoadedModule.h"
#include "LogCapture.h"

TEST(ModuleFlyingStep, ThePackagesPawnsFlyByTheModulesBodyAndTheEnginesPawnsByTheirOwn)
{
	InFreshProcess(
	        [&]
	        {
		        void* Module = LoadPackageModule();
		        ASSERT_NE(Module, nullptr);
		        const char* Symbol = "_ZN5APawn10physFlyingEfi";
		        void* Engine = dlopen("libEngine.so", RTLD_NOW | RTLD_NOLOAD);
		        ASSERT_NE(Engine, nullptr);
		        ASSERT_NE(dlsym(Module, Symbol), nullptr) << "the module exports the step under the engine's name";
		        EXPECT_NE(dlsym(Module, Symbol), dlsym(Engine, Symbol)) << "with a body of its own";

		        UPackage* Package = UObject::CreatePackage(nullptr, TEXT("FlyingStep"));
		        ULevel* Level = new (Package) ULevel(ConstructObject<UGameEngine>(UGameEngine::StaticClass()));
		        UModel* Model = new (Package) UModel();
		        Model->AddRoom(FBox(FVector(-512.f, -512.f, 0.f), FVector(512.f, 512.f, 512.f)));
		        Level->Model = Model;
		        struct Case
		        {
			        const char* AutoClass; // the module's, or null for the engine's pawn
			        bool bModuleStep;
		        };
		        const Case Cases[] = {
		                {"autoclassAHalvrinPawn", true},
		                {"autoclassAHalvrinNpcPawn", true},
		                {"autoclassAHalvrinPlayerPawn", true},
		                {nullptr, false},
		        };
		        for (const Case& Case : Cases)
		        {
			        UClass* Class = Case.AutoClass ? *(UClass**)dlsym(Module, Case.AutoClass) : APawn::StaticClass();
			        const std::string Name = appToUtf8(Class->GetName());
			        // Outside the world, which only the module's step looks at.
			        APawn* Pawn = (APawn*)Level->SpawnActor(Class, NAME_None, FVector(3000.f, 0.f, 100.f));
			        ASSERT_NE(Pawn, nullptr) << Name;
			        Pawn->bCollideWorld = 1;
			        Pawn->Velocity = FVector(10.f, 0.f, 0.f);
			        LogCapture Log;
			        Pawn->physFlying(1.f, 0);
			        EXPECT_EQ(Pawn->IsPendingKill() != 0, Case.bModuleStep) << Name;
			        EXPECT_EQ(Log.Lines.size(), Case.bModuleStep ? 1u : 0u) << Name;
			        if (!Case.bModuleStep)
			        {
				        EXPECT_EQ(Pawn->Location, FVector(3010.f, 0.f, 100.f)) << Name << " moved by the engine's step";
			        }
		        }
	        });
}
