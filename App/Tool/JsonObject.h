#pragma once

#include <juce_core/juce_core.h>

#include <string>

// One JSON object built member by member and written by JUCE's writer, which escapes every string as
// JSON wants: qtx-updtool writes no JSON by hand.
class JsonObject
{
public:
    JsonObject& with (const char* name, const juce::var& value)
    {
        object->setProperty (name, value);
        return *this;
    }

    JsonObject& with (const char* name, const char* value) { return with (name, juce::var (juce::String::fromUTF8 (value))); }
    JsonObject& with (const char* name, const std::string& value) { return with (name, value.c_str()); }

    juce::var value() const { return juce::var (object.get()); }

    // The object on one line.
    std::string line() const { return juce::JSON::toString (value(), true).toStdString(); }

private:
    juce::DynamicObject::Ptr object = new juce::DynamicObject();
};
