/*
 * Puts a plug-in's editor on the desktop as a window of its own, reads its pixels back from the
 * screen and writes pictures as PNG files. The constructor leaves either a visible editor or a
 * null pointer; isShowing tests for that null, and capture goes through isShowing, so a plug-in
 * without an editor gives an invalid image, which writePng refuses.
 */
#include "fenwarp-host/EditorWindow.h"

#include "fenwarp-host/PluginHost.h"
#include "fenwarp-host/ScreenCapture.h"

#include <cstdlib>

namespace fwhost
{

bool hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    // An unset or an empty DISPLAY ends the test here, before JUCE's Desktop is asked for its
    // displays.
    return display != nullptr && *display != 0 && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

EditorWindow::EditorWindow(juce::AudioPluginInstance& plugin) : instance(plugin)
{
    if (! instance.hasEditor())
        return;
    editor.reset(instance.createEditorIfNeeded());
    if (editor == nullptr)
        return;
    editor->setTopLeftPosition(40, 40);
    editor->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible(true);
    editor->toFront(true);
}

EditorWindow::~EditorWindow()
{
    if (editor == nullptr)
        return;
    // The plug-in's window lives inside the host's: the plug-in lets go of it (the view is removed
    // when the host-side editor is deleted) before the host's window goes, which would destroy it
    // under the plug-in's feet.
    instance.editorBeingDeleted(editor.get());
    editor.reset();
}

bool EditorWindow::isShowing() const
{
    return editor != nullptr && editor->isShowing() && editor->getPeer() != nullptr;
}

juce::Image EditorWindow::capture() const
{
    if (! isShowing())
        return {};
    const auto area = editor->getScreenBounds();
    int width = area.getWidth(), height = area.getHeight();
    std::vector<uint32_t> pixels;
    if (! captureScreen(area.getX(), area.getY(), width, height, pixels))
        return {};

    juce::Image image(juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    // The pixels lie row by row without gaps: at a width of 100, the pixel x = 5, y = 2 is entry
    // 205.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            data.setPixelColour(x, y, juce::Colour(pixels[(size_t) y * (size_t) width + (size_t) x]));
    return image;
}

juce::String writePng(const juce::Image& image, const juce::File& file)
{
    if (! image.isValid())
        return "no picture to write";
    // A FileOutputStream opens an existing file at its end, so the new PNG would land behind the
    // old one if that stayed.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (! out.openedOk())
        return "cannot write " + file.getFullPathName();
    juce::PNGImageFormat png;
    if (! png.writeImageToStream(image, out))
        return "cannot encode the picture as PNG";
    return {};
}

} // namespace fwhost
