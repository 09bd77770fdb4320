// fenwarp-host: a small headless VST3 host. Loads a plug-in, prints its parameter table, renders
// audio (a WAV file or a generated demo signal) through it into a WAV file, renders the whole demo
// (tools/demo), and writes a picture of its editor.

#include "demo/DemoSuite.h"
#include "fenwarp-host/DemoSignal.h"
#include "fenwarp-host/EditorRun.h"
#include "fenwarp-host/PluginHost.h"
#include "fenwarp-host/Screenshot.h"

#include <iostream>

namespace
{

// The defaults quoted here (4 seconds, blocks of 512, 2 channels, fenwarp-out.wav) repeat the
// initialisers of Arguments, and the limits repeat the tests in parse, so a change to one needs
// the other.
constexpr const char* usage =
    "usage: fenwarp-host --plugin PATH.vst3 [--info] [--render] [options]\n"
    "  --info             print name, latency, tail and the parameter table\n"
    "  --all-params       with --info, also list the wrapper's MIDI-controller parameters\n"
    "  --render           render audio through the plug-in\n"
    "  --in FILE.wav      input audio (default: the generated demo signal)\n"
    "  --demo             use the generated demo signal\n"
    "  --seconds S        length of the demo signal (default 4)\n"
    "  --out FILE.wav     output file (default fenwarp-out.wav)\n"
    "  --rate HZ          sample rate (default 48000, or the input file's)\n"
    "  --block N          block size (default 512)\n"
    "  --channels N       channels of the demo signal and of the buses, 1 or 2 (default 2)\n"
    "  --set NAME=VALUE   set a parameter by name; VALUE is text (\"6 dB\") or @normalised (\"@0.5\")\n"
    "  --state FILE       restore a state file before rendering: what a host stores for the\n"
    "                     plug-in, or the plug-in's own state (a preset file)\n"
    "  --offline          render in non-real-time mode\n"
    "  --demo-suite DIR   render the demo through every engine into DIR: WAVs, spectrograms, an\n"
    "                     overview picture and a table of figures (takes --seconds, --rate, --block)\n"
    "  --screenshot FILE.png  run a second of audio, open the editor and write it as PNG (needs an X display)\n"
    "  --gui SECONDS      open the editor in a window for that long while audio runs, then close it\n"
    "                     (needs an X display; at most 600 s)\n"
    "  --scale PERCENT    with --screenshot or --gui, the editor scale (\"guiscale\", 25 to 800; default: the user's)\n"
    "  --scheme NAME      with --screenshot or --gui, the colour scheme (\"guicolorscheme\"; default: the user's)\n";

// What parse gathers and run works from. An empty string stands for an option that was not given,
// and so do 0 for guiSeconds and 0 for rate; with a rate of 0, run takes the input file's rate or
// 48000.
struct Arguments
{
    juce::String plugin, in, out = "fenwarp-out.wav", state, demoSuite, screenshot, scale, scheme;
    juce::StringArray sets;
    bool info = false, allParams = false, render = false, offline = false;
    double rate = 0.0, seconds = 4.0, guiSeconds = 0.0;
    int block = 512, channels = 2;
};

// The characters are checked first because getDoubleValue reads as far as it can and gives 0 for
// the rest: "48k" would pass as 48 and "abc" as 0. Value may have been written even when the
// result is false, so callers must look at the result first.
bool parseNumber(const juce::String& text, double& value)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly("0123456789.-+eE"))
        return false;
    value = t.getDoubleValue();
    return std::isfinite(value);
}

