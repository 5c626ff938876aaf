/*
 * Gives a test its own home directory by pointing environment variables at a fresh folder, and
 * puts them back on destruction. The folder getters ask JUCE for its special locations while those
 * variables are in force, so the profile must exist before code that looks up its folders. The
 * writers leave small text files in the app folder, and waitFor() keeps the message loop turning
 * meanwhile.
 */
#include "TestProfile.h"

#include "LocalService.h"

#include <cstdlib>

TestProfile::TestProfile()
{
    auto* tmp = std::getenv ("TMPDIR");
    std::string pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/tarn-test-XXXXXX";

    // mkdtemp replaces the X's inside pattern itself, so pattern then holds the real path.
    if (mkdtemp (pattern.data()) != nullptr)
        root = juce::File (pattern);

    // Saved before the first setenv below; wasSet tells an unset variable from an empty one.
    for (auto* name : { "HOME", "XDG_CONFIG_HOME", "TMPDIR", "XDG_MUSIC_DIR" })
    {
        auto* value = std::getenv (name);
        saved.push_back ({ name, value != nullptr, value != nullptr ? value : "" });
    }

    root.getChildFile (".config").createDirectory();
    root.getChildFile ("tmp").createDirectory();
    setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("TMPDIR", root.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_MUSIC_DIR");
}

TestProfile::~TestProfile()
{
    for (auto& s : saved)
    {
        if (s.wasSet)
            setenv (s.name, s.value.c_str(), 1);
        else
            unsetenv (s.name);
    }

    // root is still a null File when mkdtemp failed.
    if (root != juce::File())
        root.deleteRecursively();
}

juce::File TestProfile::home() const
{
    return root;
}

juce::File TestProfile::appDir() const
{
    auto dir = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("Application Support")
                   .getChildFile ("TARN");
    dir.createDirectory();
    return dir;
}

juce::File TestProfile::musicDir() const
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}

void TestProfile::pointAt (const LocalService& service)
{
    appDir().getChildFile ("server.txt").replaceWithText (service.url());
}

void TestProfile::pointAtNothing()
{
    // The discard port: a stopped service's port could be taken by another test's service.
    appDir().getChildFile ("server.txt").replaceWithText ("http://127.0.0.1:9");
}

void TestProfile::storeToken (const juce::String& token)
{
    appDir().getChildFile ("plugin.token").replaceWithText (token);
}

// Call it on the message thread. pred may run many times, so it should tolerate repetition; it
// runs before any pumping, and once more at the deadline to catch a result from the last 10 ms
// turn.
bool waitFor (std::function<bool()> pred, int timeoutMs)
{
    auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! pred())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return pred();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}
