#pragma once
// Registers the small scene behaviours for content files.
namespace Tolvan {
void RegisterSceneBehaviourTypes();
}
