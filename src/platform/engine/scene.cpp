/*
 * Turns JSON text into object templates and scene descriptions, and finds the files they come
 * from. Both Parse functions go through ParseJson, which caps nesting before parsing, and then a
 * DescriptionReader, whose ReadObject and ReadObjects call each other down the tree of children.
 * The first mistake stops the reading: its text stays in the reader, is copied to the caller's
 * problem when one was given, and the half-filled result is dropped. Separately, ContentSource
 * looks scenes up by name or path, and FolderSource answers its reads with files whose relative
 * path PathInside accepts.
 */
#include "engine/scene.h"

#include <fstream>
#include <sstream>

#include "engine/json_nesting.h"

namespace engine {
namespace fs = std::filesystem;
namespace {

// A name as it appears in a problem's path: long names are cut (at a
// character boundary), so the path text each level keeps stays small.
std::string NameInPath(const std::string& name) {
  constexpr std::size_t kLongest = 64;
  if (name.size() <= kLongest) return name;
  // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back to the
  // character's first byte: one occupying bytes 63 to 65 is left out whole and 63 bytes remain.
  std::size_t cut = kLongest;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut) + "...";
}

// Parsing keeps the path of the member it is in ("children[1].components[0]")
// so a problem names the exact spot.
class DescriptionReader {
 public:
  std::string problem;

  bool ReadObject(const nlohmann::json& json, const std::string& where, ObjectDescription& out) {
    if (!json.is_object()) return Fail(where, "is not an object");
    // The contains test has to come first: indexing a const json object with a missing key is
    // undefined.
    if (!json.contains("name") || !json["name"].is_string()) return Fail(where, "needs a \"name\" text");
    out.name = json["name"].get<std::string>();
    // Paths grow with each level, as in objects[2] 'Lamp' children[0] 'Bulb'; the root of a
    // template has only its quoted name.
    const std::string at = where.empty() ? "'" + NameInPath(out.name) + "'" : where + " '" + NameInPath(out.name) + "'";
    // The chain stops at the first failing member, so problem keeps that failure. Absent members
    // count as read and leave the defaults of the description.
    return ReadBool(json, "active", at, out.active) && ReadLayer(json, at, out.layer) && ReadTag(json, at, out.tag) &&
           ReadVector(json, "position", at, out.position) && ReadVector(json, "rotation", at, out.rotation) &&
           ReadVector(json, "scale", at, out.scale) && ReadComponents(json, at, out.components) &&
           ReadChildren(json, at, out.children);
  }

  bool ReadObjects(const nlohmann::json& json, const std::string& where, std::vector<ObjectDescription>& out) {
    if (!json.is_array()) return Fail(where, "is not a list");
    for (std::size_t i = 0; i < json.size(); ++i) {
      ObjectDescription child;
      if (!ReadObject(json[i], where + "[" + std::to_string(i) + "]", child)) return false;
      out.push_back(std::move(child));
    }
    return true;
  }

 private:
  bool Fail(const std::string& where, const std::string& what) {
    problem = (where.empty() ? std::string("the document") : where) + " " + what;
    return false;
  }

  bool ReadBool(const nlohmann::json& json, const char* member, const std::string& at, bool& out) {
    if (!json.contains(member)) return true;
    if (!json[member].is_boolean()) return Fail(at, std::string("\"") + member + "\" is not true or false");
    out = json[member].get<bool>();
    return true;
  }

  bool ReadLayer(const nlohmann::json& json, const std::string& at, int& out) {
    if (!json.contains("layer")) return true;
    const auto& layer = json["layer"];
    // Read as long long so that a large value is not narrowed first: 4294967299 would become 3 as
    // a 32-bit int. A number written as 2.0 is refused too, being a float to the parser.
    if (!layer.is_number_integer() || layer.get<long long>() < 0 || layer.get<long long>() > 31) {
      return Fail(at, "\"layer\" is not a whole number from 0 to 31");
    }
    out = layer.get<int>();
    return true;
  }

  bool ReadTag(const nlohmann::json& json, const std::string& at, std::string& out) {
    if (!json.contains("tag")) return true;
    if (!json["tag"].is_string() || json["tag"].get_ref<const std::string&>().empty()) {
      return Fail(at, "\"tag\" is not a non-empty text");
    }
    out = json["tag"].get<std::string>();
    return true;
  }

  bool ReadVector(const nlohmann::json& json, const char* member, const std::string& at, Vector3& out) {
    if (!json.contains(member)) return true;
    const auto& v = json[member];
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number()) {
      return Fail(at, std::string("\"") + member + "\" is not a list of three numbers");
    }
    out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    return true;
  }

