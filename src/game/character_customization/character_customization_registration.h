#pragma once
// Registers the garage's and the shop's bike and customization types for content files.
namespace Tolvan::CharacterCustomization {
void RegisterCharacterCustomizationTypes();
}
