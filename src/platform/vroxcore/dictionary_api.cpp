#include <string>

#include "vroxcore/library.h"

using namespace vroxcore;

namespace {

// No library mutex is taken here, because the store locks itself.
Dictionaries& Store() { return TheLibrary().dictionaries; }

char* CopyOut(const std::optional<std::string>& text) { return text ? vroxcore::CopyOut(*text) : nullptr; }

}  // namespace

extern "C" {

VROX_API VroxDictionary CDictionaryMake(void) {
  return Guarded(__func__, static_cast<VroxDictionary>(nullptr), [] { return Store().Make(); });
}

// Gives back the handle it was passed, so calls can be chained. The null check must come before
// the call, which builds a std::string from key.
VROX_API VroxDictionary CDictionaryAdd(VroxDictionary dictionary, const char* key, const char* value) {
  return Guarded(__func__, static_cast<VroxDictionary>(nullptr), [&]() -> VroxDictionary {
    if (!key) return dictionary;
    Store().Add(dictionary, key, value ? value : "");
    return dictionary;
  });
}

VROX_API VroxKeyIterator CDictionayAllKeys(VroxDictionary dictionary) {
  return Guarded(__func__, static_cast<VroxKeyIterator>(nullptr), [&] { return Store().AllKeys(dictionary); });
}

VROX_API int CDictionayHasNext(VroxDictionary dictionary, VroxKeyIterator iterator) {
  return Guarded(__func__, 0, [&] { return Store().HasNext(dictionary, iterator) ? 1 : 0; });
}

VROX_API void* CDictionayNextKey(VroxDictionary dictionary, VroxKeyIterator iterator) {
  return Guarded(__func__, static_cast<void*>(nullptr),
                 [&] { return const_cast<void*>(Store().NextKey(dictionary, iterator)); });
}

VROX_API char* CDictionayNextStringValue(VroxDictionary dictionary, VroxKeyIterator iterator, void* key) {
  return Guarded(__func__, static_cast<char*>(nullptr),
                 [&] { return CopyOut(Store().ValueOf(dictionary, iterator, key)); });
}

VROX_API void* CDictionayNextValue(VroxDictionary dictionary, VroxKeyIterator iterator, void* key) {
  return Guarded(__func__, static_cast<void*>(nullptr),
                 [&] { return const_cast<void*>(Store().ValuePointer(dictionary, iterator, key)); });
}

VROX_API char* Safe2String(void* pointer) {
  return Guarded(__func__, static_cast<char*>(nullptr), [&] { return CopyOut(Store().Text(pointer)); });
}

VROX_API void CDictionaryRelease(VroxDictionary dictionary) {
  Guarded(__func__, [&] { Store().Release(dictionary); });
}

// The dictionary argument is ignored, since the iterator is found by its own handle. Releasing it
// after its dictionary therefore works.
VROX_API void CDictionaryReleaseIterator(VroxDictionary, VroxKeyIterator iterator) {
  Guarded(__func__, [&] { Store().ReleaseIterator(iterator); });
}

}  // extern "C"
