// Preset files: the initial state with the "Init" preset, loading preset files, the events
// through which the editor and MIDI ask for loads and exports, and program changes.

#include "dvfx/core/CoreIdentifiers.h"
#include "dvfx/core/HostParam.h"
#include "dvfx/core/PluginProcessor.h"
#include "dvfx/core/PresetFiles.h"

namespace dvfx
{

namespace
{
// A path text from an event: only absolute paths name a file.
juce::File fileFromEvent(const juce::ValueTree& event)
{
    const auto path = event.getProperty(coreids::filePath).toString().trim();
    if (path.isEmpty() || ! juce::File::isAbsolutePath(path))
        return {};
    return juce::File(path);
}
} // namespace

void PluginProcessor::loadInitialState()
{
    const TreeAccess access(*this);

    // The built-in defaults as every restore will hold them: a value a feature starts with outside
    // its parameter's range (a knee of 0 dB below the knees' lowest 0.001 dB) is limited first, so
    // that the "Init" preset written from them and a new instance agree.
    limitBoundValues(pluginData, nullptr);

    juce::MemoryBlock defaults;
    getStateInformation(defaults);

    auto captured = parseStateChunk(defaults.getData(), (int) defaults.getSize());
    prepareStateForSaving(captured);
    defaultState = captured;

    const auto initFile = getInitPresetFile();
    if (initFile != juce::File() && ! initFile.exists() && ! (bool) globalParams.getProperty(coreids::initPresetCreated))
    {
        // Recorded only once the file really exists, so that a failed write is tried again at the
        // next start instead of being remembered as done.
        if (writeFileReplacing(initFile, defaults))
            globalParams.setProperty(coreids::initPresetCreated, true, nullptr);
    }

    if (initFile != juce::File() && initFile.existsAsFile())
        loadStateFromFile(initFile);
    else
        restoreState(defaults.getData(), (int) defaults.getSize());

    initStateSnapshot = pluginData.createCopy();

    undoManager->clearUndoHistory();
    params.setProperty(coreids::presetUndoTimestamp, (juce::int64) 0, nullptr);

    // The defaults the host sees are the values of the loaded "Init" preset.
    for (auto* param : hostParams)
        if (param->isBound())
            param->attach(this, param->getTree(), param->getProperty(), &param->getRange(), param->getName(0),
                          param->getShortName(), param->getIndex(), param->getPlainValue());

    if (wrapperType == wrapperType_AAX)
        updateHostDisplay(ChangeDetails().withParameterInfoChanged(true));
}

void PluginProcessor::loadStateFromFile(const juce::File& file)
{
    if (loadingPresetFile.exchange(true))
        return;

    juce::MemoryBlock data;
    if (file.existsAsFile() && file.loadFileAsData(data) && isOwnState(parseStateChunk(data.getData(), (int) data.getSize())))
    {
        // A state that is refused (newer than this version) leaves the preset name alone too.
        if (restoreState(data.getData(), (int) data.getSize()))
            params.setProperty(coreids::progName, getPresetName(file, getPresetsFolder()), undoManager.get());
    }

    loadingPresetFile.store(false);
}

void PluginProcessor::handleGuiEvent(juce::ValueTree& event)
{
    if (event.hasType(coreids::exportProgram))
    {
        const auto file = fileFromEvent(event);
        bool written = false;
        if (file != juce::File())
        {
            juce::MemoryBlock data;
            getStateInformation(data);
            written = writeFileReplacing(file, data);
        }
        // The poster can read the outcome from its event node.
        event.setProperty(coreids::succeeded, written, nullptr);

        const auto initFile = getInitPresetFile();
        if (written && initFile != juce::File() && file.getFullPathName().equalsIgnoreCase(initFile.getFullPathName()))
            initStateSnapshot = pluginData.createCopy();
    }
    else if (event.hasType(coreids::loadProgram))
    {
        const auto file = fileFromEvent(event);
        if (file == juce::File())
            return;
        setPendingPresetFile(file);
        bypass.forcedBypass.store(true, std::memory_order_release);
    }
}

void PluginProcessor::loadPresetByIndex(int index)
{
    if (index < 0)
        return;

    // A program change arrives on the audio thread, which must not list folders: the timer pass
    // makes the choice instead.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        pendingProgramIndex.store(index, std::memory_order_release);
        return;
    }
    choosePresetByIndex(index);
}

void PluginProcessor::choosePresetByIndex(int index)
{
    if (index < 0)
        return;

    const auto presets = getPresetsFolder();
    const auto current = resolvePresetName(params.getProperty(coreids::progName).toString(), presets);
    if (current == juce::File())
        return;

    const auto files = listPresetFiles(current.getParentDirectory());
    if (files.size() < 2)
        return;

    const auto chosen = files[juce::jmin(index, files.size() - 1)];
    if (chosen.getFullPathName() == current.getFullPathName())
        return;

    juce::ValueTree request(coreids::loadProgram);
    request.setProperty(coreids::filePath, chosen.getFullPathName(), nullptr);
    guiEvents.appendChild(request, nullptr);
}

} // namespace dvfx
