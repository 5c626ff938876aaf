#pragma once

#include "api/TarnApi.h"
#include "plugin/SessionModel.h"
#include "plugin/StandaloneDevice.h"

#include <atomic>
#include <memory>
#include <vector>

/** The Standalone's transport, standing in for the DAW it does not have: it plays the selected
    take's mix through the output as the backing track, and tells the recorder whether it plays
    and where, as a DAW's play head would. The mix lies on its timeline at the take start, where
    it would lie in a DAW, so a vocal recorded here lands on the take at the same place.

    play, stop and returnToStart run on the message thread. startBlock and finishBlock run on
    the audio thread and never block, allocate or read the disk: the mix is fetched, read into
    memory and converted to the device's rate on a thread of the transport's own, and handed to
    the audio thread through one atomic pointer.
*/
class StandaloneTransport
    : public juce::ChangeBroadcaster
    , private SessionModel::Listener
    , private juce::Timer
{
public:
    /** The mix is fetched through api for the take that session selects, and plays on device;
        all three must outlive the transport. */
    StandaloneTransport (SessionModel& session, TarnApi& api, const StandaloneDevice& device);
    ~StandaloneTransport() override;

    //==============================================================================
    // Message thread. Listeners hear of every change of isRunning() and getStatus(), at once.
    /** Plays the selected take's mix from the current position, fetching it first when it is not
        in memory. Without a device, a take without a mix, or a mix that can't be fetched or
        read, it does not play, and the status says why. */
    void play();
    /** Stops where it is, as a DAW does; a fetch under way no longer starts the playing. */
    void stop();
    /** Back to the start of the timeline, playing on from there when it plays. */
    void returnToStart();

    /** Playing, or fetching the mix to play it. */
    bool isRunning() const { return rolling.load() || isFetching(); }
    bool isFetching() const { return fetching != 0; }
    /** Why the last play did not play, or the fetch under way; empty when there is nothing to say. */
    const juce::String& getStatus() const { return status; }

    /** The mix of a take: its file of kind "mix", else its first that is neither a channel nor a
        vocal; nullptr when it has none. */
    static const catalogue::TrackFile* mixOf (const catalogue::Take& take);

    //==============================================================================
    /** While no block is processed (the host's prepareToPlay): the device's rate. The position
        keeps its time. */
    void prepare (double sampleRate);

    /** The transport during one block, as a DAW's play head tells it. */
    struct Position
    {
        bool playing = false;
        double seconds = 0.0;
        double bpm = 0.0; // the selected take's tempo; 0 when unknown
    };

    /** Audio thread, at the start of a block. */
    Position startBlock();
    /** Audio thread, after the block's input is recorded: adds the mix to the block's first
        numOutputChannels and moves on while playing. */
    void finishBlock (juce::AudioBuffer<float>& block, int numOutputChannels);

private:
    struct Mix;

    void songSelected() override { followSelection(); }
    void takeSelected() override { followSelection(); }
    void followSelection();
    void timerCallback() override;

    void fetch (const catalogue::Song&, const catalogue::Take&, const catalogue::TrackFile&);
    void fetched (int fetchNumber, std::shared_ptr<Mix> mix, const juce::File& file, const juce::String& error);
    void mixRead (int fetchNumber, std::shared_ptr<Mix> mix, const juce::String& problem);
    void install (std::shared_ptr<Mix> mix);
    void freeRetired();
    void startRolling();
    void say (const juce::String& text);

    const Mix* acquireMix();
    static void addMix (const Mix&, juce::AudioBuffer<float>& block, int numOutputChannels, juce::int64 mixFrame);

    SessionModel& session;
    TarnApi& api;
    const StandaloneDevice& device;

    // Shared with the audio thread
    std::atomic<double> rate { 48000.0 };
    std::atomic<bool> rolling { false };
    std::atomic<bool> rewind { false };
    std::atomic<juce::int64> frame { 0 }; // the position in frames at rate; the audio thread's, or prepare's
    std::atomic<double> mixStart { 0.0 }; // seconds into the timeline at which the mix begins
    std::atomic<double> tempo { 0.0 };
    std::atomic<const Mix*> live { nullptr };  // the mix the audio thread plays
    std::atomic<const Mix*> inUse { nullptr }; // the one it holds during a block: not to be freed

    // Audio thread only, from startBlock to finishBlock
    bool blockPlaying = false;
    juce::int64 blockFrame = 0;
    const Mix* blockMix = nullptr;

    // Message thread only
    // The mixes are freed on the message thread or the reader's, never on the audio thread.
    std::shared_ptr<Mix> current; // what live points at
    std::vector<std::shared_ptr<Mix>> retired;
    juce::String runningSong, runningTake; // what play was pressed for
    juce::String status;
    int fetches = 0;  // counts the fetches, so that only the latest's mix is kept
    int fetching = 0; // the fetch whose mix starts the playing, 0 for none

    juce::ThreadPool reader { 1 }; // reads and converts a fetched mix; gone first, with its jobs

    JUCE_DECLARE_WEAK_REFERENCEABLE (StandaloneTransport)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneTransport)
};
