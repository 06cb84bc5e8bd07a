// COM for the sound decoder. The module starts it once, on the thread that loads the
// module (the engine's game thread), and never stops it: the decoder relies on it there.
#pragma once

class ComSession
{
public:
	ComSession() : initialised(false) {}
	// Nothing destroys the process's session, so COM stays up until the process ends.
	~ComSession() { Uninitialize(); }
	ComSession(const ComSession&) = delete;
	ComSession& operator=(const ComSession&) = delete;

	// Initialises COM on the calling thread, once: after a success it answers true
	// without asking again. COM already initialised on the thread counts as success.
	bool Initialize();
	bool IsInitialised() const { return initialised; }

private:
	void Uninitialize();

	bool initialised; // COM was initialised through this object
};

// The process's session, made at start-up and never freed.
extern ComSession* GComSession;
