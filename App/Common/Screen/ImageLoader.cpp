#include "ImageLoader.h"

std::unique_ptr<ImageLoader> ImageLoader::m_pinstance;

ImageLoader::ImageLoader()
{
    for (unsigned int index = 0; index < (unsigned int) numImages; ++index)
        Load (index, m_image[index]);
}

void ImageLoader::createInstance()
{
    if (m_pinstance == nullptr)
        m_pinstance.reset (new ImageLoader());
}

ImageLoader* ImageLoader::getInstance()
{
    if (m_pinstance == nullptr)
        createInstance();

    return m_pinstance.get();
}

void ImageLoader::releaseInstance()
{
    m_pinstance.reset();
}

void ImageLoader::Load (unsigned int index, std::unique_ptr<juce::Image>& out)
{
    out.reset();

    if (index >= (unsigned int) numImages)
        return;

    const auto& entry = pimageList[index];
    auto image = juce::ImageCache::getFromMemory (*entry.pointer, *entry.length);

    if (image.isValid())
        out = std::make_unique<juce::Image> (image);
}

juce::Image* ImageLoader::getImage (unsigned int index) const
{
    return index < (unsigned int) numImages ? m_image[index].get() : nullptr;
}
