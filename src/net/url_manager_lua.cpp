/*
 * Binds UrlManager to Lua: loading the game configuration, storing the account server's reply and
 * reading both back. ParseServerJson fills the values that GetServerData and the update URL
 * getters look up, so it has to run before they can return anything from a reply. Getters that
 * return references are wrapped in lambdas, whose deduced return type hands Lua a copy of the
 * string. GetIsShowUpdateView binds two overloads under one name; the one without a key returns
 * false.
 */
#include "lua/binding.h"
#include "net/http_lua.h"
#include "net/url_manager.h"

namespace Tarnwell {

void RegisterUrlManagerLua(lua::State& state) {
  lua::ClassBuilder<UrlManager>(state, "UrlManager")
      .Inherits<engine::Component>()
      .Method("OnInitUrl", &UrlManager::OnInitUrl)
      .Method("ParseServerJson", [](UrlManager& m, const nlohmann::ordered_json& object) { m.ParseServerJson(object); })
      .Method("GetServerData", &UrlManager::GetServerData)
      .Method("GetServerDataValue", &UrlManager::GetServerDataValue)
      .Method("GetUpdateUrl", &UrlManager::GetUpdateUrl)
      .Method("GetForceUpdateUrl", &UrlManager::GetForceUpdateUrl)
      .Method("GetLangUpdateUrl", &UrlManager::GetLangUpdateUrl)
      .Method("GetGameUrl", [](const UrlManager& m) { return m.GetGameUrl(); })
      .Method("GetAccountUrl", [](const UrlManager& m) { return m.GetAccountUrl(); })
      .Method("GetGameKey", [](const UrlManager& m) { return m.GetGameKey(); })
      .Method("GetRightVersion", [](const UrlManager& m) { return m.GetRightVersion(); })
      .Method("GetSource", [](const UrlManager& m) { return m.GetSource(); })
      .Method("IsOutPackage", &UrlManager::IsOutPackage)
      .Method("isReview", &UrlManager::isReview)
      .Method("GetIsShowUpdateView", lua::Overload<const std::string&>(&UrlManager::GetIsShowUpdateView),
              lua::Overload<>(&UrlManager::GetIsShowUpdateView));
}

}  // namespace Tarnwell
