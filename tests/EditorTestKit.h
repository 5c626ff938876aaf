#pragma once

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace editortest
{
/** Points HOME, XDG_CONFIG_HOME and TMPDIR at a fresh folder for the life of one test. */
class ScopedHome
{
public:
    ScopedHome()
    {
        root = juce::File ("/tmp").getNonexistentChildFile ("tarn-editor-test", {}, false);
        root.createDirectory();
        set ("HOME", root);
        set ("XDG_CONFIG_HOME", root.getChildFile (".config"));
        set ("TMPDIR", root.getChildFile ("tmp"));
    }

    ~ScopedHome()
    {
        for (auto& v : saved)
            if (v.wasSet)
                setenv (v.name, v.value.c_str(), 1);
            else
                unsetenv (v.name);

        root.deleteRecursively();
    }

    juce::File root;

private:
    void set (const char* name, const juce::File& dir)
    {
        dir.createDirectory();
        const auto* old = std::getenv (name);
        saved.push_back ({ name, old != nullptr, old != nullptr ? old : "" });
        setenv (name, dir.getFullPathName().toRawUTF8(), 1);
    }

    struct Saved
    {
        const char* name;
        bool wasSet;
        std::string value;
    };

    std::vector<Saved> saved;
};

/** A processor with its editor open, in an isolated profile with no stored token. */
struct OpenEditor
{
    ScopedHome home;
    TarnProcessor processor;
    std::unique_ptr<TarnEditor> editor { std::make_unique<TarnEditor> (processor) };

    ~OpenEditor() { editor.reset(); }

    /** The main screen with the given songs, as if the service had just sent them. */
    void showSongs (const juce::String& json) { editor->showSongs (juce::JSON::parse (json)); }

    juce::Image paintEditorOnly()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paint (g);
        return image;
    }
};

/** Pumps the message loop until pred() holds or the time is up; returns pred(). */
inline bool pumpUntil (std::function<bool()> pred, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! pred() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return pred();
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** Whether some pixel inside area is (nearly) the colour: text leaves fully covered pixels. */
inline bool hasColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6)
{
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
                return true;

    return false;
}

/** Three songs: an owned one with two takes, a shared one, and one without takes. */
inline const char* const threeSongs = R"([
  { "id": "s1", "title": "Night Drive", "genre": "Pop", "access": "owner",
    "takes": [ { "id": "t1", "number": 1, "bpm": 92, "key": "F minor", "files": [] },
               { "id": "t2", "number": 2, "bpm": 0, "files": [] } ] },
  { "id": "s2", "title": "Borrowed", "genre": "Soul", "access": "Owner",
    "takes": [ { "id": "t3", "number": 3, "bpm": 120.0, "files": [] } ] },
  { "id": "s3", "title": "Empty", "genre": "", "access": "owner" }
])";
} // namespace editortest
