// The export list against the registration: every class that the module registers
// exports its class object, its virtual table and every member of the declaration
// pattern, so that a class added to the registration but not to the export list
// fails here.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core.h"
#include "FreshProcess.h"
#include "LoadedModule.h"

namespace
{
// The Itanium names of the pattern's members of a class named CppName.
std::vector<std::string> PatternSymbols(const std::string& CppName)
{
	const std::string Class = std::to_string(CppName.size()) + CppName;
	const std::string Size = sizeof(size_t) == 8 ? "m" : "j"; // size_t
	return {
	        "_ZN" + Class + "18PrivateStaticClassE",           // the class object
	        "_ZTV" + Class,                                    // the virtual table(s)
	        "_ZN" + Class + "11StaticClassEv",                 // StaticClass()
	        "_ZN" + Class + "nwE" + Size + "P7UObject5FNamej", // operator new(size, Outer, Name, Flags)
	        "_ZN" + Class + "nwE" + Size + "P9EInternal",      // operator new(size, EInternal*)
	        "_ZN" + Class + "dlEPv" + Size,                    // operator delete(Object, size)
	        "_ZN" + Class + "19InternalConstructorEPv",        // InternalConstructor(Memory)
	        "_ZN" + Class + "C1Ev",                            // default constructor
	        "_ZN" + Class + "C1ERKS_",                         // copy constructor
	        "_ZN" + Class + "aSERKS_",                         // copy assignment
	        "_ZN" + Class + "D1Ev",                            // destructor
	        "_ZN" + Class + "D0Ev",                            // deleting destructor
	};
}
} // namespace

TEST(ModuleExports, EveryRegisteredClassExportsItsPattern)
{
	InFreshProcess(
	        [&]
	        {
		        void* Module = LoadPackageModule();
		        ASSERT_NE(Module, nullptr);
		        const std::vector<UClass*> Classes = PackageClasses();
		        EXPECT_FALSE(Classes.empty());
		        for (UClass* Class : Classes)
		        {
			        const std::string CppName = appToUtf8(*Class->GetNameCPP());
			        for (const std::string& Symbol : PatternSymbols(CppName))
				        EXPECT_NE(dlsym(Module, Symbol.c_str()), nullptr) << CppName << " does not export " << Symbol;
			        EXPECT_EQ(dlsym(Module, ("_ZN" + std::to_string(CppName.size()) + CppName + "18PrivateStaticClassE")
			                                        .c_str()),
			                (void*)Class)
			                << CppName << ": the exported class object is the registered one";
		        }
	        });
}
