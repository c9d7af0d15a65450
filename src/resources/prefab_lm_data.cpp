/*
 * Shares one light-map table per engine among component instances. ApplyFields fills the
 * component's own lists, MergeLightmaps finds or makes a table slot for each colour texture and
 * points the recorded renderers at those slots, and RemoveLightmaps empties the slots no other
 * merged instance needs. Both edit a copy of the engine's table and hand it back whole. The awake,
 * enable, disable and destroy hooks decide when this happens, and merged_ keeps the two operations
 * paired.
 */
#include "resources/prefab_lm_data.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"

namespace ResManager {
namespace {

// Instances whose light maps are in a table now (main thread only), so a
// removal can leave the entries another instance still uses.
std::vector<PrefabLMData*>& MergedInstances() {
  static std::vector<PrefabLMData*> instances;
  return instances;
}

// Tables belong to an engine, so an instance in another engine does not count as a user even when
// it names the same texture.
bool UsedByAnother(const PrefabLMData& self, const std::string& color) {
  for (const PrefabLMData* other : MergedInstances()) {
    if (other == &self || &other->GetEngine() != &self.GetEngine()) continue;
    if (std::ranges::find(other->m_Lightmaps, color) != other->m_Lightmaps.end()) return true;
  }
  return false;
}

std::vector<std::string> ReadPaths(const nlohmann::json& fields, const char* name) {
  std::vector<std::string> paths;
  const auto found = fields.find(name);
  if (found == fields.end()) return paths;
  if (!found->is_array()) {
    engine::Log::Warning(std::string("PrefabLMData: \"") + name + "\" is not a list of texture paths");
    return paths;
  }
  // An entry that is not a string keeps its place as an empty path, since lightmapIndex and the
  // pairing with m_Lightmaps2 go by position: ["a", 5, "b"] gives "a", "", "b".
  for (const nlohmann::json& entry : *found) paths.push_back(entry.is_string() ? entry.get<std::string>() : "");
  return paths;
}

engine::Vector4 ReadOffsetScale(const nlohmann::json& value) {
  engine::Vector4 out{1, 1, 0, 0};
  if (!value.is_array() || value.size() != 4 ||
      !std::ranges::all_of(value, [](const nlohmann::json& v) { return v.is_number(); })) {
    engine::Log::Warning("PrefabLMData: \"lightmapOffsetScale\" is not four numbers");
    return out;
  }
  out.x = value[0].get<float>();
  out.y = value[1].get<float>();
  out.z = value[2].get<float>();
  out.w = value[3].get<float>();
  return out;
}

}  // namespace

// The list holds raw pointers, so the instance must leave it even when OnDestroy did not remove
// its light maps. The table itself is not touched here.
PrefabLMData::~PrefabLMData() { std::erase(MergedInstances(), this); }

void PrefabLMData::ApplyFields(const nlohmann::json& fields) {
  Component::ApplyFields(fields);
  if (!fields.is_object()) return;
  // The two path lists are replaced even when their field is missing, which empties them, whereas
  // the flags and the renderer records then keep their values.
  m_Lightmaps = ReadPaths(fields, "m_Lightmaps");
  m_Lightmaps2 = ReadPaths(fields, "m_Lightmaps2");
  if (auto v = fields.find("isAwake"); v != fields.end() && v->is_boolean()) isAwake = v->get<bool>();
  if (auto v = fields.find("destroyIsClear"); v != fields.end() && v->is_boolean()) destroyIsClear = v->get<bool>();
  const auto records = fields.find("m_RendererInfo");
  if (records == fields.end() || !records->is_array()) return;
  m_RendererInfo.clear();
  for (const nlohmann::json& record : *records) {
    if (!record.is_object()) continue;
    RendererInfo info;
    if (const auto ref = record.find("renderer"); ref != record.end()) {
      if (engine::Object* target = GetEngine().ResolveReference(*ref))
        info.renderer = target->GetComponent<engine::Renderer>();
    }
    if (const auto index = record.find("lightmapIndex"); index != record.end() && index->is_number_integer()) {
      info.lightmapIndex = index->get<int>();
    }
    if (const auto offset = record.find("lightmapOffsetScale"); offset != record.end()) {
      info.lightmapOffsetScale = ReadOffsetScale(*offset);
    }
    // Pushed even if the renderer was not found; MergeLightmaps then passes over its empty handle.
    m_RendererInfo.push_back(std::move(info));
  }
}

// With a table of A, hole, B and own maps B, C, D, B shares slot 2, C fills slot 1 and D is
// appended as slot 3. `mapped` is then 2, 1, 3, and a renderer recorded with index 2 gets 3.
void PrefabLMData::MergeLightmaps() {
  if (m_RendererInfo.empty() || merged_) return;
  std::vector<engine::LightmapData> table = GetEngine().Lightmaps();
  std::vector<int> mapped(m_Lightmaps.size(), -1);
  for (std::size_t j = 0; j < m_Lightmaps.size(); ++j) {
    const std::string& color = m_Lightmaps[j];
    const auto same = std::ranges::find_if(table, [&](const auto& e) { return !color.empty() && e.color == color; });
    if (same != table.end()) {
      mapped[j] = static_cast<int>(same - table.begin());
      continue;
    }
    // A missing direction texture leaves the entry without one rather than
    // reading past the list.
    engine::LightmapData entry{color, j < m_Lightmaps2.size() ? m_Lightmaps2[j] : std::string()};
    auto hole = std::ranges::find_if(table, [](const auto& e) { return e.color.empty(); });
    if (hole != table.end()) {
      *hole = std::move(entry);
    } else {
      table.push_back(std::move(entry));
      hole = table.end() - 1;
    }
    mapped[j] = static_cast<int>(hole - table.begin());
    m_LightMapIndexList.push_back(mapped[j]);
  }
  for (const RendererInfo& info : m_RendererInfo) {
    if (info.lightmapIndex < 0 || info.lightmapIndex >= static_cast<int>(mapped.size())) {
      engine::Log::Warning("PrefabLMData on " + GetObject().Name() + ": light map " +
                           std::to_string(info.lightmapIndex) + " does not exist");
      continue;
    }
    if (engine::Renderer* renderer = info.renderer.Get()) {
      renderer->lightmapIndex = mapped[static_cast<std::size_t>(info.lightmapIndex)];
      renderer->lightmapScaleOffset = info.lightmapOffsetScale;
    }
  }
  GetEngine().SetLightmaps(std::move(table));
  merged_ = true;
  MergedInstances().push_back(this);
}

// If A and B belong to another merged instance, taking C and D out of A, C, B, D leaves A, hole,
// B: C's slot stays and D's is trimmed.
void PrefabLMData::RemoveLightmaps() {
  m_LightMapIndexList.clear();
  // OnDisable and OnDestroy can both get here; the second call finds merged_ false and leaves the
  // table alone.
  if (!merged_) return;
  merged_ = false;
  std::erase(MergedInstances(), this);
  std::vector<engine::LightmapData> table = GetEngine().Lightmaps();
  for (engine::LightmapData& entry : table) {
    if (entry.color.empty() || std::ranges::find(m_Lightmaps, entry.color) == m_Lightmaps.end()) continue;
    if (!UsedByAnother(*this, entry.color)) entry = {};
  }
  while (!table.empty() && table.back().color.empty()) table.pop_back();
  GetEngine().SetLightmaps(std::move(table));
}

void PrefabLMData::OnAwake() {
  if (isAwake) MergeLightmaps();
}

void PrefabLMData::OnEnable() {
  if (!isAwake) MergeLightmaps();
}

void PrefabLMData::OnDisable() {
  if (!isAwake) RemoveLightmaps();
}

void PrefabLMData::OnDestroy() {
  if (destroyIsClear) RemoveLightmaps();
}

}  // namespace ResManager