// Returns an error text, empty when the arguments are usable.
juce::String parse(const juce::StringArray& argv, Arguments& a)
{
    for (int i = 0; i < argv.size(); ++i)
    {
        const auto& arg = argv[i];
        // Moves i on to the value, so that the loop's own step then passes over it. The value is
        // taken as it stands, even when it looks like an option: "--out --info" names an output
        // file "--info".
        auto next = [&](juce::String& value) -> bool {
            if (i + 1 >= argv.size())
                return false;
            value = argv[++i];
            return true;
        };
        juce::String v;
        double number = 0.0;

        // --demo works by emptying the input path, so of --demo and --in the one given last wins.
        if (arg == "--info") a.info = true;
        else if (arg == "--all-params") a.allParams = true;
        else if (arg == "--render") a.render = true;
        else if (arg == "--demo") a.in = {};
        else if (arg == "--offline") a.offline = true;
        else if (arg == "--plugin") { if (! next(a.plugin)) return "--plugin needs a path"; }
        else if (arg == "--in") { if (! next(a.in)) return "--in needs a file"; }
        else if (arg == "--out") { if (! next(a.out)) return "--out needs a file"; }
        else if (arg == "--state") { if (! next(a.state)) return "--state needs a file"; }
        else if (arg == "--demo-suite") { if (! next(a.demoSuite)) return "--demo-suite needs a folder"; }
        else if (arg == "--set") { if (! next(v)) return "--set needs NAME=VALUE"; a.sets.add(v); }
        else if (arg == "--screenshot") { if (! next(a.screenshot)) return "--screenshot needs a file"; }
        else if (arg == "--gui")
        {
            // The order of the tests matters: v is parsed only once next has filled it, and number
            // is compared only once it has been read. 0 is refused, 600 is still accepted.
            if (! next(v) || ! parseNumber(v, number) || number <= 0 || number > 600)
                return "--gui needs a length in seconds between 0 and 600";
            a.guiSeconds = number;
        }
        else if (arg == "--scheme") { if (! next(a.scheme) || a.scheme.isEmpty()) return "--scheme needs a name"; }
        else if (arg == "--scale")
        {
            if (! next(v) || ! parseNumber(v, number) || number < 25 || number > 800)
                return "--scale needs a percentage between 25 and 800";
            // Kept as text, since the screenshot settings take it in that form; the number served
            // only for the range check.
            a.scale = v.trim();
        }
        else if (arg == "--rate")
        {
            if (! next(v) || ! parseNumber(v, number) || number < 1000.0 || number > 768000.0)
                return "--rate needs a sample rate between 1000 and 768000";
            a.rate = number;
        }
        else if (arg == "--block")
        {
            if (! next(v) || ! parseNumber(v, number) || number < 1 || number > 65536)
                return "--block needs a block size between 1 and 65536";
            // The fraction is cut off, so 512.7 gives 512. The lower limit of 1 keeps the result
            // from becoming 0, with which the block loop of PluginHost::process would never move
            // on.
            a.block = (int) number;
        }
        else if (arg == "--channels")
        {
            // Compared before the conversion to int, so that 1.5 is refused and not cut down to 1.
            if (! next(v) || ! parseNumber(v, number) || (number != 1 && number != 2))
                return "--channels needs 1 or 2";
            a.channels = (int) number;
        }
        else if (arg == "--seconds")
        {
            if (! next(v) || ! parseNumber(v, number) || number <= 0 || number > 3600)
                return "--seconds needs a length between 0 and 3600";
            a.seconds = number;
        }
        else
            return "unknown argument: " + arg;
    }

    if (a.plugin.isEmpty())
        return "--plugin is required";
    // The test looks at values, not at which options were typed: "--channels 2" passes because it
    // equals the default.
    if (a.demoSuite.isNotEmpty()
        && (a.info || a.allParams || a.render || a.offline || a.channels != 2 || a.sets.size() > 0 || a.state.isNotEmpty()
            || a.in.isNotEmpty() || a.screenshot.isNotEmpty() || a.guiSeconds > 0.0))
        return "--demo-suite sets up its own renders: it takes only --seconds, --rate and --block";
    if (a.demoSuite.isNotEmpty())
        return {};
    if ((a.scale.isNotEmpty() || a.scheme.isNotEmpty()) && a.screenshot.isEmpty() && a.guiSeconds <= 0.0)
        return "--scale and --scheme go with --screenshot or --gui";
    // With only --plugin given there would be nothing to do, so the run prints the information.
    if (! a.info && ! a.render && a.screenshot.isEmpty() && a.guiSeconds <= 0.0)
        a.info = true;
    return {};
}

