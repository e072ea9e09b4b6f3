/*
 * Encodes an image as PNG at a path, creating the folder first.
 */
#include "support/Screenshot.h"

#include <cstdio>

namespace zet::test
{
bool writeScreenshot (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // A FileOutputStream on an existing file would append to it.
    file.deleteFile();
    {
        juce::FileOutputStream stream (file);
        if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
            return false;
    }
    std::printf ("screenshot: %s\n", file.getFullPathName().toRawUTF8());
    return true;
}
} // namespace zet::test
