#pragma once

#include <juce_core/juce_core.h>

// What a service operation answers: an HTTP status and a JSON body. Errors carry an "error"
// sentence the plug-in shows to its user unchanged.
struct Answer
{
    int status = 200;
    juce::var json;

    bool ok() const { return status >= 200 && status < 300; }
};

inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();

    for (auto& [name, value] : properties)
        o->setProperty (name, value);

    return juce::var (o);
}

inline Answer failure (int status, const juce::String& sentence)
{
    return { status, object ({ { "error", sentence } }) };
}

inline Answer success (const juce::var& json)
{
    return { 200, json };
}
