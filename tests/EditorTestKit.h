#pragma once

#include "editor/PluginEditor.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <memory>

namespace editortest
{
/** The catalogue the client makes of this songs answer. */
inline TarnApi::Songs songsFrom (const juce::String& json)
{
    return catalogue::catalogueFrom (juce::JSON::parse (json));
}

/** A processor with its editor open, in an isolated profile with no stored token. */
struct OpenEditor
{
    TestProfile profile;
    TarnProcessor processor;
    std::unique_ptr<TarnEditor> editor { std::make_unique<TarnEditor> (processor) };

    ~OpenEditor() { editor.reset(); }

    /** The main screen with the given songs, as if the service had just sent them. */
    void showSongs (const juce::String& json) { editor->showSongs (songsFrom (json)); }

    juce::Image paintEditorOnly()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paint (g);
        return image;
    }
};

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
