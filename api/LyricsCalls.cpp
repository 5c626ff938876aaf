#include "api/TarnApi.h"

void TarnApi::saveLyrics (const juce::String& songId, const juce::var& sections, juce::int64 baseUpdatedAt,
                          std::function<void (Result)> callback)
{
    auto* body = new juce::DynamicObject();
    body->setProperty ("sections", sections);

    if (baseUpdatedAt > 0)
        body->setProperty ("baseUpdatedAt", baseUpdatedAt);

    async (songPath (songId, "lyrics"), "PUT", juce::JSON::toString (juce::var (body), true), 20000,
           std::move (callback));
}
