#include "api/TarnApi.h"

namespace
{
juce::String readTrimmed (const juce::File& f)
{
    return f.existsAsFile() ? f.loadFileAsString().trim() : juce::String();
}
} // namespace

TarnApi::TarnApi()
{
    const auto server = appDir().getChildFile ("server.txt");
    baseUrl = server.existsAsFile() ? readTrimmed (server) : juce::String (TARN_DEFAULT_BASE_URL);

    while (baseUrl.endsWith ("/"))
        baseUrl = baseUrl.dropLastCharacters (1);

    token = readTrimmed (appDir().getChildFile ("plugin.token"));
}

TarnApi::~TarnApi()
{
    alive->store (false);
    connecting = false;
    pool.removeAllJobs (true, 20000);
}

juce::File TarnApi::appDir()
{
    auto dir = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("Application Support")
                   .getChildFile ("TARN");
    dir.createDirectory();
    return dir;
}

void TarnApi::setToken (const juce::String& newToken)
{
    {
        const juce::ScopedLock sl (lock);
        token = newToken;
    }

    const auto file = appDir().getChildFile ("plugin.token");

    if (newToken.isNotEmpty())
        file.replaceWithText (newToken);
    else
        file.deleteFile();
}

bool TarnApi::isSignedIn() const
{
    return currentToken().isNotEmpty();
}

juce::String TarnApi::currentToken() const
{
    const juce::ScopedLock sl (lock);
    return token;
}

TarnApi::Result TarnApi::request (const juce::String&, const juce::String&, const juce::String&, int)
{
    Result r;
    r.error = "Can't reach TARN. Check your internet connection.";
    return r;
}

void TarnApi::async (const juce::String& path, const juce::String& method, const juce::String& body, int timeoutMs,
                     std::function<void (Result)> done)
{
    pool.addJob ([this, flag = alive, path, method, body, timeoutMs, done]
                 {
                     auto r = request (path, method, body, timeoutMs);
                     juce::MessageManager::callAsync ([flag, done, r]
                                                      {
                                                          if (flag->load())
                                                              done (r);
                                                      });
                 });
}

void TarnApi::connect (bool, std::function<void (juce::String, juce::String)>, std::function<void (juce::String)>) {}
void TarnApi::me (std::function<void (Result)>) {}
void TarnApi::songs (std::function<void (Result)>) {}
juce::File TarnApi::targetFor (const juce::var&, const juce::var&, const juce::var&, bool) { return {}; }
void TarnApi::prepare (const juce::var&, const juce::var&, const juce::var&, bool, std::function<void (juce::File, juce::String)>) {}
void TarnApi::uploadVocal (const juce::String&, const juce::String&, const juce::File&, int, std::function<void (Result)>) {}
void TarnApi::newTake (const juce::String&, const juce::String&, const juce::StringArray&, std::function<void (Result)>) {}

juce::String cleanName (const juce::String& text)
{
    return text;
}

juce::String songPath (const juce::String& songId, const char* suffix)
{
    return "/api/desktop/songs/" + juce::URL::addEscapeChars (songId, false) + "/" + suffix;
}
