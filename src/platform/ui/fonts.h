#pragma once

// The toolkit's fonts: names a text field may ask for, each mapped to the
// font it is drawn with, and the default font for text fields that name
// none. Main thread only.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

class FontRegistry {
 public:
  // Registers `font` under `name` (replacing what the name had).
  void Register(const std::string& name, const std::string& font) { fonts_[name] = font; }
  // Forgets every name and the default.
  void Clear() {
    fonts_.clear();
    default_.clear();
  }
  std::optional<std::string> Find(std::string_view name) const {
    const auto found = fonts_.find(name);
    if (found == fonts_.end()) return std::nullopt;
    return found->second;
  }
  std::size_t Count() const { return fonts_.size(); }

  void SetDefault(const std::string& font) { default_ = font; }
  // Empty while none is set.
  const std::string& Default() const { return default_; }

 private:
  std::map<std::string, std::string, std::less<>> fonts_;
  std::string default_;
};

// The veil laid behind modal windows.
struct ModalColor {
  float r = 0, g = 0, b = 0, a = 0.4f;
};

}  // namespace ui
