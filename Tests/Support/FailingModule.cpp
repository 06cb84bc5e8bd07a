// A package module whose start-up refuses to load.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t DllMain(void* Instance, uint32_t Reason, void* Reserved)
{
	return 0;
}
