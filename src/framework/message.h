#pragma once

// The framework's messages: a name, an optional body and an optional type.
// Commands and views receive them through the controller (controller.h).
// The framework core has no namespace.

#include <any>
#include <string>

class IMessage {
 public:
  virtual ~IMessage() = default;
  virtual const std::string& Name() const = 0;
  virtual const std::any& Body() const = 0;
  virtual void SetBody(std::any body) = 0;
  virtual const std::string& Type() const = 0;
  virtual void SetType(std::string type) = 0;
  // "Name: <name>, Body: <body>, Type: <type>".
  virtual std::string ToString() const = 0;
};

class Message final : public IMessage {
 public:
  explicit Message(std::string name) : m_name(std::move(name)) {}
  Message(std::string name, std::any body) : m_name(std::move(name)), m_body(std::move(body)) {}
  Message(std::string name, std::any body, std::string type)
      : m_name(std::move(name)), m_body(std::move(body)), m_type(std::move(type)) {}

  const std::string& Name() const override { return m_name; }
  const std::any& Body() const override { return m_body; }
  void SetBody(std::any body) override { m_body = std::move(body); }
  const std::string& Type() const override { return m_type; }
  void SetType(std::string type) override { m_type = std::move(type); }
  std::string ToString() const override;

 private:
  std::string m_name;
  std::any m_body;
  std::string m_type;
};

// The text form of a message body: strings and numbers as themselves, true
// and false, "null" for no body, and the type's name for anything else.
std::string BodyText(const std::any& body);