// An absolute path comes back unchanged from getChildFile; a relative one is taken from the
// current folder. juce::File itself expects absolute paths, which is why the paths from the
// command line pass through here.
juce::File resolve(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

// The channel count is not handed on, because parse has already refused a value other than 2
// together with --demo-suite.
int runDemoSuite(const Arguments& a)
{
    fwdemo::DemoOptions options;
    options.plugin = resolve(a.plugin);
    options.folder = resolve(a.demoSuite);
    options.sampleRate = a.rate > 0.0 ? a.rate : 48000.0;
    options.seconds = a.seconds;
    options.blockSize = a.block;
    std::vector<fwdemo::DemoFigures> figures;
    if (auto error = fwdemo::runDemoSuite(options, std::cout, figures); error.isNotEmpty())
    {
        std::cerr << "error: " << error << "\n";
        return 1;
    }
    return 0;
}

// Works through the requested jobs on one plug-in instance in a fixed order: information, render,
// screenshot, window. A later job therefore meets the plug-in as the earlier ones left it. The
// first error ends the run with 1, and the jobs after it are not started.
int run(const Arguments& a)
{
    if (a.demoSuite.isNotEmpty())
        return runDemoSuite(a);

    juce::AudioBuffer<float> input;
    double rate = a.rate > 0.0 ? a.rate : 48000.0;
    int channels = a.channels;

    // The file is read before the plug-in is loaded, since its rate and channel count decide how
    // the plug-in is set up.
    if (a.render && a.in.isNotEmpty())
    {
        double fileRate = 0.0;
        if (auto error = fwhost::readAudioFile(resolve(a.in), input, fileRate); error.isNotEmpty())
        {
            std::cerr << "error: " << error << "\n";
            return 1;
        }
        // A --rate on the command line wins over the file's, and the samples are not converted:
        // 44100 samples read from a 44100 Hz file and run at 48000 last 0.919 seconds instead of
        // one.
        if (a.rate <= 0.0)
            rate = fileRate;
        // Limits the buses, not the buffer: a file of six channels opens stereo buses and keeps
        // its six channels, of which processBlock silences those beyond the plug-in's main output.
        channels = juce::jlimit(1, 2, input.getNumChannels());
    }

    // The screenshot's settings are in place before the plug-in reads them at load time.
    std::unique_ptr<fwhost::ScreenshotSettings> screenshotSettings;
    if (a.screenshot.isNotEmpty() || a.guiSeconds > 0.0)
        screenshotSettings = std::make_unique<fwhost::ScreenshotSettings>(a.scale, a.scheme);

    // Declared after the screenshot settings and so destroyed before them: the settings object
    // lasts for as long as the plug-in is loaded.
    fwhost::PluginHost host;
    fwhost::PluginHost::Options options;
    options.sampleRate = rate;
    options.blockSize = a.block;
    options.inputChannels = channels;
    options.outputChannels = channels;
    options.nonRealtime = a.offline;
    // The state and the settings are applied before the plug-in is prepared, in either mode, so
    // that the audio starts with them and the latency printed is the one they give.
    options.prepareOnLoad = false;

    if (auto error = host.load(resolve(a.plugin), options); error.isNotEmpty())
    {
        std::cerr << "error: " << error << "\n";
        return 1;
    }

    // The state goes in before the single settings, so that --set changes values on top of it; the
    // other way round the state could overwrite them.
    if (a.state.isNotEmpty())
        if (auto error = host.loadStateFile(resolve(a.state)); error.isNotEmpty())
        {
            std::cerr << "error: " << error << "\n";
            return 1;
        }

    // Applied in the order of the command line, so when a parameter is named twice the last value
    // stays.
    for (const auto& s : a.sets)
        if (auto error = host.setParameterFromAssignment(s); error.isNotEmpty())
        {
            std::cerr << "error: " << error << "\n";
            return 1;
        }

    // Needed before the render: this call also sizes the scratch buffer that processBlock works
    // in.
    host.prepare();

    auto* plugin = host.getInstance();
    if (a.info)
    {
        std::cout << "name: " << plugin->getName() << "\n"
                  << "latency: " << host.getReportedLatency() << " samples\n"
                  << "tail: " << plugin->getTailLengthSeconds() << " s\n"
                  << "parameters: " << plugin->getParameters().size() << "\n";
        for (const auto& line : host.describeParameters(a.allParams))
            std::cout << line << "\n";
    }

    if (a.render)
    {
        // An empty buffer means that no file was given, since readAudioFile reports a file without
        // samples as an error.
        if (input.getNumSamples() == 0)
            input = fwhost::makeDemoSignal(rate, a.seconds, channels);

        // Works in place, so from here on input holds the output. It keeps the input's length: a
        // tail that rings on after the last sample is not rendered, and the latency is not taken
        // out.
        host.process(input);
        const auto stats = fwhost::measure(input);
        if (auto error = fwhost::writeWavFile(resolve(a.out), input, rate); error.isNotEmpty())
        {
            std::cerr << "error: " << error << "\n";
            return 1;
        }
        // Silence has no finite level in decibels; the floor of -200 is printed for it. A peak of
        // 0.5 shows as about -6.02 dBFS.
        std::cout << "rendered: " << input.getNumSamples() << " samples, " << input.getNumChannels()
                  << " channels at " << rate << " Hz -> " << resolve(a.out).getFullPathName() << "\n"
                  << "output peak: " << juce::Decibels::gainToDecibels(stats.peak, -200.0f) << " dBFS, rms "
                  << juce::Decibels::gainToDecibels((float) stats.rms, -200.0f) << " dBFS, non-finite samples "
                  << stats.nonFinite << "\n";
        // Tested only after the file is written, so the faulty output is there to be looked at
        // although the run ends with 1.
        if (stats.nonFinite > 0)
        {
            std::cerr << "error: the output holds non-finite samples\n";
            return 1;
        }
    }

    if (a.screenshot.isNotEmpty())
    {
        juce::Rectangle<int> size;
        if (auto error = fwhost::takeScreenshot(host, resolve(a.screenshot), 1.0, size); error.isNotEmpty())
        {
            std::cerr << "error: " << error << "\n";
            return 1;
        }
        std::cout << "screenshot: " << size.getWidth() << " x " << size.getHeight() << " -> "
                  << resolve(a.screenshot).getFullPathName() << "\n";
    }
    if (a.guiSeconds > 0.0)
    {
        const auto result = fwhost::runEditorWindow(host, a.guiSeconds);
        if (result.error.isNotEmpty())
        {
            std::cerr << "error: " << result.error << "\n";
            return 1;
        }
        std::cout << "gui: editor " << result.editorSize.getWidth() << " x " << result.editorSize.getHeight()
                  << " open for " << a.guiSeconds << " s, " << result.blocks << " blocks processed meanwhile\n";
    }
    return 0;
}

} // namespace

// The exit code is 2 for unusable arguments, with the usage text, and otherwise that of run: 0 for
// success, 1 for a failure.
int main(int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::CharPointer_UTF8(argv[i]));

    Arguments a;
    if (auto error = parse(args, a); error.isNotEmpty())
    {
        std::cerr << "error: " << error << "\n" << usage;
        return 2;
    }

    // Starts JUCE's message manager, which the plug-in, its editor and pumpMessages need. It
    // stands outside run so that it is shut down only after the host and the windows made there
    // are gone.
    juce::ScopedJuceInitialiser_GUI juce;
    return run(a);
}
