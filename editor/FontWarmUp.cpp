#include "editor/FontWarmUp.h"
#include "compat/JuceCompat.h"

namespace
{
constexpr int tickMs = 10;
// Each tick keeps the message thread for about this long, so the host stays responsive.
constexpr double sliceMs = 3.0;

/** The glyphs to load, one font and one character per step: every printable ASCII character and
    the few others the window writes, in the plain and bold type the window's texts use. */
struct Step
{
    bool bold;
    juce::juce_wchar character;
};

const std::vector<Step>& steps()
{
    static const std::vector<Step> list = []
    {
        std::vector<Step> all;
        const juce::juce_wchar others[] = { 0xb7, 0x2026, 0x2022, 0x2318 }; // · … • ⌘

        for (const auto bold : { false, true })
        {
            for (juce::juce_wchar c = 32; c < 127; ++c)
                all.push_back ({ bold, c });

            for (const auto c : others)
                all.push_back ({ bold, c });
        }

        return all;
    }();

    return list;
}

/** How far the loading has come. It goes with JUCE's shared typefaces when JUCE shuts down. */
struct Progress : private juce::DeletedAtShutdown
{
    ~Progress() override { clearSingletonInstance(); }

    size_t next = 0;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Progress)
};

JUCE_IMPLEMENT_SINGLETON (Progress)

void load (const Step& step)
{
    // Measuring a character loads its glyph into the typeface the font is drawn with.
    compat::stringWidth (compat::font (14.0f, step.bold), juce::String::charToString (step.character));
}

/** Loads glyphs for up to ms; answers whether all are loaded. */
bool loadFor (double ms)
{
    auto& next = Progress::getInstance()->next;
    const auto& list = steps();
    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (next < list.size() && juce::Time::getMillisecondCounterHiRes() - start < ms)
        load (list[next++]);

    return next >= list.size();
}
} // namespace

FontWarmUp::FontWarmUp()
{
    // Even a warm-up done long ago is checked for on the message thread only: a host may create
    // its plug-ins on another thread.
    startTimer (tickMs);
}

FontWarmUp::~FontWarmUp()
{
    stopTimer();
}

bool FontWarmUp::isDone()
{
    return Progress::getInstance()->next >= steps().size();
}

void FontWarmUp::timerCallback()
{
    if (loadFor (sliceMs))
        stopTimer();
}
