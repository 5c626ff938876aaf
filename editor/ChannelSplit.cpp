#include "editor/PluginEditor.h"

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

    processorRef.api.splitChannels (
        songId, takeId,
        [self, songId, takeId] (TarnApi::Result result, std::optional<std::vector<catalogue::TrackFile>> files)
        {
            if (self == nullptr)
                return;

            // Every copy of the take gets the new file list, so the song list and any later
            // selection of that take see the channels.
            if (files.has_value())
                self->session.setTakeFiles (songId, takeId, *files);

            self->channelsSplit (songId, takeId, result);
        });
}

void TarnEditor::channelsSplit (const juce::String& songId, const juce::String& takeId, const TarnApi::Result& result)
{
    splitting = false;

    if (result.ok())
    {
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
