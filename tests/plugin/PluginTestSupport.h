#pragma once

#include "fenwarp-host/DemoSignal.h"
#include "fenwarp-host/PluginHost.h"

#include <gtest/gtest.h>

namespace fwtest
{

// The VST3 bundle built by this build tree.
inline juce::File builtBundle()
{
    // <bundle>/Contents/<arch>/Fenwarp.so
    return juce::File(FENWARP_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

inline juce::File hostExecutable()
{
    return juce::File(FENWARP_HOST_EXE);
}

struct ProcessResult
{
    int exitCode = -1;
    juce::String output;
};

// Runs the command-line host with the given arguments and collects its output (stdout and stderr).
inline ProcessResult runHost(const juce::StringArray& args, int timeoutMs = 120000)
{
    juce::StringArray command;
    command.add(hostExecutable().getFullPathName());
    command.addArray(args);

    ProcessResult result;
    juce::ChildProcess process;
    if (! process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    result.output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish(timeoutMs))
    {
        process.kill();
        return result;
    }
    result.exitCode = (int) process.getExitCode();
    return result;
}

// Loads the built plug-in into a host; fails the current test when that is impossible.
inline std::unique_ptr<fwhost::PluginHost> loadBuiltPlugin(fwhost::PluginHost::Options options = {})
{
    auto host = std::make_unique<fwhost::PluginHost>();
    const auto error = host->load(builtBundle(), options);
    EXPECT_TRUE(error.isEmpty()) << error;
    if (error.isNotEmpty())
        return nullptr;
    return host;
}

} // namespace fwtest
