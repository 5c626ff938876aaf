#pragma once

#include "plugin/RecordingDelay.h"

/** The Standalone's sound card as its device manager tells it: whether there is one to play
    and record with, and its round trip, which the recording delay then follows. It is heard
    again whenever the device changes. Message thread only; listeners hear of every change of
    isUsable().
*/
class StandaloneDevice
    : public juce::ChangeBroadcaster
    , private juce::ChangeListener
{
public:
    explicit StandaloneDevice (RecordingDelay& delay);
    ~StandaloneDevice() override;

    /** Follows manager's device from now on; null follows none. The manager must outlive the
        following. */
    void follow (juce::AudioDeviceManager* manager);
    bool isFollowing() const { return manager != nullptr; }

    /** False only when the device manager followed has no device open with both an input and
        an output: then nothing could play or be recorded. */
    bool isUsable() const { return usable; }

    /** The device manager of JUCE's Standalone application, once its window exists; null in a
        host. */
    static juce::AudioDeviceManager* applicationDeviceManager();
    /** Opens the Standalone application's audio settings; nothing in a host. */
    static void openAudioSettings();

    /** Said where Play or Record cannot start without a device. */
    static juce::String noDeviceText();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refresh(); }
    void refresh();

    RecordingDelay& delay;
    juce::AudioDeviceManager* manager = nullptr;
    bool usable = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneDevice)
};
