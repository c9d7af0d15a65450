#pragma once

// Baked light maps carried by an object template. An instance adds its
// light maps to the scene's light-map table and points its renderers at the
// entries they landed in; it takes them out again when it goes away.
//
// Fields in a template:
//   "m_RendererInfo": [{"renderer": {"ref": "Root/Child"}, "lightmapIndex": n,
//                       "lightmapOffsetScale": [sx, sy, ox, oy]}, ...]
//     lightmapIndex counts into this component's own "m_Lightmaps"
//   "m_Lightmaps": [colour texture path, ...]
//   "m_Lightmaps2": [direction texture path, ...] (matched by position)
//   "isAwake": true merges once when created; false merges on every enable
//     and removes on every disable
//   "destroyIsClear": remove when destroyed

#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/renderer.h"
#include "engine/tracked.h"

namespace ResManager {

class PrefabLMData final : public engine::Component {
 public:
  struct RendererInfo {
    engine::Handle<engine::Renderer> renderer;
    int lightmapIndex = 0;
    engine::Vector4 lightmapOffsetScale{1, 1, 0, 0};
  };

  std::vector<RendererInfo> m_RendererInfo;
  std::vector<std::string> m_Lightmaps;
  std::vector<std::string> m_Lightmaps2;
  bool isAwake = true;
  bool destroyIsClear = true;
  // Table indexes of the entries this component added.
  std::vector<int> m_LightMapIndexList;

  ~PrefabLMData() override;

  // Adds the light maps to the scene's table: a colour texture already
  // there is shared, a new one takes the first free slot or is appended.
  // Records whose index names no light map are skipped with a warning.
  void MergeLightmaps();
  // Takes out the entries this component's light maps occupy, except those
  // another merged instance still uses. Emptied slots stay as holes so the
  // indexes other renderers hold keep pointing at their own light maps;
  // holes at the end are trimmed.
  void RemoveLightmaps();

  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnAwake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  bool merged_ = false;
};

}  // namespace ResManager
