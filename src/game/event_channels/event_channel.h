#pragma once
// An event channel: a shared data asset that any number of components in any loaded scene
// reference. Raising it calls every listener subscribed at that moment, in subscription order;
// raising it with no listener logs the channel's warning and does nothing else.
#include <cstdint>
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
        ++raiseCount_;
        if (OnEventRaised.Empty()) {
            Platform::Log::Warning(warning_);
            return;
        }
        OnEventRaised.Invoke(payload...);
    }

    // How many times the channel has been raised since it was loaded (with or without listeners), so
    // that a component made after a one-time event can tell that it has happened.
    uint64_t RaiseCount() const { return raiseCount_; }

protected:
    explicit EventChannel(const char* warning) : warning_(warning) {}

private:
    const char* warning_;
    uint64_t raiseCount_ = 0;
};

} // namespace Tolvan
