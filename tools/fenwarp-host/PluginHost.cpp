/*
 * Loads a VST3 plug-in, sets its parameters and state, and sends audio through it in blocks; free
 * functions read, write and measure that audio. The order of calls is load, then state and
 * parameters, then prepare, then process or processBlock, because load creates the instance the
 * others use and prepare sizes the scratch buffer for the audio. Text results are error messages,
 * empty on success. The options given to load are kept, and later calls take the rate and block
 * size from them.
 */
#include "fenwarp-host/PluginHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace fwhost
{

PluginHost::PluginHost()
{
    formats.addFormat(new juce::VST3PluginFormat());
}

PluginHost::~PluginHost()
{
    // The plug-in is told to release what prepareToPlay set up while it still exists. It is then
    // deleted in the body of the destructor, and so before the members, the format manager among
    // them, are destroyed.
    if (instance != nullptr)
        instance->releaseResources();
    instance.reset();
}

// Success shows in the returned text, not in the presence of an instance: when the bus layout is
// refused, the instance has already been created and stays.
juce::String PluginHost::load(const juce::File& bundle, const Options& opts)
{
    options = opts;

    if (! bundle.exists())
        return "plug-in not found: " + bundle.getFullPathName();

    juce::OwnedArray<juce::PluginDescription> types;
    for (auto* format : formats.getFormats())
        format->findAllTypesForFile(types, bundle.getFullPathName());

    if (types.isEmpty())
        return "not a loadable VST3 plug-in: " + bundle.getFullPathName();

    juce::String error;
    // A bundle may describe several plug-ins; the first one found is loaded.
    instance = formats.createPluginInstance(*types[0], options.sampleRate, options.blockSize, error);
    if (instance == nullptr)
        return "could not create the plug-in: " + (error.isEmpty() ? juce::String("unknown error") : error);

    // Starts from the plug-in's present layout, so that the number of buses stays as it is and
    // only their channels change. A plug-in without an input bus, such as a synthesiser, skips the
    // first step. Output buses after the first keep what they had.
    auto layout = instance->getBusesLayout();
    if (layout.inputBuses.size() > 0)
        layout.inputBuses.getReference(0) = juce::AudioChannelSet::canonicalChannelSet(options.inputChannels);
    if (layout.outputBuses.size() > 0)
        layout.outputBuses.getReference(0) = juce::AudioChannelSet::canonicalChannelSet(options.outputChannels);
    // Inputs after the first count as sidechains: stereo when enabled, otherwise switched off, so
    // that they add no channels to the total processBlock has to fill.
    for (int i = 1; i < layout.inputBuses.size(); ++i)
        layout.inputBuses.getReference(i) = options.enableSidechain ? juce::AudioChannelSet::stereo()
                                                                    : juce::AudioChannelSet::disabled();

    if (! instance->setBusesLayout(layout))
        return "the plug-in refused the bus layout (" + juce::String(options.inputChannels) + " in, "
               + juce::String(options.outputChannels) + " out)";

    instance->setNonRealtime(options.nonRealtime);
    instance->setRateAndBufferSizeDetails(options.sampleRate, options.blockSize);
    if (options.prepareOnLoad)
        prepare();
    return {};
}

// Needs a loaded instance and its final bus layout. The plug-in takes inputs and outputs in one
// buffer, so scratch has the larger of the two totals: stereo in with a stereo sidechain and
// stereo out gives 4 channels.
void PluginHost::prepare()
{
    instance->prepareToPlay(options.sampleRate, options.blockSize);
    const int channels = juce::jmax(instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    scratch.setSize(channels, options.blockSize);
}

int PluginHost::getReportedLatency()
{
    // A VST3 plug-in tells its host of a latency change through the host's message thread.
    pumpMessages(200);
    return instance->getLatencySamples();
}

// The first pass wants the exact name, the second ignores case, so an exact match wins over an
// earlier near one: with "mix" at 0 and "Mix" at 3, "Mix" finds 3 and "MIX" finds 0. Among equal
// names the first is taken. -1 means not found or nothing loaded.
int PluginHost::findParameter(const juce::String& name) const
{
    if (instance == nullptr)
        return -1;

    const auto& params = instance->getParameters();
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < params.size(); ++i)
        {
            const auto pname = params[i]->getName(256);
            if (pass == 0 ? pname == name : pname.equalsIgnoreCase(name))
                return i;
        }
    return -1;
}

namespace
{
// True where the text begins with a finite number ("6", "-20 dB", "0.5x").
bool startsWithNumber(const juce::String& text)
{
    // strtod leaves end at start when it reads no number. It also accepts "inf" and "nan", hence
    // the test for a finite value: a choice called "Inf" counts as a name.
    const char* start = text.toRawUTF8();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    return end != start && std::isfinite(value);
}

// Reads a value text as the parameter does. A parameter takes text it does not know as some value
// of its own (a choice as its first entry), so a typing error would pass unnoticed: the text must
// be the parameter's own text of the value it reads, one of its named values (in any case), or a
// number. Returns an error text, empty when the text is read.
juce::String readValueText(juce::AudioProcessorParameter& param, const juce::String& text, float& normalised)
{
    // The round trip from text to value and back shows whether the parameter understood the text:
    // one it does not know comes back as the text of some other value.
    normalised = param.getValueForText(text);
    if (param.getText(normalised, 256).trim().equalsIgnoreCase(text))
        return {};
    // A hosted parameter lists no values of its own: a discrete one's are the texts of its steps.
    constexpr int maxListedValues = 64;
    juce::StringArray names;
    // The steps lie evenly over 0 to 1: five of them are at 0, 0.25, 0.5, 0.75 and 1. The limit
    // keeps a parameter with a very large step count from being listed text by text.
    if (const int steps = param.getNumSteps(); param.isDiscrete() && steps > 1 && steps <= maxListedValues)
        for (int i = 0; i < steps; ++i)
            names.add(param.getText((float) i / (float) (steps - 1), 256).trim());
    // One entry that does not begin with a number is enough: a list of "Off", "1" and "2" counts
    // as named, and "3" is then refused. A list of numbers alone goes on to the number test below.
    const bool named = std::any_of(names.begin(), names.end(), [](const juce::String& v) { return ! startsWithNumber(v); });
    if (named)
    {
        const int index = names.indexOf(text, true);
        if (index < 0)
            return "not a value of " + param.getName(256) + ": " + text + " (its values: " + names.joinIntoString(", ") + ")";
        // The reverse of the listing above: entry 2 of five gives 2 / 4 = 0.5.
        normalised = names.size() > 1 ? (float) index / (float) (names.size() - 1) : 0.0f;
        return {};
    }
    // The value stays the one the parameter itself read from the text. This lets "6" through where
    // the parameter would write "6.0 dB".
    if (startsWithNumber(text))
        return {};
    return "not a value of " + param.getName(256) + ": " + text;
}
} // namespace

juce::String PluginHost::setParameterFromAssignment(const juce::String& assignment)
{
    if (! assignment.contains("="))
        return "parameter setting needs the form name=value: " + assignment;

    // Split at the last equals sign, so that a parameter name may contain one: "a=b=3" sets "a=b"
    // to "3".
    const auto name = assignment.upToLastOccurrenceOf("=", false, false).trim();
    const auto valueText = assignment.fromLastOccurrenceOf("=", false, false).trim();
    const int index = findParameter(name);
    if (index < 0)
        return "unknown parameter: " + name;

    auto* param = instance->getParameters()[index];
    float normalised = 0.0f;
    if (valueText.startsWithChar('@'))
    {
        const auto number = valueText.substring(1);
        // getFloatValue gives 0 for letters it cannot read, so without this check "@abc" would set
        // the parameter to 0.
        if (! number.containsOnly("0123456789.-+eE"))
            return "not a normalised value: " + valueText;
        normalised = number.getFloatValue();
        if (! std::isfinite(normalised) || normalised < 0.0f || normalised > 1.0f)
            return "normalised value outside 0..1: " + valueText;
    }
    else
    {
        if (const auto problem = readValueText(*param, valueText, normalised); problem.isNotEmpty())
            return problem;
    }

    // The change is wrapped in a gesture, as when a user moves a control, so that listeners see
    // where it begins and ends.
    param->beginChangeGesture();
    param->setValueNotifyingHost(normalised);
    param->endChangeGesture();
    return {};
}

namespace
{
// What a VST3 host stores for a plug-in: a binary-wrapped XML element whose "IComponent" child
// holds the component state (the plug-in's own chunk) in Base64.
constexpr const char* componentStateTag = "IComponent";

// A version text ("1.2.7") as one number, for comparing.
int versionNumber(const juce::String& text)
{
    // Each part is a digit in base 256: "1.2.7" gives 65536 + 512 + 7 = 66055. A missing part
    // counts as 0, so "1.2" equals "1.2.0", and a fourth part is ignored. The order holds as long
    // as the parts stay below 256.
    const auto parts = juce::StringArray::fromTokens(text, ".,", {});
    int n = 0;
    for (int i = 0; i < 3; ++i)
        n = n * 256 + (i < parts.size() ? parts[i].trim().getIntValue() : 0);
    return n;
}

// The plug-in's own chunk as a tree: XML text (from "<?xml") or the binary value-tree form.
juce::ValueTree readChunk(const juce::MemoryBlock& data)
{
    // The size is tested first, so that memcmp does not read past the end of a shorter block.
    if (data.getSize() >= 5 && std::memcmp(data.getData(), "<?xml", 5) == 0)
    {
        if (const auto xml = juce::parseXML(data.toString()))
            return juce::ValueTree::fromXml(*xml);
        return {};
    }
    return juce::ValueTree::readFromData(data.getData(), data.getSize());
}
} // namespace

juce::String PluginHost::loadStateFile(const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.existsAsFile())
        return "state file not found: " + file.getFullPathName();
    if (! file.loadFileAsData(data))
        return "cannot read state file: " + file.getFullPathName();
    if (data.getSize() == 0)
        return "the state file is empty: " + file.getFullPathName();

    // What a host stores: the plug-in's component state inside the host's container.
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary(data.getData(), (int) data.getSize()))
    {
        // Data without the header of JUCE's binary XML gives no element above and is taken as the
        // plug-in's own chunk. Here a container was found, so one without the component state is
        // an error.
        if (xml->getChildByName(componentStateTag) == nullptr)
            return "the state file holds no state of a VST3 plug-in: " + file.getFullPathName();
        juce::MemoryBlock chunk;
        chunk.fromBase64Encoding(xml->getChildByName(componentStateTag)->getAllSubText());
        data = chunk;
    }

    // The plug-in's own chunk: it names the product and the version that wrote it.
    const auto state = readChunk(data);
    const auto name = instance->getName();
    // A chunk that could not be read gives an invalid tree, and both cases end here, before the
    // plug-in has been given anything.
    if (! state.isValid() || state.getProperty("magic").toString() != name)
        return "not a state of " + name + ": " + file.getFullPathName();
    // A state's "version" may not be newer than the plug-in (as the plug-in itself judges it).
    const auto written = state.getProperty("version").toString();
    const auto version = instance->getPluginDescription().version;
    // Only a newer state is refused. One without a version counts as 0 and so passes as the
    // oldest.
    if (versionNumber(written) > versionNumber(version))
        return "the state's version " + written + " is newer than " + name + " " + version + ": " + file.getFullPathName();

    // The bytes go on as they were read; the tree served only for the checks.
    return setPluginChunk(data);
}

