/*
 * Subscribes the view to the update messages when it awakes and turns the body of a received one
 * into the label text.
 */
#include "startup/app_view.h"

#include <string>
#include <vector>

#include "framework/app_const.h"
#include "framework/message.h"

void AppView::OnAwake() {
  using Tarnwell::NotiConst;
  const std::vector<std::string> names = {std::string(NotiConst::UPDATE_MESSAGE),
                                          std::string(NotiConst::UPDATE_EXTRACT),
                                          std::string(NotiConst::UPDATE_DOWNLOAD),
                                          std::string(NotiConst::UPDATE_PROGRESS)};
  // Earlier registrations go first, so a repeated awake does not register the names twice.
  RemoveMessage(*this, names);
  RegisterMessage(*this, names);
}

void AppView::OnMessage(const IMessage& message) { m_message = BodyText(message.Body()); }
