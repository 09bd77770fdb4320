#pragma once

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <unistd.h>

namespace fwtest
{

// Points the per-user folders of the system (settings file and data folder) at a fresh temporary
// folder for the lifetime of the object, so that tests never read or write the real user's files.
// Restores the previous environment and deletes the folder afterwards. The folder name is unique
// across processes: test executables run in parallel, and each deletes its own folder. Message
// thread only; no processor may outlive the sandbox it was created in.
class UserFolderSandbox
{
public:
    UserFolderSandbox()
        : root(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("fenwarp-user-" + juce::String((int) ::getpid()) + "-" + juce::Uuid().toString())),
          previousConfigHome(read("XDG_CONFIG_HOME")),
          previousDataPath(read("FENWARP_DATAPATH"))
    {
        root.createDirectory();
        configHome().createDirectory();
        ::setenv("XDG_CONFIG_HOME", configHome().getFullPathName().toRawUTF8(), 1);
        ::unsetenv("FENWARP_DATAPATH");
    }

    ~UserFolderSandbox()
    {
        restore("XDG_CONFIG_HOME", previousConfigHome);
        restore("FENWARP_DATAPATH", previousDataPath);
        root.deleteRecursively();
    }

    juce::File getRoot() const { return root; }
    juce::File configHome() const { return root.getChildFile("config"); }
    juce::File productFolder() const { return configHome().getChildFile("Dovetronic").getChildFile("Fenwarp"); }
    juce::File settingsFile() const { return productFolder().getChildFile("Fenwarp.settings"); }
    juce::File presetsFolder() const { return productFolder().getChildFile("Presets"); }

    // Writes a settings file as the system's properties file would hold it.
    void writeSettings(const juce::StringPairArray& values) const
    {
        juce::XmlElement doc("PROPERTIES");
        for (const auto& key : values.getAllKeys())
        {
            auto* e = doc.createNewChildElement("VALUE");
            e->setAttribute("name", key);
            e->setAttribute("val", values[key]);
        }
        productFolder().createDirectory();
        doc.writeTo(settingsFile());
    }

    // The keys and value texts of the settings file on disk (empty when there is none).
    juce::StringPairArray readSettings() const
    {
        juce::StringPairArray values;
        if (auto doc = juce::parseXMLIfTagMatches(settingsFile(), "PROPERTIES"))
            for (auto* e : doc->getChildWithTagNameIterator("VALUE"))
                values.set(e->getStringAttribute("name"), e->getStringAttribute("val"));
        return values;
    }

private:
    static std::optional<std::string> read(const char* name)
    {
        if (const char* value = std::getenv(name))
            return std::string(value);
        return std::nullopt;
    }

    static void restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    juce::File root;
    std::optional<std::string> previousConfigHome;
    std::optional<std::string> previousDataPath;
};

// Delivers pending messages (change broadcasts, async updates) on the calling message thread.
inline void pumpMessages(int milliseconds = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

} // namespace fwtest
