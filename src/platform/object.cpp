/*
 * Gives each object a rising id, from 1, and a life token.
 */
#include "platform/object.h"

namespace Tolvan::Platform {
namespace {
uint64_t g_nextId = 1;
}

Object::Object() : id_(g_nextId++), life_(std::make_shared<int>(0)) {}
Object::~Object() = default;

} // namespace Tolvan::Platform
