#include "dvfx/platform/ShellOpen.h"

#include <cstdlib>
#include <memory>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
 #include <unistd.h>
#endif

namespace dvfx::platform
{

juce::String getFileManagerName()
{
#if JUCE_WINDOWS
    return "explorer";
#elif JUCE_MAC
    return "finder";
#else
    return "file manager";
#endif
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
// The first executable of that name in a folder of the PATH.
juce::File findOnPath(const juce::String& name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return {};
    for (const auto& folder : juce::StringArray::fromTokens(juce::String::fromUTF8(path), ":", ""))
    {
        if (! juce::File::isAbsolutePath(folder))
            continue;
        const auto candidate = juce::File(folder).getChildFile(name);
        if (candidate.existsAsFile() && candidate.hasReadAccess() && ::access(candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}
} // namespace
#endif

bool openWithDefaultHandler(const juce::File& target)
{
    if (! target.exists())
        return false;
#if JUCE_LINUX || JUCE_BSD
    const auto opener = findOnPath("xdg-open");
    if (opener == juce::File())
        return false;

    // The opener ends soon after handing the target on; a finished one is reaped here, so that
    // no exited child stays behind for long.
    static std::vector<std::unique_ptr<juce::ChildProcess>> started;
    std::erase_if(started, [](const auto& process) { return ! process->isRunning(); });

    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start(juce::StringArray { opener.getFullPathName(), target.getFullPathName() }, 0))
        return false;
    started.push_back(std::move(process));
    return true;
#else
    return target.startAsProcess();
#endif
}

} // namespace dvfx::platform
