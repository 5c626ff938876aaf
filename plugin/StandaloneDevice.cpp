/*
 * Turns the current device of the manager it follows into a usable flag, whose changes are
 * broadcast, and a round trip handed to the recording delay. Both follow and the manager's change
 * messages end in refresh, which reads the device afresh. The static functions reach JUCE's
 * Standalone holder, and do nothing or return null where that is not built in.
 */
#include "plugin/StandaloneDevice.h"

#if JucePlugin_Build_Standalone
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

StandaloneDevice::StandaloneDevice (RecordingDelay& delayToSet)
    : delay (delayToSet)
{
}

StandaloneDevice::~StandaloneDevice()
{
    // Also runs refresh, so the delay and a manager still followed must be alive here.
    follow (nullptr);
}

void StandaloneDevice::follow (juce::AudioDeviceManager* newManager)
{
    if (manager == newManager)
        return;

    if (manager != nullptr)
        manager->removeChangeListener (this);

    manager = newManager;

    if (manager != nullptr)
        manager->addChangeListener (this);

    refresh();
}

void StandaloneDevice::refresh()
{
    auto* device = manager != nullptr ? manager->getCurrentAudioDevice() : nullptr;
    const auto hasBothWays = device != nullptr && device->isOpen() && ! device->getActiveInputChannels().isZero()
                             && ! device->getActiveOutputChannels().isZero();

    // Without a manager the flag is true, so a host's instance is not held back.
    const auto wasUsable = std::exchange (usable, manager == nullptr || hasBothWays);

    if (usable != wasUsable)
        sendChangeMessage();

    // 128 samples in and 256 out at 48000 Hz give 384, or 8 ms.
    if (hasBothWays)
        delay.setDeviceLatency (device->getInputLatencyInSamples() + device->getOutputLatencyInSamples(),
                                device->getCurrentSampleRate());
    else
        delay.setDeviceLatency (-1, 0.0);
}

juce::AudioDeviceManager* StandaloneDevice::applicationDeviceManager()
{
#if JucePlugin_Build_Standalone
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
        return &holder->deviceManager;
#endif

    return nullptr;
}

void StandaloneDevice::openAudioSettings()
{
#if JucePlugin_Build_Standalone
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
        holder->showAudioSettingsDialog();
#endif
}

juce::String StandaloneDevice::noDeviceText()
{
    return juce::String::fromUTF8 ("No audio device: choose one in Settings\xe2\x80\xa6");
}
