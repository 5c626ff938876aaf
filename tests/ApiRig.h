#pragma once

#include "api/TarnApi.h"
#include "support/LocalService.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>

// A file of the catalogue, with its song and take.
struct Pick
{
    juce::var song, take, file;
};

// One client against its own local service, in a fresh profile.
struct ApiRig
{
    explicit ApiRig (LocalService::Options options = {})
        : service (options)
    {
        profile.pointAt (service);
        api = std::make_unique<TarnApi>();
    }

    void signIn() { api->setToken (service.signIn()); }

    // Runs one call of the client and waits for its delivery.
    template <typename Call>
    TarnApi::Result await (Call call, int timeoutMs = 10000)
    {
        std::optional<TarnApi::Result> result;
        call ([&] (TarnApi::Result r, auto&&...) { result = r; });
        EXPECT_TRUE (waitFor ([&] { return result.has_value(); }, timeoutMs));
        return result.value_or (TarnApi::Result());
    }

    // As await, with what a typed call delivers next to its result.
    template <typename Answer, typename Call>
    std::pair<TarnApi::Result, Answer> awaitAnswer (Call call, int timeoutMs = 10000)
    {
        std::optional<std::pair<TarnApi::Result, Answer>> delivered;
        call ([&] (TarnApi::Result r, Answer answer) { delivered.emplace (r, std::move (answer)); });
        EXPECT_TRUE (waitFor ([&] { return delivered.has_value(); }, timeoutMs));
        return delivered.value_or (std::pair<TarnApi::Result, Answer>());
    }

    // The songs answer as the service sends it.
    juce::var catalogueJson() { return catalogueAnswer().json; }

    TarnApi::Result catalogueAnswer()
    {
        return call ("/api/desktop/songs", "GET", {}, 20000, TarnApi::CallKind::catalogue);
    }

    // Every file of the catalogue, with its song and take; none, with the reason as a failure of
    // the test, when the catalogue can't be read.
    juce::Array<Pick> everyFile()
    {
        juce::Array<Pick> picks;
        const auto r = catalogueAnswer();
        const auto* songs = r.json.getArray();

        if (songs == nullptr)
        {
            ADD_FAILURE() << "the catalogue can't be read: " << r.status << " " << r.error;
            return picks;
        }

        for (auto& song : *songs)
            if (const auto* takes = song["takes"].getArray())
                for (auto& take : *takes)
                    if (const auto* files = take["files"].getArray())
                        for (auto& file : *files)
                            picks.add ({ song, take, file });

        return picks;
    }

    // The catalogue's first file; an empty pick, with the reason as a failure, when there is none.
    Pick firstFile()
    {
        const auto picks = everyFile();

        if (! picks.isEmpty())
            return picks.getFirst();

        ADD_FAILURE() << "the catalogue has no files";
        return {};
    }

    // One exchange as the client's calls make it, whole answer and all, on the client's quick
    // workers like its own calls, while the message loop runs.
    TarnApi::Result call (const juce::String& path, const juce::String& method, const juce::String& body = {},
                          int timeoutMs = 20000, TarnApi::CallKind kind = TarnApi::CallKind::quick)
    {
        std::promise<TarnApi::Result> answer;
        auto arrived = answer.get_future();
        api->getCallPool().addJob ([&] { answer.set_value (api->request (kind, path, method, body, timeoutMs)); });
        EXPECT_TRUE (
            waitFor ([&] { return arrived.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }));
        return arrived.get();
    }

    // Every logged request to path, oldest first.
    juce::Array<juce::var> requestsTo (const juce::String& path)
    {
        juce::Array<juce::var> found;
        const auto log = service.requests();

        if (auto* all = log.getArray())
            for (auto& r : *all)
                if (r["path"].toString() == path)
                    found.add (r);

        return found;
    }

    void fault (const juce::String& method, const juce::String& path, int status, const juce::var& json = {},
                const juce::String& body = {}, const juce::String& mode = "status")
    {
        auto* f = new juce::DynamicObject();
        f->setProperty ("method", method);
        f->setProperty ("path", path);
        f->setProperty ("status", status);
        f->setProperty ("mode", mode);

        if (! json.isVoid())
            f->setProperty ("json", json);

        if (body.isNotEmpty())
            f->setProperty ("body", body);

        service.control ("fault", juce::var (f));
    }

    // Any fault the service knows, e.g. {"path":"/api/desktop/me","mode":"deep","depth":100000}.
    void fault (const juce::var& spec) { service.fault (spec); }

    // A fault that answers the next such request with exactly these bytes, as no HTTP server would.
    static juce::var rawAnswer (const juce::String& method, const juce::String& path, const std::string& bytes)
    {
        auto* f = new juce::DynamicObject();
        f->setProperty ("method", method);
        f->setProperty ("path", path);
        f->setProperty ("mode", "raw");
        f->setProperty ("base64", juce::Base64::toBase64 (bytes.data(), bytes.size()));
        return juce::var (f);
    }

    TestProfile profile;
    LocalService service;
    std::unique_ptr<TarnApi> api;
};

inline juce::var jsonOf (const juce::String& text)
{
    return juce::JSON::parse (text);
}

inline juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;

    if (auto* o = object.getDynamicObject())
        for (auto& p : o->getProperties())
            keys.add (p.name.toString());

    return keys;
}

// A fake xdg-open first on PATH that writes each argument it gets on its own line into a file,
// so a test sees exactly what the desktop would have been asked to open.
class FakeDesktop
{
public:
    FakeDesktop()
    {
        dir.createDirectory();
        const auto script = dir.getChildFile ("xdg-open");
        const auto out = record().getFullPathName();
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + out
                                    + ".tmp\"\nmv \"" + out + ".tmp\" \"" + out + "\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
        setenv ("PATH", (dir.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~FakeDesktop()
    {
        setenv ("PATH", oldPath.toRawUTF8(), 1);
        dir.deleteRecursively();
    }

    juce::File record() const { return dir.getChildFile ("opened.txt"); }

    // The arguments xdg-open received once it has run (empty after 10 s without it).
    juce::StringArray waitForArguments() const
    {
        waitFor ([this] { return record().existsAsFile(); });
        juce::StringArray lines;
        lines.addLines (record().loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("tarn-desktop-" + juce::Uuid().toString());
    juce::String oldPath;
};
