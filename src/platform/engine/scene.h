#pragma once

// Object templates and scenes as JSON, and where their bytes come from.
//
// An object:
//   {"name": "GameManager", "active": true, "layer": 0,
//    "position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1],
//    "components": [{"class": "Main", "enabled": true, "fields": {"speed": 2}}],
//    "children": [ ...objects... ]}
// Every member but "name" is optional; "position", "rotation" (Euler degrees)
// and "scale" are local. A template (".prefab") is one object; a scene
// (".scene") is {"name": "StartUp", "objects": [ ...root objects... ]}.
//
// "tag": a text scripts find and compare the object by ("Untagged" if absent).
//
// Field values the engine's own components read (presentation.h lists each
// class's fields) use these shapes:
//   vector       [x, y, z]            colour   [r, g, b] or [r, g, b, a], 0 to 1
//   reference    {"ref": "Root/Child/Grandchild"}: another object of the same
//                file, by the slash path of names from one of the file's
//                top objects (a template's root counts as its top object);
//                a reference nothing in the file matches is looked up among
//                the scene's objects, else it is empty
//   curve        {"keys": [{"time": 0, "value": 0, "inTangent": 0,
//                 "outTangent": 0}, ...], "preWrap": "clamp" | "loop" |
//                 "pingPong", "postWrap": ...}; a key may also be written
//                [time, value, inTangent, outTangent]; values between keys
//                follow the cubic Hermite curve of the keys' tangents

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math.h"

namespace engine {

struct ComponentDescription {
  std::string className;
  bool enabled = true;
  nlohmann::json fields = nlohmann::json::object();
};

struct ObjectDescription {
  std::string name;
  bool active = true;
  int layer = 0;
  std::string tag = "Untagged";
  Vector3 position;
  Vector3 rotation;  // Euler degrees
  Vector3 scale = Vector3::One();
  std::vector<ComponentDescription> components;
  std::vector<ObjectDescription> children;
};

// A parsed object template, ready to be instantiated any number of times.
struct Template {
  ObjectDescription root;
  // Null result with `problem` set when the text is not a valid template.
  static std::optional<Template> Parse(std::string_view json, std::string* problem = nullptr);
};

// One entry of the scene's light-map table: a colour texture and its
// direction texture, by asset path (empty for none). Entries are told apart
// by their colour texture.
struct LightmapData {
  std::string color;
  std::string direction;
  friend bool operator==(const LightmapData&, const LightmapData&) = default;
};

struct SceneDescription {
  std::string name;
  std::vector<ObjectDescription> objects;
  static std::optional<SceneDescription> Parse(std::string_view json, std::string* problem = nullptr);
};

// The name a scene file gives a scene without a "name" of its own: the file
// name without ".scene" ("Assets/Scenes/ScLogin.scene" -> "ScLogin").
std::string SceneNameOfPath(std::string_view path);

// A scene's text and the path it was found at.
struct SceneFile {
  std::string path;
  std::string bytes;
};

// A place the engine reads scene and template text from: the package folder,
// or a loaded asset bundle. Paths are asset paths with "/" separators.
class ContentSource {
 public:
  virtual ~ContentSource() = default;
  // The bytes at `path`, or nothing when this source does not have it.
  virtual std::optional<std::string> Read(std::string_view path) = 0;
  // The text of the scene `nameOrPath` names: by default the path as given,
  // then with ".scene" appended. A source that knows its scenes (a bundle)
  // also finds one by its bare name ("ScLogin").
  virtual std::optional<SceneFile> ReadScene(std::string_view nameOrPath);
};

// Serves the files below one folder; paths that would leave it are refused.
class FolderSource final : public ContentSource {
 public:
  explicit FolderSource(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::optional<std::string> Read(std::string_view path) override;

 private:
  std::filesystem::path folder_;
};

// Joins `relative` to `folder` when the result stays inside the folder: no
// absolute path, no ".." step, no empty name. Nothing otherwise.
std::optional<std::filesystem::path> PathInside(const std::filesystem::path& folder, std::string_view relative);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

}  // namespace engine
