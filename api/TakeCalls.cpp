#include "api/TarnApi.h"

#include "api/ReadAnswer.h"

namespace
{
// The service answers only once the channels or the new take exist, which takes minutes.
constexpr int lengthyCallMs = 300000;

using ChannelFiles = std::optional<std::vector<catalogue::TrackFile>>;

const char* const withoutChannels = "TARN answered without the channels. Try again.";

juce::String splitBody (const juce::String& takeId)
{
    auto* body = new juce::DynamicObject();
    body->setProperty ("trackId", takeId);
    return juce::JSON::toString (juce::var (body), true);
}

juce::String newTakeBody (const juce::String& songId, const juce::String& style, const juce::StringArray& voiceStyles)
{
    juce::Array<juce::var> voices;

    for (const auto& v : voiceStyles)
        voices.add (v);

    auto* body = new juce::DynamicObject();
    body->setProperty ("songId", songId);
    body->setProperty ("style", style.substring (0, 400));
    body->setProperty ("voiceStyle", voices);
    return juce::JSON::toString (juce::var (body));
}

/** The split take's files, or a refusal in the result: a list without a single file would leave
    the take with no tiles at all, its mix included. */
ChannelFiles channelFilesOrRefusal (TarnApi::Result& r)
{
    if (! r.ok())
        return std::nullopt;

    auto files = catalogue::filesFrom (r.json["files"]);

    if (files.empty())
    {
        r.error = withoutChannels;
        return std::nullopt;
    }

    return files;
}

/** The service answers only once the new take exists, so an answer without a usable id is a
    take made all the same: it is then found in the catalogue as the newest. */
juce::String newTakeIdOf (const TarnApi::Result& r)
{
    const auto id = r.ok() ? catalogue::idFrom (r.json) : juce::String();
    return catalogue::isUsableId (id) ? id : juce::String();
}
} // namespace

void TarnApi::splitChannels (const juce::String& songId, const juce::String& takeId,
                             std::function<void (Result, ChannelFiles)> done)
{
    if (refusedOffline (done))
        return;

    readAnswer<ChannelFiles> (CallKind::lengthy, songPath (songId, "stems"), "POST", splitBody (takeId), lengthyCallMs,
                              channelFilesOrRefusal, std::move (done), nullptr);
}

void TarnApi::newTake (const juce::String& songId, const juce::String& style, const juce::StringArray& voiceStyles,
                       std::function<void (Result, juce::String)> done)
{
    if (refusedOffline (done))
        return;

    readAnswer<juce::String> (
        CallKind::lengthy, "/api/audio", "POST", newTakeBody (songId, style, voiceStyles), lengthyCallMs,
        [] (Result& r) { return newTakeIdOf (r); }, std::move (done), nullptr);
}
