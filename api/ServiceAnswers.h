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
/** For a success that came before the whole request had gone out, so the service never read it. */
inline constexpr const char* answeredEarly = "TARN answered before it had everything the plug-in sent. Try again.";

/** What the exchange itself says of a call: why it failed when its answer did not arrive whole,
    was not HTTP that can be believed, or claims a success before the whole request went out;
    empty otherwise. */
inline juce::String exchangeFailure (const HttpExchange::Outcome& outcome, const char* whenUnreachable,
                                     const juce::String& whenRedirected)
{
    switch (outcome.ending)
    {
        case HttpExchange::Ending::complete:
            return outcome.wholeRequestSent || outcome.status < 200 || outcome.status > 299 ? juce::String()
                                                                                            : answeredEarly;
        case HttpExchange::Ending::receiverRefused:
        case HttpExchange::Ending::garbled:
            return unreadable;
        case HttpExchange::Ending::redirectRefused:
            return whenRedirected;
        case HttpExchange::Ending::unreachable:
        case HttpExchange::Ending::cut:
        case HttpExchange::Ending::timedOut:
        case HttpExchange::Ending::tooSlow:
        case HttpExchange::Ending::cancelled:
            break;
    }

    return whenUnreachable;
}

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
