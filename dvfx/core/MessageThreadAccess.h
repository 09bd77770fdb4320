#pragma once

#include <juce_events/juce_events.h>

#include <optional>

namespace dvfx
{

// Host calls that touch the data tree may come from a thread other than the message thread (on
// Linux the plug-in's message thread is JUCE's own until the host attaches its run loop). Such
// calls hold the message-manager lock for their duration, so that the timer pass and the settings
// mirror never run against the tree at the same time. On the message thread this does nothing.
class MessageThreadAccess
{
public:
    MessageThreadAccess()
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            lock.emplace();
    }

private:
    std::optional<juce::MessageManagerLock> lock;
};

} // namespace dvfx
