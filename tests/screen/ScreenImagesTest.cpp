// Screens drawn as the window shows them, compared with the committed pictures under docs/screens.
// QTX_REGENERATE_IMAGES=1 rewrites the pictures from what is drawn now; look at them before committing.
#include "EventLoop.h"
#include "ScreenFixture.h"

namespace
{
    struct Picture
    {
        const char* name;
        int language;
        int sequence;
        int updateFileValid;
        int refusal = 0;   // a controller is there that may not be used: EACCES, or EBUSY when it is in use
    };

    const Picture pictures[] = {
        { "english-language", 0, SEQ_SELECT_LANGUAGE, 1 },
        { "english-not-connected", 0, SEQ_NOT_CONNECTED, 1 },
        { "english-ready", 0, SEQ_READY, 1 },
        { "english-updating", 0, SEQ_UPDATING, 1 },
        { "english-complete", 0, SEQ_COMPLETE, 1 },
        { "english-failed", 0, SEQ_FAILED, 1 },
        { "english-file-error", 0, SEQ_NOT_CONNECTED, 0 },
        { "russian-ready", 6, SEQ_READY, 1 },
        { "russian-not-connected", 6, SEQ_NOT_CONNECTED, 1 },
        { "russian-failed", 6, SEQ_FAILED, 1 },
        { "japanese-ready", 11, SEQ_READY, 1 },
        { "japanese-not-connected", 11, SEQ_NOT_CONNECTED, 1 },
        { "japanese-failed", 11, SEQ_FAILED, 1 },
        { "korean-ready", 10, SEQ_READY, 1 },
        { "korean-not-connected", 10, SEQ_NOT_CONNECTED, 1 },
        { "korean-failed", 10, SEQ_FAILED, 1 },
        { "english-no-access", 0, SEQ_NOT_CONNECTED, 1, EACCES },
        { "russian-no-access", 6, SEQ_NOT_CONNECTED, 1, EACCES },
        { "japanese-no-access", 11, SEQ_NOT_CONNECTED, 1, EACCES },
        { "simplified_chinese-no-access", 8, SEQ_NOT_CONNECTED, 1, EACCES },
        { "english-in-use", 0, SEQ_NOT_CONNECTED, 1, EBUSY },
        { "german-in-use", 2, SEQ_NOT_CONNECTED, 1, EBUSY },
        { "russian-in-use", 6, SEQ_NOT_CONNECTED, 1, EBUSY },
        { "japanese-in-use", 11, SEQ_NOT_CONNECTED, 1, EBUSY },
        { "traditional_chinese-in-use", 9, SEQ_NOT_CONNECTED, 1, EBUSY },
    };

    void PrintTo (const Picture& picture, std::ostream* out) { *out << picture.name; }

    juce::File pictureFile (const char* name)
    {
        return juce::File (QTX_SOURCE_DIR).getChildFile ("docs/screens").getChildFile (juce::String (name) + ".png");
    }

    // Pixels whose channels differ by more than a rendering wobble, counted.
    int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        constexpr int tolerance = 24;
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                    || std::abs (p.getBlue() - q.getBlue()) > tolerance)
                    ++count;
            }
        return count;
    }
}

class ScreenPicture : public MainComponentScreen, public testing::WithParamInterface<Picture> {};

TEST_P (ScreenPicture, MatchesTheCommittedPicture)
{
    const auto& picture = GetParam();
    chooseLanguage (picture.language);

    if (picture.sequence != SEQ_SELECT_LANGUAGE)
        MainComponentProbe::show (*component, picture.sequence, picture.updateFileValid, 101, 102);

    if (picture.refusal != 0)
        MainComponentProbe::denyAccess (*component, picture.refusal);

    if (picture.sequence == SEQ_UPDATING)
    {
        // The bar moves toward a new value at its own pace; let it arrive.
        MainComponentProbe::setProgress (*component, 0.42);
        EventLoop::dispatchFor (std::chrono::milliseconds (1200));
    }

    const auto drawn = snapshot();
    const auto file = pictureFile (picture.name);

    if (juce::SystemStats::getEnvironmentVariable ("QTX_REGENERATE_IMAGES", {}) == "1")
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (drawn, out));
        return;
    }

    const auto committed = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (committed.isValid()) << "missing " << file.getFullPathName() << " (QTX_REGENERATE_IMAGES=1 makes it)";
    ASSERT_EQ (committed.getBounds(), drawn.getBounds());
    // A few anti-aliased edge pixels may land differently; a moved block or a changed text does not.
    EXPECT_LE (differingPixels (committed, drawn), 40) << picture.name;
}

INSTANTIATE_TEST_SUITE_P (Screens, ScreenPicture, testing::ValuesIn (pictures),
                          [] (const testing::TestParamInfo<Picture>& info)
                          { return juce::String (info.param.name).replace ("-", "_").toStdString(); });
