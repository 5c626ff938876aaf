#pragma once

#include "api/Lyrics.h"

#include <JuceHeader.h>

// What the window's benchmarks share: the message loop, a window on the display to hold the
// plug-in's editor, and the largest song.
namespace benchwindow
{
inline void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** A top-level window holding one component, as a host's window holds the plug-in's editor;
    it counts its own paints, so a benchmark knows when a repaint has reached the screen. */
struct OnScreen : juce::Component
{
    explicit OnScreen (juce::Component& content)
    {
        setOpaque (true);
        addAndMakeVisible (content);
        setSize (content.getWidth(), content.getHeight());
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
        toFront (true);
    }

    ~OnScreen() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // Called for every paint, also when an opaque content leaves nothing of this one to paint.
    void paintOverChildren (juce::Graphics&) override { ++paints; }

    /** Paints the window where the component shows into frame, as the window paints a region
        made dirty: every component there, back to front. Under Xvfb the paints to the screen
        can stall, which an image never does. */
    void paintOver (juce::Component& area)
    {
        juce::Graphics g (frame);
        g.reduceClipRegion (getLocalArea (&area, area.getLocalBounds()));
        paintEntireComponent (g, true);
    }

    int paints = 0;
    juce::Image frame { juce::Image::RGB, 920, 620, true };
};

/** The largest song the lyrics limits allow: 30 sections with 4000-character bodies. */
inline lyrics::Document largestSong()
{
    juce::Array<juce::var> sections;
    const auto line = juce::String::repeatedString ("la ", 26) + "love\n";

    for (int i = 0; i < 30; ++i)
    {
        auto* section = new juce::DynamicObject();
        section->setProperty ("id", juce::Uuid().toDashedString());
        section->setProperty ("name", "Section " + juce::String (i + 1));
        section->setProperty (
            "text", juce::String::repeatedString (line, 4000 / line.length() + 1).substring (0, 4000).trimEnd());
        sections.add (juce::var (section));
    }

    auto* document = new juce::DynamicObject();
    document->setProperty ("sections", sections);
    document->setProperty ("updatedAt", 1);
    return lyrics::documentFrom (juce::var (document)).value();
}
} // namespace benchwindow