// The counterpart of setPluginChunk: takes the component state out of the container the hosted
// instance returns. The block is empty when there is no such container or element.
juce::MemoryBlock PluginHost::getPluginChunk() const
{
    juce::MemoryBlock stored, chunk;
    instance->getStateInformation(stored);
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary(stored.getData(), (int) stored.getSize()))
        if (const auto* component = xml->getChildByName(componentStateTag))
            chunk.fromBase64Encoding(component->getAllSubText());
    return chunk;
}

// Fetches the instance's present container and exchanges only the component state in it, so the
// other elements go back as the plug-in gave them.
juce::String PluginHost::setPluginChunk(const juce::MemoryBlock& chunk)
{
    juce::MemoryBlock stored;
    instance->getStateInformation(stored);
    auto xml = juce::AudioProcessor::getXmlFromBinary(stored.getData(), (int) stored.getSize());
    if (xml == nullptr || xml->getChildByName(componentStateTag) == nullptr)
        return "the host cannot read the plug-in's stored state";

    auto* component = xml->getChildByName(componentStateTag);
    // The old text has to go first: added text becomes a further element, and getAllSubText would
    // read the old and the new as one.
    component->deleteAllTextElements();
    // MemoryBlock writes a Base64 form of its own, with the size in front, so this must be paired
    // with fromBase64Encoding and not with a standard decoder.
    component->addTextElement(chunk.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary(*xml, wrapped);
    instance->setStateInformation(wrapped.getData(), (int) wrapped.getSize());
    return {};
}

// Writes index, name and value separated by tabs. The index is the plug-in's own, so the numbers
// have gaps where MIDI controller parameters are left out.
juce::StringArray PluginHost::describeParameters(bool includeMidiControllerParameters) const
{
    juce::StringArray lines;
    const auto& params = instance->getParameters();
    for (int i = 0; i < params.size(); ++i)
        if (includeMidiControllerParameters || ! params[i]->getName(256).startsWith("MIDI CC "))
            lines.add(juce::String(i) + "\t" + params[i]->getName(256) + "\t" + params[i]->getCurrentValueAsText());
    return lines;
}

void PluginHost::processBlock(juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
{
    const int n = block.getNumSamples();
    jassert(n <= scratch.getNumSamples());

    const int totalIn = instance->getTotalNumInputChannels();
    const int mainIn = instance->getMainBusNumInputChannels();
    const int mainOut = instance->getMainBusNumOutputChannels();

    // Refers to the memory of scratch instead of allocating samples, and covers just n of them, so
    // a short last block works as well. A block longer than the prepared size would run past that
    // memory.
    juce::AudioBuffer<float> io(scratch.getArrayOfWritePointers(), scratch.getNumChannels(), n);
    // Scratch still holds the previous block. Clearing it leaves silence in the channels not
    // filled below, such as the second input when a mono block meets a stereo bus.
    io.clear();
    for (int ch = 0; ch < juce::jmin(mainIn, block.getNumChannels()); ++ch)
        io.copyFrom(ch, 0, block, ch, 0, n);
    // A sidechain, when enabled, receives the main input.
    for (int ch = mainIn; ch < totalIn; ++ch)
        if (block.getNumChannels() > 0)
            io.copyFrom(ch, 0, block, (ch - mainIn) % block.getNumChannels(), 0, n);

    instance->processBlock(io, midi);

    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        // A channel the main output does not have is silenced, as the dry input would otherwise
        // remain in the result.
        if (ch < mainOut)
            block.copyFrom(ch, 0, io, ch, 0, n);
        else
            block.clear(ch, 0, n);
    }
}

// Runs audio of any length in place, in steps of the prepared block size: 1000 samples at 512 make
// blocks of 512 and 488.
void PluginHost::process(juce::AudioBuffer<float>& audio, const juce::MidiBuffer& midi)
{
    const int total = audio.getNumSamples();
    juce::MidiBuffer blockMidi;
    for (int start = 0; start < total; start += options.blockSize)
    {
        const int n = juce::jmin(options.blockSize, total - start);
        // Emptied for each block, since the plug-in may have left its own MIDI output in it.
        blockMidi.clear();
        for (const auto meta : midi)
            if (meta.samplePosition >= start && meta.samplePosition < start + n)
                blockMidi.addEvent(meta.getMessage(), meta.samplePosition - start);

        // A view into audio from start on, so the result of processBlock lands directly in the
        // caller's buffer.
        juce::AudioBuffer<float> block(audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        processBlock(block, blockMidi);
    }
}

// Runs the message loop in slices of 10 ms until the time is up, so timers and window events are
// handled while the caller waits. It belongs on the message thread. A negative time counts as 0.
void PluginHost::pumpMessages(int milliseconds)
{
    auto* mm = juce::MessageManager::getInstance();
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax(0, milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        mm->runDispatchLoopUntil(10);
}

juce::String readAudioFile(const juce::File& file, juce::AudioBuffer<float>& out, double& sampleRate)
{
    if (! file.existsAsFile())
        return "input file not found: " + file.getFullPathName();

    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(manager.createReaderFor(file));
    if (reader == nullptr)
        return "not a readable audio file: " + file.getFullPathName();
    // AudioBuffer counts samples in int, so a longer file is refused before its length is
    // converted below.
    if (reader->numChannels < 1 || reader->lengthInSamples <= 0
        || reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max())
        return "audio file has no usable audio: " + file.getFullPathName();

    out.setSize((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read(&out, 0, (int) reader->lengthInSamples, 0, true, true))
        return "could not read the audio of " + file.getFullPathName();
    sampleRate = reader->sampleRate;
    return {};
}

juce::String writeWavFile(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    file.getParentDirectory().createDirectory();
    // As with writePng, an existing file would be opened at its end, so it is removed first.
    file.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream(file.createOutputStream());
    if (stream == nullptr || stream->failedToOpen())
        return "cannot write " + file.getFullPathName();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    // A writer that could not be created has not taken over the stream, which its unique_ptr then
    // still deletes.
    if (writer == nullptr)
        return "cannot create a WAV writer for " + file.getFullPathName();
    stream.release(); // the writer owns the stream now

    if (! writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
        return "writing failed: " + file.getFullPathName();
    return {};
}

SignalStats measure(const juce::AudioBuffer<float>& audio)
{
    SignalStats stats;
    double sum = 0.0;
    juce::int64 count = 0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const float* data = audio.getReadPointer(ch);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const float x = data[i];
            if (! std::isfinite(x))
            {
                // Left out of the sums, since a single NaN or infinity would spoil the RMS for the
                // whole buffer.
                ++stats.nonFinite;
                continue;
            }
            if (x != 0.0f && std::fpclassify(x) == FP_SUBNORMAL)
                ++stats.denormals;
            stats.peak = juce::jmax(stats.peak, std::abs(x));
            sum += (double) x * x;
            ++count;
        }
    }
    // Count is 0 for an empty buffer and for one without a finite sample; the RMS is then 0
    // instead of a division by zero.
    stats.rms = count > 0 ? std::sqrt(sum / (double) count) : 0.0;
    return stats;
}

} // namespace fwhost
