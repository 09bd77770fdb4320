#pragma once

#include "fenwarp-host/DemoSignal.h"
#include "fenwarp-host/PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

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

// The plug-in's own state chunk as a tree (the XML text up to its root's end: the format wrapper may
// append data of its own); an invalid tree when it holds none.
inline juce::ValueTree chunkTree(const juce::MemoryBlock& chunk)
{
    auto text = chunk.toString();
    text = text.fromFirstOccurrenceOf("<?xml", true, false).upToLastOccurrenceOf("</plugindata>", true, false);
    if (const auto xml = juce::parseXML(text))
        return juce::ValueTree::fromXml(*xml);
    return {};
}

// RMS of the difference of two renderings relative to the RMS of the first.
inline double relativeDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double diff = 0.0, ref = 0.0;
    for (int ch = 0; ch < juce::jmin(a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int i = 0; i < juce::jmin(a.getNumSamples(), b.getNumSamples()); ++i)
        {
            const double d = (double) a.getSample(ch, i) - (double) b.getSample(ch, i);
            diff += d * d;
            ref += (double) a.getSample(ch, i) * (double) a.getSample(ch, i);
        }
    return ref > 0.0 ? std::sqrt(diff / ref) : 0.0;
}

// Replaces the per-user settings file of the sandboxed process by one holding only the given
// values, for the lifetime of the object (create it before loading the plug-in, which reads the
// file when an instance is made).
class SettingsFileOverride
{
public:
    explicit SettingsFileOverride(const juce::StringPairArray& values = {})
    {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        file = juce::File(config != nullptr ? config : "").getChildFile("Dovetronic/Fenwarp/Fenwarp.settings");
        hadFile = file.existsAsFile();
        if (hadFile)
            previous = file.loadFileAsString();
        file.getParentDirectory().createDirectory();
        juce::XmlElement xml("PROPERTIES");
        for (const auto& key : values.getAllKeys())
        {
            auto* value = xml.createNewChildElement("VALUE");
            value->setAttribute("name", key);
            value->setAttribute("val", values[key]);
        }
        xml.writeTo(file);
    }

    ~SettingsFileOverride()
    {
        if (hadFile)
            file.replaceWithText(previous);
        else
            file.deleteFile();
    }

private:
    juce::File file;
    bool hadFile = false;
    juce::String previous;
};

// The plug-in's timer slowed to one tick per second, so that a block processed right after a host
// change certainly comes before the plug-in's message thread has run its timer pass.
class SlowTimerSettings : public SettingsFileOverride
{
public:
    SlowTimerSettings() : SettingsFileOverride(slowRate()) {}

private:
    static juce::StringPairArray slowRate()
    {
        juce::StringPairArray values;
        values.set("guirate", "1");
        return values;
    }
};

// Points the plug-in's data folder at a fresh folder for the lifetime of the object.
class DataFolderOverride
{
public:
    DataFolderOverride()
    {
        if (const char* value = std::getenv("FENWARP_DATAPATH"))
            previous = std::string(value);
        folder.createDirectory();
        ::setenv("FENWARP_DATAPATH", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~DataFolderOverride()
    {
        if (previous)
            ::setenv("FENWARP_DATAPATH", previous->c_str(), 1);
        else
            ::unsetenv("FENWARP_DATAPATH");
        folder.deleteRecursively();
    }

    juce::File presets() const { return folder.getChildFile("Presets"); }

private:
    juce::File folder { juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("fenwarp-data-" + juce::Uuid().toString()) };
    std::optional<std::string> previous;
};

} // namespace fwtest
