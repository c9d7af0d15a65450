/*
 * Tests the pointer against a screen rectangle on each update and calls the matching entries only
 * when the result differs from the one kept in inside_.
 */
#include "engine/event_trigger.h"

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/field_values.h"
#include "engine/input.h"

namespace engine {

void EventTrigger::Fire(EventTriggerType type) {
  // Entries may add entries; those wait for the next event.
  const std::vector<Entry> entries = triggers;
  for (const Entry& entry : entries) {
    if (entry.eventID == type && entry.callback) entry.callback();
  }
}

void EventTrigger::ApplyFields(const nlohmann::json& fields) { FieldValues(*this, fields).Read("rect", rect); }

void EventTrigger::OnUpdate() {
  const Vector3 p = GetEngine().GetInput().MousePosition();
  Rect area = rect;
  if (area.width <= 0) {
    // Measured on each update, so the whole-screen region follows a change of screen size.
    area = {0, 0, static_cast<float>(Screen::Width(GetEngine())), static_cast<float>(Screen::Height(GetEngine()))};
  }
  const bool inside = area.Contains({p.x, p.y});
  if (inside == inside_) return;
  // Set before firing, so an entry that asks PointerInside() gets the new state.
  inside_ = inside;
  Fire(inside ? EventTriggerType::PointerEnter : EventTriggerType::PointerExit);
}

}  // namespace engine
