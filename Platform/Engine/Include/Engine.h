// The engine's Engine module, as far as the package uses it: the engine object
// with its command interface, and the game engine.
#pragma once

#include "Core.h"

#define ENGINE_API __attribute__((visibility("default")))

// The command interface that engine subsystems answer console commands through.
class ENGINE_API FExec
{
public:
	virtual UBOOL Exec(const TCHAR* Cmd, FOutputDevice& Ar) = 0;
};

class ENGINE_API USubsystem : public UObject, public FExec
{
public:
	static UClass PrivateStaticClass;
	static UClass* StaticClass() { return &PrivateStaticClass; }
	USubsystem() {}
	virtual void Tick(FLOAT DeltaTime) {}
};

class ENGINE_API UEngine : public USubsystem
{
public:
	static UClass PrivateStaticClass;
	static UClass* StaticClass() { return &PrivateStaticClass; }
	UEngine() {}
	// Sets the defaults of the engine's configurable settings.
	void StaticConstructor();

	virtual UBOOL BreakCompatibility() { return 0; }
	virtual void Init();
	virtual void Flush(UBOOL AllowPrecache) {}
	virtual void Exit() {}
	UBOOL Exec(const TCHAR* Cmd, FOutputDevice& Ar) override;

	INT CacheSizeMegs; // configurable: resource cache size
	UBOOL bUseSound;   // configurable: start the audio subsystem
	UObject* Client;   // viewport client, none in a server
	UObject* Audio;    // audio subsystem
	UObject* GRenDev;  // render device
	INT TickCycles;    // statistics of the last frame
	INT GameCycles;
	INT ClientCycles;
	UBOOL bInitialized; // Init has run
};

class ENGINE_API UGameEngine : public UEngine
{
public:
	static UClass PrivateStaticClass;
	static UClass* StaticClass() { return &PrivateStaticClass; }
	UGameEngine() {}

	void Init() override;
	UBOOL Exec(const TCHAR* Cmd, FOutputDevice& Ar) override;

	UObject* GLevel; // the level being played
	UObject* GEntry; // the entry level
	INT InitCount;   // how often Init ran on this engine
	// The game engine's further state: levels, pending travel, server settings.
	BYTE GameState[464 - 44 - 4 - 36 - 12];
};

#if defined(__i386__)
static_assert(sizeof(UGameEngine) == 464, "UGameEngine has the engine's size on x86");
#endif
