// The service client over loopback: small calls against a bare libcurl GET of the same address,
// a 256 MB download against curl fetching the same file, ten downloads at once against ten curls, vocal uploads of ten
// minutes and of an hour, and reading the largest catalogue, each with the memory it adds to the process. Also how
// quickly a closed window's held calls give their workers back.

#include "BenchCatalogue.h"
#include "BenchMemory.h"
#include "api/TarnApi.h"
#include "compat/JuceCompat.h"
#include "support/LocalService.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

namespace juce
{
// The step of JUCE's own message loop: waits on the message queue and dispatches one message.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using namespace benchmemory;

bool pumpUntil (std::function<bool()> pred, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! pred() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return pred();
}

// Waits for a result as a host's message loop does, waking the moment it is posted:
// runDispatchLoopUntil would add its own polling to every small call.
void dispatchUntil (const bool& delivered)
{
    while (! delivered)
        juce::dispatchNextMessageOnSystemQueue (false);
}

double millisecondsSince (double started)
{
    return juce::Time::getMillisecondCounterHiRes() - started;
}

// A signed-in client pointed at its own service.
struct Rig
{
    Rig()
    {
        TarnApi::appDir().createDirectory();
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
    std::tuple<catalogue::Song, catalogue::Take, catalogue::TrackFile> firstFile()
    {
        TarnApi::Songs songs;
        api->songs ([&] (TarnApi::Result, TarnApi::Songs answer) { songs = answer; });
        pumpUntil ([&] { return songs != nullptr; }, 20000);
        const auto* song = songs != nullptr ? songs->song (0) : nullptr;

        if (song == nullptr || song->takes.empty() || song->takes[0].files.empty())
            return {};

        return { *song, song->takes[0], song->takes[0].files[0] };
    }

    LocalService service;
    std::unique_ptr<TarnApi> api;
};

double medianOf (std::vector<double> values)
{
    if (values.empty())
        return 0;

    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Curl processes started at once, one per address, each saving into its file (or "/dev/null");
// the seconds until the last one ended.
double secondsOfCurls (const std::vector<std::pair<juce::String, juce::String>>& fetches, const juce::String& token)
{
    juce::OwnedArray<juce::ChildProcess> curls;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (const auto& [url, target] : fetches)
        curls.add (new juce::ChildProcess())
            ->start (juce::StringArray { "curl", "-s", "-o", target, "-H", "Authorization: Bearer " + token, url });

    for (auto* curl : curls)
        curl->waitForProcessToFinish (600000);

    return millisecondsSince (started) / 1000.0;
}

size_t keepAnswer (char* data, size_t size, size_t count, void* answer)
{
    static_cast<std::string*> (answer)->append (data, size * count);
    return size * count;
}

// One GET on a bare libcurl easy handle, curl's own round trip; true when the answer came whole.
bool curlGet (CURL* easy, const std::string& url, curl_slist* headers)
{
    std::string answer;
    curl_easy_setopt (easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, keepAnswer);
    curl_easy_setopt (easy, CURLOPT_WRITEDATA, &answer);

    long status = 0;
    const auto performed = curl_easy_perform (easy) == CURLE_OK;
    curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
    return performed && status == 200 && ! answer.empty();
}

bool curlGetOnNewHandle (const std::string& url, curl_slist* headers)
{
    auto* easy = curl_easy_init();
    const auto answered = curlGet (easy, url, headers);
    curl_easy_cleanup (easy);
    return answered;
}

// The window's account and songs calls, each calling back once with whether it succeeded.
void callMe (TarnApi& api, std::function<void (bool)> done)
{
    api.me ([done] (TarnApi::Result r, catalogue::Account) { done (r.ok()); });
}

void callSongs (TarnApi& api, std::function<void (bool)> done)
{
    api.songs ([done] (TarnApi::Result r, TarnApi::Songs) { done (r.ok()); });
}

// A small call of the client, from the call until its result ran on the message thread, against
// the same GET on a new curl handle (a new connection each time, as the client makes) and on
// one curl handle that keeps its connection. The three take turns, so drift hits them alike.
void smallCallAgainstCurl (benchmark::State& state, const char* path,
                           void (*call) (TarnApi&, std::function<void (bool)>))
{
    Rig rig;
    const auto url = (rig.service.url() + path).toStdString();
    auto* headers = curl_slist_append (nullptr, ("Authorization: Bearer " + rig.api->currentToken()).toRawUTF8());
    auto* kept = curl_easy_init();

    auto clientCall = [&]
    {
        bool delivered = false;
        bool ok = false;
        call (*rig.api,
              [&] (bool succeeded)
              {
                  ok = succeeded;
                  delivered = true;
              });
        dispatchUntil (delivered);
        return ok;
    };

    // The pool's threads and the kept connection exist before anything is timed.
    bool answered = clientCall() && curlGet (kept, url, headers);
    double clientMs = 0, curlMs = 0, keptMs = 0;

    for (auto _ : state)
    {
        auto started = juce::Time::getMillisecondCounterHiRes();
        answered = curlGetOnNewHandle (url, headers) && answered;
        curlMs += millisecondsSince (started);

        started = juce::Time::getMillisecondCounterHiRes();
        answered = curlGet (kept, url, headers) && answered;
        keptMs += millisecondsSince (started);

        started = juce::Time::getMillisecondCounterHiRes();
        answered = clientCall() && answered;
        const auto callMs = millisecondsSince (started);
        clientMs += callMs;
        state.SetIterationTime (callMs / 1000.0);
    }

    curl_easy_cleanup (kept);
    curl_slist_free_all (headers);

    if (! answered)
        state.SkipWithError ("a call didn't get its answer");

    const auto runs = (double) state.iterations();
    state.counters["client_us"] = 1000.0 * clientMs / runs;
    state.counters["curl_new_handle_us"] = 1000.0 * curlMs / runs;
    state.counters["curl_kept_handle_us"] = 1000.0 * keptMs / runs;
    state.counters["client_per_curl"] = clientMs / curlMs;
}

/** Has the service render the file as a WAV of about this many bytes; answers its address. */
juce::String fileOfSize (Rig& rig, const catalogue::Song& song, const catalogue::TrackFile& file, double bytes)
{
    // The service renders 16-bit stereo at 44.1 kHz, 176400 bytes a second.
    auto* duration = new juce::DynamicObject();
    duration->setProperty ("file", file.file);
    duration->setProperty ("seconds", bytes / 176400.0);
    rig.service.control ("file-duration", juce::var (duration));

    return juce::URL (rig.service.url() + "/api/desktop/file")
        .withParameter ("song", song.id)
        .withParameter ("file", file.file)
        .withParameter ("format", "wav")
        .toString (true);
}

void downloadAgainstCurl (benchmark::State& state)
{
    Rig rig;
    const auto [song, take, file] = rig.firstFile();
    const auto url = fileOfSize (rig, song, file, 256.0 * megabyte);

    double clientSeconds = 0, curlSeconds = 0, growth = 0, bytes = 0;

    for (auto _ : state)
    {
        const auto target = TarnApi::targetFor (song, take, file, true);
        target.getParentDirectory().createDirectory();
        curlSeconds += secondsOfCurls ({ { url, target.getFullPathName() } }, rig.api->currentToken());
        target.deleteFile();

        resetPeakResident();
        const auto before = peakResident();
        const auto started = juce::Time::getMillisecondCounterHiRes();

        bool finished = false;
        juce::File saved;
        rig.api->prepare (song, take, file, true,
                          [&] (juce::File f, juce::String)
                          {
                              saved = f;
                              finished = true;
                          });
        pumpUntil ([&] { return finished; }, 600000);

        clientSeconds += (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        growth = std::max (growth, peakResident() - before);
        bytes = (double) saved.getSize();
        saved.deleteFile();
    }

    const auto runs = (double) state.iterations();
    state.counters["client_MBps"] = bytes / megabyte / (clientSeconds / runs);
    state.counters["curl_MBps"] = bytes / megabyte / (curlSeconds / runs);
    state.counters["vs_curl"] = curlSeconds / clientSeconds;
    state.counters["file_MB"] = bytes / megabyte;
    state.counters["peak_growth_MB"] = growth / megabyte;
}

// Ten 100 MB files fetched at once by the client, against ten curl processes fetching them at
// once, with the most the client adds to the resident size meanwhile. The two take turns going
// first, so that what the disk still owes for the one before hits both alike; the figures are
// medians of the rounds. Ten curls saving into /dev/null show whether the service could send
// faster than the curls save: if it could not, the curls would be no anchor for the client.
void tenDownloadsAgainstTenCurls (benchmark::State& state)
{
    Rig rig;
    const auto [song, take, file] = rig.firstFile();
    juce::ignoreUnused (take, file);
    std::vector<std::tuple<catalogue::Take, catalogue::TrackFile, juce::String>> files;

    for (const auto& t : song.takes)
        for (const auto& f : t.files)
            if (files.size() < 10)
                files.emplace_back (t, f, fileOfSize (rig, song, f, 100.0 * megabyte));

    std::vector<std::pair<juce::String, juce::String>> toFiles, toNull;

    for (const auto& [t, f, url] : files)
    {
        const auto target = TarnApi::targetFor (song, t, f, true);
        target.getParentDirectory().createDirectory();
        toFiles.emplace_back (url, target.getFullPathName());
        toNull.emplace_back (url, "/dev/null");
    }

    const auto token = rig.api->currentToken();

    auto curlRound = [&]
    {
        const auto seconds = secondsOfCurls (toFiles, token);

        for (const auto& fetch : toFiles)
            juce::File (fetch.second).deleteFile();

        return seconds;
    };

    double growth = 0;
    bool allArrived = true;

    auto clientRound = [&]
    {
        resetPeakResident();
        const auto before = peakResident();
        const auto started = juce::Time::getMillisecondCounterHiRes();
        int finished = 0;
        juce::Array<juce::File> saved;

        for (const auto& [t, f, url] : files)
            rig.api->prepare (song, t, f, true,
                              [&] (juce::File arrived, juce::String)
                              {
                                  saved.add (arrived);
                                  ++finished;
                              });

        pumpUntil ([&] { return finished == (int) files.size(); }, 600000);
        const auto seconds = millisecondsSince (started) / 1000.0;
        growth = std::max (growth, peakResident() - before);

        for (const auto& f : saved)
        {
            allArrived = allArrived && f.getSize() > (juce::int64) (99.0 * megabyte);
            f.deleteFile();
        }

        return seconds;
    };

    std::vector<double> ratios, clientSeconds, curlSeconds, nullSeconds;

    for (auto _ : state)
    {
        double client = 0, curls = 0;

        if (ratios.size() % 2 == 0)
        {
            curls = curlRound();
            client = clientRound();
        }
        else
        {
            client = clientRound();
            curls = curlRound();
        }

        nullSeconds.push_back (secondsOfCurls (toNull, token));
        ratios.push_back (curls / client);
        clientSeconds.push_back (client);
        curlSeconds.push_back (curls);
        state.SetIterationTime (client);
    }

    if (! allArrived)
        state.SkipWithError ("a download didn't arrive whole");

    state.counters["files"] = (double) files.size();
    state.counters["vs_curls"] = medianOf (ratios);
    state.counters["client_s"] = medianOf (clientSeconds);
    state.counters["curls_s"] = medianOf (curlSeconds);
    state.counters["curls_to_null_s"] = medianOf (nullSeconds);
    state.counters["peak_growth_MB"] = growth / megabyte;
}

// A vocal as the recorder writes it, 48 kHz stereo 24-bit, of the given length.
juce::File writeVocal (int minutes)
{
    const auto vocal = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("TARN vocal bench " + juce::String (minutes) + " min.wav");
    const int block = 48000;
    juce::AudioBuffer<float> audio (2, block);
    juce::Random random (1);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            audio.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    vocal.deleteFile();
    auto writer = compat::createWavWriter (vocal.createOutputStream().release(), 48000.0, 2, 24);

    for (int second = 0; second < minutes * 60; ++second)
        writer->writeFromAudioSampleBuffer (audio, 0, block);

    return vocal;
}

// An upload of a vocal of range(0) minutes, with the most it adds to the resident size while
// the file streams from disk.
void uploadVocal (benchmark::State& state)
{
    Rig rig;
    const auto [song, take, file] = rig.firstFile();
    const auto vocal = writeVocal ((int) state.range (0));
    double seconds = 0, growth = 0;

    for (auto _ : state)
    {
        ResidentWatch watch;
        const auto started = juce::Time::getMillisecondCounterHiRes();

        std::optional<TarnApi::Result> result;
        rig.api->uploadVocal (song.id, take.id, vocal, 0, [&] (TarnApi::Result r) { result = r; });
        pumpUntil ([&] { return result.has_value(); }, 600000);

        seconds += millisecondsSince (started) / 1000.0;
        growth = std::max (growth, watch.growth());

        if (! result.has_value() || ! result->ok())
            state.SkipWithError ("the service didn't take the upload");
    }

    state.counters["file_MB"] = (double) vocal.getSize() / megabyte;
    state.counters["seconds"] = seconds / (double) state.iterations();
    state.counters["resident_growth_MB"] = growth / megabyte;
    state.counters["growth_per_file_size"] = growth / (double) vocal.getSize();
    vocal.deleteFile();
}

// Reading a catalogue of range(0) songs with range(1) takes of range(2) files each, as the
// client's worker reads the answer it received: the time, the most the reading adds to the
// resident size over the text already held, and what the catalogue keeps once the text is gone,
// against the size of the text.
void readCatalogue (benchmark::State& state)
{
    double textBytes = 0, heldBytes = 0, readingGrowth = 0;
    bool read = true;

    for (auto _ : state)
    {
        // Memory freed by earlier runs and by building the text goes back to the system each
        // time, or the reading would reuse it unseen.
        malloc_trim (0);
        const auto beforeText = resident();
        auto text = catalogueOf ((int) state.range (0), (int) state.range (1), (int) state.range (2));
        textBytes = (double) text.size();
        malloc_trim (0);

        TarnApi::Songs songs;
        {
            ResidentWatch watch;
            const auto started = juce::Time::getMillisecondCounterHiRes();
            songs = catalogue::readCatalogue (std::move (text));
            state.SetIterationTime (millisecondsSince (started) / 1000.0);
            readingGrowth = watch.growth();
        }

        // What the allocator holds beyond the catalogue counts: that is what the process keeps.
        heldBytes = resident() - beforeText;
        read = read && songs != nullptr && songs->size() == state.range (0);
    }

    if (! read)
        state.SkipWithError ("the catalogue was refused");

    state.counters["text_MB"] = textBytes / megabyte;
    state.counters["held_MB"] = heldBytes / megabyte;
    state.counters["held_per_text"] = heldBytes / textBytes;
    state.counters["peak_growth_MB"] = readingGrowth / megabyte;
    state.counters["peak_per_text"] = readingGrowth / textBytes;
}

// A songs answer of range(0) MB that is one long array of zeros (range(1) 0) or of empty objects
// (1), as a broken or hostile service may send: the most the reading adds to the resident size
// over the text, against the text.
void readArrayOfTinyItems (benchmark::State& state)
{
    const auto bytes = (size_t) state.range (0) << 20;
    const std::string item = state.range (1) == 0 ? "0" : "{}";
    double readingGrowth = 0;

    for (auto _ : state)
    {
        malloc_trim (0);
        std::string text = "[";
        text.reserve (bytes);

        while (text.size() < bytes - item.size() - 1)
            text += item + ",";

        text += item + "]";
        malloc_trim (0);

        ResidentWatch watch;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto songs = catalogue::readCatalogue (std::move (text));
        state.SetIterationTime (millisecondsSince (started) / 1000.0);
        readingGrowth = watch.growth();
    }

    state.counters["text_MB"] = (double) bytes / megabyte;
    state.counters["peak_growth_MB"] = readingGrowth / megabyte;
    state.counters["peak_per_text"] = readingGrowth / (double) bytes;
}

// The client's songs call against a service that answers range(0) MB of {"songs":[0,0,…]}: the
// most the whole call adds to the resident size, the text's arrival included, against the text.
void songsCallOfZeros (benchmark::State& state)
{
    Rig rig;
    const auto bytes = (juce::int64) state.range (0) << 20;
    double growth = 0;

    for (auto _ : state)
    {
        auto* fault = new juce::DynamicObject();
        fault->setProperty ("method", "GET");
        fault->setProperty ("path", "/api/desktop/songs");
        fault->setProperty ("mode", "huge");
        fault->setProperty ("bytes", bytes);
        rig.service.control ("fault", juce::var (fault));
        malloc_trim (0);

        ResidentWatch watch;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        bool delivered = false;
        rig.api->songs ([&] (TarnApi::Result, TarnApi::Songs) { delivered = true; });
        pumpUntil ([&] { return delivered; }, 120000);
        state.SetIterationTime (millisecondsSince (started) / 1000.0);
        growth = watch.growth();

        if (! delivered)
            state.SkipWithError ("the call didn't end");
    }

    state.counters["answer_MB"] = (double) bytes / megabyte;
    state.counters["peak_growth_MB"] = growth / megabyte;
    state.counters["peak_per_answer"] = growth / (double) bytes;
}

// A window closes while the service holds all four of its calls: the time the message thread
// spends cancelling them, and the time until every worker is free for the next window.
void closeWindowWithHeldCalls (benchmark::State& state)
{
    double closingSeconds = 0;

    for (auto _ : state)
    {
        Rig rig;
        // Scores, since calls for the account join the one under way.
        const auto scorePath = songPath ("paper-planes", "score");
        const auto before = rig.service.countRequests (scorePath);
        auto* delay = new juce::DynamicObject();
        delay->setProperty ("method", "POST");
        delay->setProperty ("path", scorePath);
        delay->setProperty ("ms", 60000);
        rig.service.control ("delay", juce::var (delay));

        auto windowCalls = std::make_unique<TarnApi::CallGroup>();

        for (int i = 0; i < 4; ++i)
            rig.api->scoreLyrics (
                "paper-planes", [] (TarnApi::Result, std::optional<lyrics::Score>) {}, windowCalls.get());

        if (! pumpUntil ([&] { return rig.service.countRequests (scorePath) - before == 4; }, 20000))
            state.SkipWithError ("the calls didn't reach the service");

        const auto started = juce::Time::getMillisecondCounterHiRes();
        windowCalls.reset();
        const auto closed = juce::Time::getMillisecondCounterHiRes();
        pumpUntil ([&] { return rig.api->getCallPool().getNumJobs() == 0; }, 60000);
        const auto freed = juce::Time::getMillisecondCounterHiRes();

        closingSeconds += (closed - started) / 1000.0;
        state.SetIterationTime ((freed - started) / 1000.0);
    }

    state.counters["closing_ms"] = 1000.0 * closingSeconds / (double) state.iterations();
}
} // namespace

BENCHMARK_CAPTURE (smallCallAgainstCurl, me, "/api/desktop/me", callMe)
    ->Unit (benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK_CAPTURE (smallCallAgainstCurl, songs, "/api/desktop/songs", callSongs)
    ->Unit (benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK (downloadAgainstCurl)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();
BENCHMARK (tenDownloadsAgainstTenCurls)->Unit (benchmark::kSecond)->Iterations (7)->UseManualTime();
BENCHMARK (uploadVocal)->Arg (10)->Arg (60)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (readCatalogue)
    ->Args ({ 1000, 1, 7 })
    ->Args ({ 10000, 1, 7 })
    ->Args ({ 100000, 1, 7 })
    ->Args ({ 100000, 3, 7 })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1)
    ->UseManualTime();
BENCHMARK (readArrayOfTinyItems)
    ->Args ({ 25, 0 })
    ->Args ({ 50, 0 })
    ->Args ({ 50, 1 })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1)
    ->UseManualTime();
BENCHMARK (songsCallOfZeros)->Arg (25)->Arg (50)->Unit (benchmark::kMillisecond)->Iterations (1)->UseManualTime();
BENCHMARK (closeWindowWithHeldCalls)->Unit (benchmark::kMillisecond)->Iterations (10)->UseManualTime();
