#pragma once
// Registers the garage's and the shop's component and data types for content files.
namespace Tolvan::CharacterCustomization {
void RegisterCharacterCustomizationTypes();
}
