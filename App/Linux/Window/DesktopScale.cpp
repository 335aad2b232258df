#include "DesktopScale.h"

#include "X11Window.h"

#include <cmath>
#include <cstdlib>

namespace
{
    constexpr double smallestScale = 1.0;
    constexpr double largestScale = 8.0;

    std::optional<double> withinBounds (double scale)
    {
        if (std::isfinite (scale) && scale >= smallestScale && scale <= largestScale)
            return scale;

        return std::nullopt;
    }

    bool isNumber (const juce::String& text, const char* characters)
    {
        return text.isNotEmpty() && text.containsOnly (characters);
    }
}

std::optional<double> scaleFromWholeNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    // A long run of digits would overflow an int: it is no scale either way.
    if (! isNumber (trimmed, "0123456789") || trimmed.length() > 3)
        return std::nullopt;

    return withinBounds (trimmed.getIntValue());
}

std::optional<double> scaleFromFontDpi (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (! isNumber (trimmed, "0123456789.") || trimmed.indexOfChar ('.') != trimmed.lastIndexOfChar ('.'))
        return std::nullopt;

    // A window's scale is whole, as GTK's is: a DPI between two steps, as a 150 % desktop sets for
    // its fonts, keeps the window at the step below.
    return withinBounds (std::floor (trimmed.getDoubleValue() / 96.0));
}

std::optional<double> desktopScaleServed()
{
    if (const auto served = xsettingsInteger ("Gdk/WindowScalingFactor"))
        if (const auto scale = withinBounds (*served))
            return scale;

    if (const char* environment = std::getenv ("GDK_SCALE"))
        if (const auto scale = scaleFromWholeNumber (juce::String::fromUTF8 (environment)))
            return scale;

    return scaleFromFontDpi (x11Resource ("Xft.dpi"));
}

void takeDesktopScale()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();

    if (display == nullptr || ! juce::approximatelyEqual (display->scale / desktop.getGlobalScaleFactor(), 1.0))
        return;

    if (const auto scale = desktopScaleServed())
        desktop.setGlobalScaleFactor ((float) *scale);
}
