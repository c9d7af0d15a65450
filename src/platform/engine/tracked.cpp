/*
 * Gives each tracked object its life token and an id, counted from 1.
 */
#include "engine/tracked.h"

#include <atomic>

namespace engine {
namespace {
std::atomic<std::uint64_t> nextInstanceId{1};
}

Tracked::Tracked() : life_(std::make_shared<const char>(0)), id_(nextInstanceId++) {}

Tracked::~Tracked() = default;

}  // namespace engine
