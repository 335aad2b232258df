#pragma once

#include "Table.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

// Decodes the embedded pictures once and serves them for the life of the process.
class ImageLoader
{
public:
    static void createInstance();
    static ImageLoader* getInstance();
    static void releaseInstance();

    virtual ~ImageLoader() = default;

    // Decodes image `index` of imageList; `out` stays null when the bytes are not a picture.
    void Load (unsigned int index, std::unique_ptr<juce::Image>& out);
    // Not owned by the caller; null for an index out of range or an image that did not decode.
    juce::Image* getImage (unsigned int index) const;

private:
    ImageLoader();

    static std::unique_ptr<ImageLoader> m_pinstance;

    std::unique_ptr<juce::Image> m_image[numImages];
};