  bool ReadComponents(const nlohmann::json& json, const std::string& at, std::vector<ComponentDescription>& out) {
    if (!json.contains("components")) return true;
    const auto& list = json["components"];
    if (!list.is_array()) return Fail(at, "\"components\" is not a list");
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string where = at + " components[" + std::to_string(i) + "]";
      const auto& c = list[i];
      if (!c.is_object() || !c.contains("class") || !c["class"].is_string()) {
        return Fail(where, "needs a \"class\" text");
      }
      ComponentDescription component;
      component.className = c["class"].get<std::string>();
      if (!ReadBool(c, "enabled", where, component.enabled)) return false;
      if (c.contains("fields")) {
        // Only the kind is checked here; the contents are kept as raw JSON and not looked into.
        if (!c["fields"].is_object()) return Fail(where, "\"fields\" is not an object");
        component.fields = c["fields"];
      }
      out.push_back(std::move(component));
    }
    return true;
  }

  bool ReadChildren(const nlohmann::json& json, const std::string& at, std::vector<ObjectDescription>& out) {
    if (!json.contains("children")) return true;
    return ReadObjects(json["children"], at + " children", out);
  }
};

// Reading recurses once per object level and keeps each level's path text,
// so the depth a document may reach is capped before it is parsed. Each
// object level is two JSON levels (the object and its "children" list); the
// cap leaves room for nested component fields.
constexpr int kMaxJsonNesting = 256;

nlohmann::json ParseJson(std::string_view text, std::string* problem) {
  if (JsonNestsDeeperThan(text, kMaxJsonNesting)) {
    if (problem) *problem = "the document nests more than " + std::to_string(kMaxJsonNesting) + " levels deep";
    // The same discarded value that parse returns with exceptions off, so callers have one failure
    // test for both cases.
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
  nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() && problem) *problem = "not valid JSON";
  return json;
}

}  // namespace

std::optional<Template> Template::Parse(std::string_view json, std::string* problem) {
  const nlohmann::json document = ParseJson(json, problem);
  if (document.is_discarded()) return std::nullopt;
  DescriptionReader reader;
  Template result;
  if (!reader.ReadObject(document, "", result.root)) {
    if (problem) *problem = reader.problem;
    return std::nullopt;
  }
  return result;
}

std::optional<SceneDescription> SceneDescription::Parse(std::string_view json, std::string* problem) {
  const nlohmann::json document = ParseJson(json, problem);
  if (document.is_discarded()) return std::nullopt;
  DescriptionReader reader;
  SceneDescription scene;
  bool ok = document.is_object();
  if (!ok) {
    reader.problem = "the document is not an object";
  } else if (document.contains("name") && !document["name"].is_string()) {
    reader.problem = "\"name\" is not a text";
    ok = false;
  } else {
    // value() would throw on a name that is not a text; the check above has ruled that out.
    scene.name = document.value("name", std::string());
    // A scene without "objects" is valid and simply empty.
    static const nlohmann::json kNoObjects = nlohmann::json::array();
    const auto objects = document.find("objects");  // read in place, not copied
    ok = reader.ReadObjects(objects == document.end() ? kNoObjects : *objects, "objects", scene.objects);
  }
  if (!ok) {
    if (problem) *problem = reader.problem;
    return std::nullopt;
  }
  return scene;
}

std::optional<fs::path> PathInside(const fs::path& folder, std::string_view relative) {
  if (relative.empty()) return std::nullopt;
  const fs::path path(relative);
  // Joining an absolute path to the folder with / would discard the folder, so such paths are
  // refused first.
  if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return std::nullopt;
  for (const fs::path& part : path) {
    // Compared part by part, so "a..b" passes while "a/../b" is refused even though it would stay
    // inside the folder.
    if (part == "..") return std::nullopt;
  }
  if (!path.has_filename()) return std::nullopt;
  return folder / path;
}

std::optional<std::string> ReadWholeFile(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // An empty file passes: inserting nothing sets the fail bit on bytes, not on in, and the result
  // is an empty text.
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

std::string SceneNameOfPath(std::string_view path) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is kept.
  // "levels/intro.scene" gives "intro".
  std::string_view name = path.substr(path.find_last_of('/') + 1);
  if (name.ends_with(".scene")) name.remove_suffix(6);
  return std::string(name);
}

std::optional<SceneFile> ContentSource::ReadScene(std::string_view nameOrPath) {
  // The exact name wins over the one with ".scene" added, and the returned file carries whichever
  // path was found.
  if (auto bytes = Read(nameOrPath)) return SceneFile{std::string(nameOrPath), std::move(*bytes)};
  if (nameOrPath.ends_with(".scene")) return std::nullopt;
  std::string path = std::string(nameOrPath) + ".scene";
  if (auto bytes = Read(path)) return SceneFile{std::move(path), std::move(*bytes)};
  return std::nullopt;
}

std::optional<std::string> FolderSource::Read(std::string_view path) {
  // A refused path and a missing file look alike to the caller: no value.
  const auto file = PathInside(folder_, path);
  if (!file) return std::nullopt;
  return ReadWholeFile(*file);
}

}  // namespace engine
