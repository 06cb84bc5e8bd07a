// The engine object: the subsystem that owns the client, the audio subsystem and the render device,
// with the command interface that engine subsystems answer console commands through.
#pragma once

#include "EngineTypes.h"

class UAudioSubsystem;
class UClient;
class URenderDevice;

class ENGINE_API FExec
{
public:
	virtual UBOOL Exec(const TCHAR* Cmd, FOutputDevice& Ar) = 0;
};

class ENGINE_API USubsystem : public UObject, public FExec
{
	DECLARE_CLASS(USubsystem, UObject)
public:
	USubsystem() {}
	virtual void Tick(FLOAT DeltaTime) {}
};

class ENGINE_API UEngine : public USubsystem
{
	DECLARE_CLASS(UEngine, USubsystem)
public:
	UEngine() {}
	// Declares the engine's object references and sets the defaults of its
	// configurable settings.
	void StaticConstructor();

	virtual UBOOL BreakCompatibility() { return 0; }
	virtual void Init();
	virtual void Flush(UBOOL AllowPrecache) {}
	virtual void Exit() {}
	UBOOL Exec(const TCHAR* Cmd, FOutputDevice& Ar) override;

	INT CacheSizeMegs;      // configurable: resource cache size
	UBOOL bUseSound;        // configurable: start the audio subsystem
	UClient* Client;        // viewport client, none in a server
	UAudioSubsystem* Audio; // audio subsystem
	URenderDevice* GRenDev; // render device
	INT TickCycles;         // statistics of the last frame
	INT GameCycles;
	INT ClientCycles;
	UBOOL bInitialized; // Init has run
};
