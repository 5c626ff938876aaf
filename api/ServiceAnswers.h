#pragma once

#include <JuceHeader.h>

#include "api/HttpExchange.h"
#include "api/ServiceJson.h"

#include <optional>

/** How the client's calls read the service's answers and word their failures; shared by the
    client's own sources only. */
namespace serviceanswers
{
inline constexpr const char* cantReachShort = "Can't reach TARN.";
/** For an answer that arrived whole but cannot be believed. */
inline constexpr const char* unreadable = "TARN sent an answer the plug-in can't read. Try again later.";

/** An answer's body as JSON: void when it was empty; nothing when it cannot be believed. */
inline std::optional<juce::var> jsonOf (AnswerBuffer& answer, size_t cap)
{
    if (answer.data.empty())
        return juce::var();

    return servicejson::parse (std::move (answer.data), cap);
}

// The service's own error text, when it sent one as a text.
inline juce::String errorFrom (const juce::var& json, const juce::String& fallback)
{
    const auto error = json.getProperty ("error", {});
    return error.isString() && error.toString().isNotEmpty() ? error.toString() : fallback;
}
} // namespace serviceanswers
