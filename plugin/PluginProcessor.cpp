#include "plugin/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "plugin/SavedState.h"

TarnProcessor::TarnProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    measurement.whyNotNow = [this] { return whyNoMeasurementNow(); };
    startTimer (100);
}

namespace
{
/** How long a quitting Standalone waits for the saves of lyrics still on their way, such as the
    one its closing window sent. */
constexpr int standaloneQuitWaitMs = 5000;
} // namespace

TarnProcessor::~TarnProcessor()
{
    stopTimer();

    // The Standalone goes with its process, which would take those saves with it. In a host
    // the instance goes while the host runs on: the client cancels its calls at once, and the
    // drafts on disk keep any text a cancelled save carried.
    if (wrapperType == wrapperType_Standalone)
        api.waitForSaves (standaloneQuitWaitMs);
}

const juce::String TarnProcessor::getName() const
{
    return "TARN";
}

bool TarnProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

void TarnProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    if (transport != nullptr)
        transport->prepare (newSampleRate);
}

void TarnProcessor::releaseResources() {}

void TarnProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    for (auto ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    auto nowPlaying = false;
    auto time = -1.0;

    if (transport != nullptr)
    {
        const auto now = transport->startBlock();
        nowPlaying = now.playing;
        time = now.seconds;
        daw.bpm = now.bpm;
    }
    else if (auto* head = getPlayHead())
    {
        if (const auto info = head->getPosition())
        {
            nowPlaying = info->getIsPlaying() || info->getIsRecording();
            time = info->getTimeInSeconds().orFallback (-1.0);
            daw.bpm = info->getBpm().orFallback (0.0);
        }
    }

    daw.playing = nowPlaying;
    daw.position = time;

    // While the delay is measured, the clicks are all that goes out, and nothing is recorded.
    if (measurement.process (buffer, getTotalNumInputChannels(), getTotalNumOutputChannels()))
        return;

    // The vocal is taken before the backing track joins the output.
    recorder.processBlock (buffer, nowPlaying, time);

    if (transport != nullptr)
        transport->finishBlock (buffer, getTotalNumOutputChannels());
}

juce::AudioProcessorEditor* TarnProcessor::createEditor()
{
    return new TarnEditor (*this);
}

void TarnProcessor::setEditorSize (int width, int height)
{
    editorSize = { juce::jlimit (minEditorWidth, maxEditorWidth, width),
                   juce::jlimit (minEditorHeight, maxEditorHeight, height) };
}

namespace
{
// The window's size is saved only when it differs from the size a window first opens at, so a
// project saved at that size keeps the very bytes it always had, and an older reader skips them.
const juce::Identifier editorWidthId ("lastUIWidth"), editorHeightId ("lastUIHeight");
} // namespace

void TarnProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state ("TARN");
    state.setProperty ("song", session.getSongId(), nullptr);
    state.setProperty ("track", session.getTakeId(), nullptr);
    state.setProperty ("takeStart", session.getTakeStart(), nullptr);
    state.setProperty ("wav", session.isWav(), nullptr);

    if (editorSize != juce::Point<int> (defaultEditorWidth, defaultEditorHeight))
    {
        state.setProperty (editorWidthId, editorSize.x, nullptr);
        state.setProperty (editorHeightId, editorSize.y, nullptr);
    }

    juce::MemoryOutputStream out (destData, false);
    state.writeToStream (out);
}

void TarnProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || ! isSafeToReadAsValueTree (data, (size_t) sizeInBytes))
        return;

    juce::MemoryInputStream in (data, (size_t) sizeInBytes, false);
    const auto state = juce::ValueTree::readFromStream (in);

    if (! state.hasType ("TARN"))
        return;

    session.restore (state.getProperty ("song").toString(), state.getProperty ("track").toString(),
                     (double) state.getProperty ("takeStart", 0.0), (bool) state.getProperty ("wav", true));
    setEditorSize ((int) state.getProperty (editorWidthId, defaultEditorWidth),
                   (int) state.getProperty (editorHeightId, defaultEditorHeight));
}

juce::String TarnProcessor::whyNoMeasurementNow() const
{
    const auto state = recorder.getState();

    if (state == RecState::armed || VocalRecorder::isUnderWay (state))
        return "Finish or cancel the recording first, then measure the delay.";

    if (transport != nullptr && transport->isRunning())
        return "Stop playing first, then measure the delay.";

    return {};
}

void TarnProcessor::timerCallback()
{
    // JUCE's Standalone makes its window, and with it the device manager, after the processor.
    if (transport != nullptr && ! device.isFollowing())
        device.follow (StandaloneDevice::applicationDeviceManager());

    measurement.update();
    recorder.handOff();
    session.recorderReported (recorder.getState(), recorder.getStatus());
    // Another process may have signed this machine in or out.
    api.checkTokenFile();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TarnProcessor();
}
