/*
 * Creates function references from Lua stack values and releases them, with all copies sharing one
 * RefSlot so that disposing through one affects the others.
 */
#include "lua/function_ref.h"

namespace lua {

FunctionRef FunctionRef::FromStack(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return {};
  if (!lua_isfunction(L, index)) detail::ThrowTypeError(L, index, "function");
  std::shared_ptr<detail::Core> core = detail::SharedCoreOf(L);
  if (!core) throw Error("the Lua state is not managed by the binding");
  // Makes room for the copy that Ref pushes.
  GrowStack(L, 1);
  const int ref = core->Ref(L, index);
  return FunctionRef(std::make_shared<detail::RefSlot>(std::move(core), ref));
}

bool FunctionRef::IsValid() const noexcept { return slot_ && slot_->ref.load() != LUA_NOREF; }

void FunctionRef::Dispose() {
  if (!slot_) return;
  if (slot_->core->OnOwnerThread()) {
    slot_->Dispose();
  } else {
    // The queue shares ownership of the slot, so it outlives the reset below.
    slot_->core->ReleaseLater(slot_);
  }
  slot_.reset();
}

void FunctionRef::DisposeLater() {
  if (!slot_) return;
  // Unlike Dispose, this copy keeps its slot and stays callable until the drain.
  slot_->core->ReleaseLater(slot_);
}

lua_State* FunctionRef::MainState() const noexcept { return slot_ ? slot_->core->L : nullptr; }

}  // namespace lua
