#pragma once
// An event channel: a shared data asset that any number of components in any loaded scene
// reference. Raising it calls every listener subscribed at that moment, in subscription order;
// raising it with no listener logs the channel's warning and does nothing else.
#include <string>

#include "platform/asset.h"
#include "platform/hook.h"
#include "platform/log.h"

namespace Tolvan {

template <class... Payload>
class EventChannel : public Platform::Asset {
public:
    Platform::Hook<Payload...> OnEventRaised;

    void RaiseEvent(Payload... payload) {
        if (OnEventRaised.Empty()) {
            Platform::Log::Warning(warning_);
            return;
        }
        OnEventRaised.Invoke(payload...);
    }

protected:
    explicit EventChannel(const char* warning) : warning_(warning) {}

private:
    const char* warning_;
};

} // namespace Tolvan
