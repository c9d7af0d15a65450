#pragma once

// The pointer events a screen region answers, as a list of entries: each
// names an event and what to call. The region is a rectangle of screen pixels
// (from the lower-left corner); a width of 0 or less is the whole screen. The
// trigger watches the engine's input every frame and calls the pointer-enter
// entries when the pointer comes inside, the pointer-exit entries when it
// leaves. Fields in a template or scene: {"rect": [x, y, width, height]}.

#include <functional>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

enum class EventTriggerType { PointerEnter = 0, PointerExit = 1 };

class EventTrigger final : public Component {
 public:
  struct Entry {
    EventTriggerType eventID = EventTriggerType::PointerEnter;
    std::function<void()> callback;
  };
  std::vector<Entry> triggers;
  Rect rect;

  void AddEntry(EventTriggerType type, std::function<void()> callback) {
    triggers.push_back({type, std::move(callback)});
  }
  // Calls the entries of that event now, in list order.
  void Fire(EventTriggerType type);
  bool PointerInside() const { return inside_; }

  void ApplyFields(const nlohmann::json& fields) override;

 protected:
  void OnUpdate() override;

 private:
  bool inside_ = false;
};

}  // namespace engine
