#pragma once

// A small synchronous dispatcher keyed by event id and argument type, to which
// the script bridge hands every server event; plus the event records and the
// event ids shared with the scripts.
//
// No locking: listeners run on the thread that calls Send (the main thread).

#include <algorithm>
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <vector>

#include "net/net_value.h"

namespace Mina {

// Event ids known by name. 20002 and 20014 are not assigned; 9998 is the
// batch reply.
enum class NetEventID : std::int32_t {
  LoginIn_Client_0 = 0,
  ReLogin = 1,
  CreateRole = 2,
  LoginIn_Client_1 = 3,
  ProtoID_Login = 9998,
  ProtoID_MatchingFight = 20000,
  ProtoID_DnfFight = 20001,
  ProtoID_RefreshPos = 20003,
  ProtoID_EnterRoom = 20004,
  ProtoID_StartFight = 20005,
  ProtoID_HeroMoveTo = 20006,
  ProtoID_SetReadyState = 20007,
  ProtoID_StartNewTurn = 20008,
  ProtoID_FightEnd = 20009,
  ProtoID_GetCurrentRoom = 20010,
  ProtoID_GetRoomInfo = 20011,
  ProtoID_CancleReady = 20012,
  ProtoID_HeroActionEnd = 20013,
  ProtoID_RefreshModelInfo = 20015,
  ProtoID_SetAutoFight = 20016,
};

struct EventArgs {
  virtual ~EventArgs() = default;
  std::any Parameter;
};

// One server event as the scripts' dispatcher sees it.
struct NetMessageEvent : EventArgs {
  NetMessageEvent() = default;
  NetMessageEvent(std::int32_t id, std::int32_t retcode, JsonPtr obj)
      : m_Id(id), m_Retcode(retcode), m_Obj(std::move(obj)) {}

  std::int32_t m_Id = 0;  // -1 for a disconnect
  std::int32_t m_Retcode = 0;
  JsonPtr m_Obj;  // the payload, or none
};

// A listener for events of type T. Listeners are compared by identity, so
// keep the delegate to remove it later.
template <class T>
using EventDelegate = std::shared_ptr<const std::function<void(T&)>>;

template <class T>
EventDelegate<T> MakeEventDelegate(std::function<void(T&)> callback) {
  return std::make_shared<const std::function<void(T&)>>(std::move(callback));
}

class EventManager {
 public:
  static EventManager& Instance() {
    static EventManager instance;
    return instance;
  }

  template <class T>
  void AddListener(std::int32_t eventId, EventDelegate<T> listener) {
    auto& chain = _EventDict[eventId][typeid(T)];
    if (!chain.has_value()) chain = Chain<T>{};
    std::any_cast<Chain<T>&>(chain).push_back(std::move(listener));
  }

  template <class T>
  void RemoveListener(std::int32_t eventId, const EventDelegate<T>& listener) {
    const auto inner = _EventDict.find(eventId);
    if (inner == _EventDict.end()) return;
    const auto entry = inner->second.find(typeid(T));
    if (entry == inner->second.end()) return;
    auto& chain = std::any_cast<Chain<T>&>(entry->second);
    const auto last = std::find(chain.rbegin(), chain.rend(), listener);
    if (last != chain.rend()) chain.erase(std::next(last).base());
    if (chain.empty()) inner->second.erase(entry);
  }

  // Calls every listener of the id and type with `e`, in the order they were
  // added. A null event throws std::invalid_argument naming "e".
  template <class T>
  void Send(std::int32_t eventId, const std::shared_ptr<T>& e) {
    if (!e) throw std::invalid_argument("Value cannot be null. (Parameter 'e')");
    const auto inner = _EventDict.find(eventId);
    if (inner == _EventDict.end()) return;
    const auto entry = inner->second.find(typeid(T));
    if (entry == inner->second.end()) return;
    // A copy, so a listener may add or remove listeners while it runs.
    const Chain<T> chain = std::any_cast<const Chain<T>&>(entry->second);
    for (const auto& listener : chain) (*listener)(*e);
  }

 private:
  template <class T>
  using Chain = std::vector<EventDelegate<T>>;

  std::map<std::int32_t, std::map<std::type_index, std::any>> _EventDict;
};

}  // namespace Mina
