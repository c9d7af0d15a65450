#pragma once

// What the HUD's components over battle units share: the world-space UI
// panel on their object and the parts of its content, found by name.

#include <string>

#include "engine/component.h"
#include "engine/tracked.h"
#include "ui/component.h"

namespace ui {
class Panel;
}

class HudRender : public engine::Component {
 public:
  ui::Panel* Panel();
  // The panel's content, built on first use; null without one.
  ui::Component* UI();

 protected:
  // A part of the content by name and kind; null when missing.
  template <class T>
  T* Part(const std::string& name) {
    ui::Component* content = UI();
    return content == nullptr ? nullptr : content->GetChild<T>(name);
  }
  ui::Controller* Controller(const std::string& name);
  // Selects the page of a controller of the content, if it has one.
  void SetPage(const std::string& controller, int page);
  void OnDestroy() override { m_panel = nullptr; }

 private:
  engine::Handle<ui::Panel> m_panel;
};
