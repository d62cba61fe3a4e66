/*
 * Paints a component off screen and leaves a PNG copy in the temporary folder, and writes small
 * shell scripts that can be run.
 */
#include "HostViewTestSupport.h"

#include <cstdlib>

namespace plakoris::test
{
juce::Image paintToImage (juce::Component& component, const juce::String& name)
{
    // An image needs a positive size, so a component still at 0 x 0 is painted into 1 x 1.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    {
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
    }

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("plakoris-hosting-views");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // FileOutputStream appends to an existing file, so an earlier picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return image;
}

juce::File writeExecutableScript (const juce::File& file, const juce::String& body)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
    file.setExecutePermission (true);
    return file;
}
} // namespace plakoris::test
