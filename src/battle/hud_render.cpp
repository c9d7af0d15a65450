/*
 * Finds the UI panel on the component's object and reaches its content and controllers by name;
 * null passes through each step, so SetPage skips a missing controller.
 */
#include "battle/hud_render.h"

#include "engine/object.h"
#include "ui/panel.h"

ui::Panel* HudRender::Panel() {
  // Looked up again whenever the handle is empty, so a panel added later is still found.
  if (!m_panel) m_panel = GetObject().GetComponent<ui::Panel>();
  return m_panel.Get();
}

ui::Component* HudRender::UI() {
  ui::Panel* panel = Panel();
  return panel == nullptr ? nullptr : panel->Content();
}

ui::Controller* HudRender::Controller(const std::string& name) {
  ui::Component* content = UI();
  return content == nullptr ? nullptr : content->GetController(name);
}

void HudRender::SetPage(const std::string& controller, int page) {
  if (ui::Controller* c = Controller(controller)) c->SetSelectedIndex(page);
}
