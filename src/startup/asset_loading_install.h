#pragma once

// Plugs the asset package into the rest of the runtime for one run of the
// application: the start-up's login-scene load goes through the asset loader
// once the version registry is initialised (LoadSceneOperation), the script
// host reads its script files through the asset loader (unless a "lua-dir"
// start argument names a folder), and the component class "Startup" is
// registered. Call once per run, before the engine starts; it also forgets
// the previous run's registry.

namespace Strata {

void InstallAssetLoading();
// Puts the start-up's and the script host's own defaults back (end of a run).
void RemoveAssetLoading();

}  // namespace Strata
