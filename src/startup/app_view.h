#pragma once

// The debug view on "GlobalGenerator" (no namespace): listens to the update
// messages and keeps the last body's text as its on-screen label. The
// headless runtime draws nothing; the label is kept for tools and tests.

#include <string>

#include "framework/base.h"

class AppView : public View {
 public:
  void OnMessage(const IMessage& message) override;
  using View::OnMessage;
  const std::string& Label() const { return m_message; }

 protected:
  void OnAwake() override;

 private:
  std::string m_message;
};
