#pragma once

#include <JuceHeader.h>

class LocalService;

// A fresh temporary HOME for one test: sets HOME, XDG_CONFIG_HOME, TMPDIR (restored and deleted afterwards).
class TestProfile
{
public:
    TestProfile();
    ~TestProfile();

    juce::File home() const;
    juce::File appDir() const;             // <XDG_CONFIG_HOME>/Application Support/TARN (created)
    juce::File musicDir() const;           // where Music/TARN downloads go (~/Music)
    void pointAt (const LocalService&);    // writes server.txt with the service's url()
    void pointAtNothing();                 // writes server.txt with an address nothing listens on
    void storeToken (const juce::String&); // writes plugin.token

private:
    struct Saved
    {
        const char* name;
        bool wasSet;
        std::string value;
    };

    juce::File root;
    std::vector<Saved> saved;
};

// Pumps the message loop until pred() holds or timeoutMs passes; returns pred().
bool waitFor (std::function<bool()> pred, int timeoutMs = 10000);
