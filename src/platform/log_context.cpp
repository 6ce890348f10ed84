// The log's lines about an object, apart from the log itself so that programs that log without the
// engine's objects (the service's tests) need none of them.
#include "platform/log.h"
#include "platform/object.h"

namespace Tolvan::Platform {

void Log::Write(LogLevel level, std::string_view text, const Object& context) {
    const std::string& name = context.Name();
    WriteLine(level, text, name.empty() ? std::string_view("(unnamed)") : std::string_view(name));
}

} // namespace Tolvan::Platform
