// What the module relies on from the engine's materials: a material's name and its
// group (its outer), and the default material that UMaterial's class default
// object holds.
#include <gtest/gtest.h>

#include <string>

#include "Engine.h"

TEST(Material, TheClassDefaultObjectHoldsTheEnginesDefaultMaterial)
{
	UMaterial* ClassDefault = Cast<UMaterial>(UMaterial::StaticClass()->GetDefaultObject());
	ASSERT_NE(ClassDefault, nullptr);
	UMaterial* Default = ClassDefault->DefaultMaterial;
	ASSERT_NE(Default, nullptr);
	EXPECT_NE((UObject*)Default, (UObject*)ClassDefault) << "a material of its own, not the defaults";
	EXPECT_TRUE(Default->IsA(UMaterial::StaticClass()));
	EXPECT_EQ(std::u16string(Default->GetName()), u"DefaultMaterial");
	EXPECT_EQ(UMaterial::GetDefaultMaterial(), Default);
	EXPECT_EQ(Default->DefaultMaterial, Default);
	// Materials made later start from the defaults, the default material with them.
	UMaterial* Later = new (UObject::GetTransientPackage()) UMaterial();
	EXPECT_EQ(Later->DefaultMaterial, Default);
}

TEST(Material, AMaterialLivesInItsGroupOrInNone)
{
	UPackage* Package = UObject::CreatePackage(nullptr, TEXT("MaterialTestTextures"));
	UPackage* Group = UObject::CreatePackage(Package, TEXT("Walls"));
	UMaterial* Grouped = new (Group, FName(TEXT("Brick"), FNAME_Add)) UMaterial();
	UMaterial* Loose = new (nullptr, FName(TEXT("Loose"), FNAME_Add)) UMaterial();
	EXPECT_EQ(Grouped->GetOuter(), Group);
	EXPECT_EQ(std::u16string(Grouped->GetOuter()->GetName()), u"Walls");
	EXPECT_EQ(std::u16string(*Grouped->GetPathName()), u"MaterialTestTextures.Walls.Brick");
	EXPECT_EQ(Loose->GetOuter(), nullptr);
	EXPECT_EQ(std::u16string(*Loose->GetPathName()), u"Loose");
}
