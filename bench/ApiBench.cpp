// Transfers of the service client over loopback: a 256 MB download against curl fetching the
// same file, and a 10-minute vocal upload, each with the peak memory it adds to the process.
// Also how quickly a closed window's held calls give their workers back.

#include "api/TarnApi.h"
#include "compat/JuceCompat.h"
#include "support/LocalService.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <optional>

namespace
{
constexpr double megabyte = 1024.0 * 1024.0;

// Peak resident size since the last reset, in bytes.
double peakResident()
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stod (line.substr (6)) * 1024.0;

    return 0;
}

void resetPeakResident()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

bool pumpUntil (std::function<bool()> pred, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! pred() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return pred();
}

// A signed-in client pointed at its own service.
struct Rig
{
    Rig()
    {
        TarnApi::appDir().getChildFile ("server.txt").replaceWithText (service.url());
        api = std::make_unique<TarnApi>();
        api->setToken (service.signIn());
    }

    ~Rig()
    {
        api.reset();
        TarnApi::appDir().getChildFile ("server.txt").deleteFile();
    }

    // The first song of the catalogue, its first take and that take's first file.
    std::tuple<juce::var, juce::var, juce::var> firstFile()
    {
        juce::var songs;
        api->songs ([&] (TarnApi::Result r) { songs = r.json; });
        pumpUntil ([&] { return ! songs.isVoid(); }, 20000);
        return { songs[0], songs[0]["takes"][0], songs[0]["takes"][0]["files"][0] };
    }

    LocalService service;
    std::unique_ptr<TarnApi> api;
};

double secondsOfCurl (const juce::String& url, const juce::String& token, const juce::File& target)
{
    juce::ChildProcess curl;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    if (! curl.start (juce::StringArray { "curl", "-s", "-o", target.getFullPathName(), "-H",
                                          "Authorization: Bearer " + token, url }))
        return 0;

    curl.waitForProcessToFinish (600000);
    return (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
}

void downloadAgainstCurl (benchmark::State& state)
{
    Rig rig;
    const auto [song, take, file] = rig.firstFile();
    const auto size = 256.0 * megabyte;

    // The service renders 16-bit stereo at 44.1 kHz, 176400 bytes a second.
    auto* duration = new juce::DynamicObject();
    duration->setProperty ("file", file["file"]);
    duration->setProperty ("seconds", size / 176400.0);
    rig.service.control ("file-duration", juce::var (duration));

    const auto url = juce::URL (rig.service.url() + "/api/desktop/file")
                         .withParameter ("song", song["id"].toString())
                         .withParameter ("file", file["file"].toString())
                         .withParameter ("format", "wav")
                         .toString (true);

    double clientSeconds = 0, curlSeconds = 0, growth = 0, bytes = 0;

    for (auto _ : state)
    {
        const auto target = TarnApi::targetFor (song, take, file, true);
        target.getParentDirectory().createDirectory();
        curlSeconds += secondsOfCurl (url, rig.api->currentToken(), target);
        target.deleteFile();

        resetPeakResident();
        const auto before = peakResident();
        const auto started = juce::Time::getMillisecondCounterHiRes();

        bool finished = false;
        rig.api->prepare (song, take, file, true, [&] (juce::File, juce::String) { finished = true; });
        pumpUntil ([&] { return finished; }, 600000);

        clientSeconds += (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        growth = std::max (growth, peakResident() - before);
        bytes = (double) target.getSize();
        target.deleteFile();
    }

    const auto runs = (double) state.iterations();
    state.counters["client_MBps"] = bytes / megabyte / (clientSeconds / runs);
    state.counters["curl_MBps"] = bytes / megabyte / (curlSeconds / runs);
    state.counters["vs_curl"] = curlSeconds / clientSeconds;
    state.counters["file_MB"] = bytes / megabyte;
    state.counters["peak_growth_MB"] = growth / megabyte;
}

void uploadTenMinuteVocal (benchmark::State& state)
{
    Rig rig;
    const auto [song, take, file] = rig.firstFile();
    const auto vocal = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("TARN vocal bench.wav");

    {
        const int frames = 48000 * 600, block = 48000;
        juce::AudioBuffer<float> audio (2, block);
        juce::Random random (1);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                audio.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

        auto writer = compat::createWavWriter (vocal.createOutputStream().release(), 48000.0, 2, 24);

        for (int done = 0; done < frames; done += block)
            writer->writeFromAudioSampleBuffer (audio, 0, block);
    }

    double seconds = 0, growth = 0;

    for (auto _ : state)
    {
        resetPeakResident();
        const auto before = peakResident();
        const auto started = juce::Time::getMillisecondCounterHiRes();

        std::optional<TarnApi::Result> result;
        rig.api->uploadVocal (song["id"].toString(), take["id"].toString(), vocal, 0,
                              [&] (TarnApi::Result r) { result = r; });
        pumpUntil ([&] { return result.has_value(); }, 600000);

        seconds += (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        growth = std::max (growth, peakResident() - before);

        if (! result.has_value() || result->status == 0)
            state.SkipWithError ("the upload didn't reach the service");
    }

    state.counters["file_MB"] = (double) vocal.getSize() / megabyte;
    state.counters["seconds"] = seconds / (double) state.iterations();
    state.counters["peak_growth_MB"] = growth / megabyte;
    state.counters["growth_per_file_size"] = growth / (double) vocal.getSize();
    vocal.deleteFile();
}

// A window closes while the service holds all four of its calls: the time the message thread
// spends cancelling them, and the time until every worker is free for the next window.
void closeWindowWithHeldCalls (benchmark::State& state)
{
    double closingSeconds = 0;

    for (auto _ : state)
    {
        Rig rig;
        const auto before = rig.service.countRequests ("/api/desktop/me");
        rig.service.control ("delay",
                             juce::JSON::parse (R"({"method": "GET", "path": "/api/desktop/me", "ms": 60000})"));

        auto windowCalls = std::make_unique<TarnApi::CallGroup>();

        for (int i = 0; i < 4; ++i)
            rig.api->me ([] (TarnApi::Result) {}, windowCalls.get());

        if (! pumpUntil ([&] { return rig.service.countRequests ("/api/desktop/me") - before == 4; }, 20000))
            state.SkipWithError ("the calls didn't reach the service");

        const auto started = juce::Time::getMillisecondCounterHiRes();
        windowCalls.reset();
        const auto closed = juce::Time::getMillisecondCounterHiRes();
        pumpUntil ([&] { return rig.api->pool.getNumJobs() == 0; }, 60000);
        const auto freed = juce::Time::getMillisecondCounterHiRes();

        closingSeconds += (closed - started) / 1000.0;
        state.SetIterationTime ((freed - started) / 1000.0);
    }

    state.counters["closing_ms"] = 1000.0 * closingSeconds / (double) state.iterations();
}
} // namespace

BENCHMARK (downloadAgainstCurl)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();
BENCHMARK (uploadTenMinuteVocal)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();
BENCHMARK (closeWindowWithHeldCalls)->Unit (benchmark::kMillisecond)->Iterations (10)->UseManualTime();
