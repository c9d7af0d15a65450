#pragma once

// The framework's commands (no namespace).
//
// `StartUpCommand` ("StartUp") brings the framework up: it adds the debug
// view to "GlobalGenerator" when that object exists, registers the socket
// command and adds every manager to the host object "GameManager" in a fixed
// order (each manager's creation hook runs as it is added; no script runs).
//
// `SocketCommand` ("DispatchMessage") hands a socket message to the scripts:
// its body is a `SocketMessageBody` (protocol key, value), passed to the Lua
// function `Network.OnSocket` when the scripts define it.

#include <any>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/controller.h"

class StartUpCommand : public ControllerCommand {
 public:
  void Execute(const IMessage& message) override;

  // The registry names in the order the managers are added.
  static const std::vector<std::string_view>& ManagerOrder();
};

// The value may hold a ByteBuffer (std::shared_ptr<Tarnwell::ByteBuffer>),
// a text, a number, a bool or JSON (nlohmann::json).
using SocketMessageBody = std::pair<int, std::any>;

class SocketCommand : public ControllerCommand {
 public:
  void Execute(const IMessage& message) override;
};
