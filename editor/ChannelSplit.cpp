#include "editor/PluginEditor.h"

namespace
{
constexpr int splitTimeoutMs = 300000;

juce::String splitRequestBody (const juce::String& takeId)
{
    auto body = std::make_unique<juce::DynamicObject>();
    body->setProperty ("trackId", takeId);
    return juce::JSON::toString (juce::var (body.release()), true);
}
} // namespace

void TarnEditor::splitChannels()
{
    const auto* song = session.getSong();
    const auto* take = session.getTake();

    if (song == nullptr || take == nullptr || splitting)
        return;

    splitting = true;
    takesMessage.set (song->id,
                      juce::String::fromUTF8 ("Splitting the take into channels\xe2\x80\xa6 a minute or two."));
    layoutFiles();
    repaint();

    const auto songId = song->id;
    const auto takeId = take->id;
    juce::Component::SafePointer<TarnEditor> self (this);

    processorRef.api.async (songPath (songId, "stems"), "POST", splitRequestBody (takeId), splitTimeoutMs,
                            [self, songId, takeId] (TarnApi::Result result)
                            {
                                if (self != nullptr)
                                    self->channelsSplit (songId, takeId, result);
                            });
}

void TarnEditor::channelsSplit (const juce::String& songId, const juce::String& takeId, const TarnApi::Result& result)
{
    splitting = false;

    // An answer without a file list would wipe the take's tiles, the mix included.
    if (result.ok() && ! result.json["files"].isArray())
    {
        takesMessage.set (songId, "TARN answered without the channels. Try again.");
    }
    else if (result.ok())
    {
        // Every copy of the take gets the new file list, so the song list and any later
        // selection of that take see the channels.
        session.setTakeFiles (songId, takeId, catalogue::filesFrom (result.json["files"]));
        takesMessage.clear();

        // The channels are fetched only when their take is shown, and only then is that said.
        const auto* take = session.getTake();
        if (take != nullptr && take->id == takeId)
        {
            takesMessage.set (songId, juce::String::fromUTF8 ("Channels ready. Getting them\xe2\x80\xa6"),
                              TakesMessage::About::gettingChannels);
            rebuildFiles();
            getAllChannels();

            if (allChannelsOnDisk())
                takesMessage.channelsArrived();
        }
    }
    else if (! processorRef.api.isSignedIn())
    {
        showDisconnected();
        return;
    }
    else
    {
        takesMessage.setFailure (songId, result);
    }

    layoutFiles();
    repaint();
}
