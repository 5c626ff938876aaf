#include "plugin/PluginProcessor.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock hex (const char* text)
{
    juce::MemoryBlock block;
    block.loadFromHexString (text);
    return block;
}

juce::MemoryBlock save (TarnProcessor& p)
{
    // The host's block may hold old data: the state replaces it.
    juce::MemoryBlock block ("old contents that must go", 25);
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

void setChoices (TarnProcessor& p, const juce::String& song, const juce::String& track, double takeStart, bool wav)
{
    p.getSession().restore (song, track, takeStart, wav);
}

void expectChoices (const TarnProcessor& p, const char* song, const char* track, double takeStart, bool wav)
{
    EXPECT_EQ (p.getSession().getSongId(), song);
    EXPECT_EQ (p.getSession().getTakeId(), track);
    EXPECT_EQ (p.getSession().getTakeStart(), takeStart);
    EXPECT_EQ (p.getSession().isWav(), wav);
}

const char* const exampleBytes = "54 41 52 4E 00 01 04 73 6F 6E 67 00 01 05 05 61 62 63 00 74 72 61 63 6B 00 01 04 05 "
                                 "74 31 00 74 61 6B 65 53 74 61 72 74 00 01 09 04 00 00 00 00 00 00 29 40 77 61 76 00 "
                                 "01 01 02 00";
} // namespace

TEST (State, WritesTheExampleBytes)
{
    TestProfile home;
    TarnProcessor p;
    setChoices (p, "abc", "t1", 12.5, true);

    const auto bytes = save (p);
    EXPECT_EQ (bytes.getSize(), 60u);
    EXPECT_EQ (bytes, hex (exampleBytes));
}

TEST (State, ReadsTheExampleBytes)
{
    TestProfile home;
    TarnProcessor p;
    const auto bytes = hex (exampleBytes);
    p.setStateInformation (bytes.getData(), (int) bytes.getSize());
    expectChoices (p, "abc", "t1", 12.5, true);

    // Saving again gives the very same bytes, as plug-in validators expect.
    EXPECT_EQ (save (p), bytes);
}

TEST (State, RoundTripsBetweenInstances)
{
    TestProfile home;
    TarnProcessor fresh, other;
    setChoices (other, "x", "y", 3.0, false);

    const auto bytes = save (fresh);
    other.setStateInformation (bytes.getData(), (int) bytes.getSize());
    expectChoices (other, "", "", 0.0, true);

    const auto unicodeSong = juce::String::fromUTF8 ("s\xc3\xa9ng \xe2\x80\xa6");
    setChoices (fresh, unicodeSong, "take 7", 0.1 + 0.2, false);
    const auto unicode = save (fresh);
    other.setStateInformation (unicode.getData(), (int) unicode.getSize());
    EXPECT_EQ (other.getSession().getSongId(), unicodeSong);
    EXPECT_EQ (other.getSession().getTakeStart(), 0.1 + 0.2); // bit for bit
    EXPECT_FALSE (other.getSession().isWav());
}

TEST (State, IgnoresEmptyTruncatedAndForeignData)
{
    TestProfile home;
    TarnProcessor p;
    const auto example = hex (exampleBytes);
    const auto foreign = treeBytes (juce::ValueTree ("OTHER").setProperty ("song", "zzz", nullptr));
    const juce::MemoryBlock garbage ("\x01\x02\x03 not a tree", 15);

    struct Case
    {
        const char* name;
        const void* data;
        int size;
    };

    const Case cases[] = {
        { "no bytes", example.getData(), 0 },
        { "null", nullptr, 0 },
        { "truncated", example.getData(), 3 },
        { "foreign tree", foreign.getData(), (int) foreign.getSize() },
        { "garbage", garbage.getData(), (int) garbage.getSize() },
    };

    for (const auto& c : cases)
    {
        setChoices (p, "keep", "me", 7.25, false);
        p.setStateInformation (c.data, c.size);
        SCOPED_TRACE (c.name);
        expectChoices (p, "keep", "me", 7.25, false);
    }
}

TEST (State, PartialTreeResetsWhatIsMissing)
{
    TestProfile home;
    TarnProcessor p;
    setChoices (p, "keep", "me", 7.25, true);

    auto tree = juce::ValueTree ("TARN").setProperty ("wav", false, nullptr);
    tree.setProperty ("extra", 1, nullptr);
    tree.appendChild (juce::ValueTree ("child"), nullptr);
    const auto bytes = treeBytes (tree);
    p.setStateInformation (bytes.getData(), (int) bytes.getSize());
    expectChoices (p, "", "", 0.0, false);

    // Values of another type follow juce::var's conversions.
    const auto numbers = treeBytes (
        juce::ValueTree ("TARN").setProperty ("song", 42, nullptr).setProperty ("takeStart", "2.5", nullptr));
    p.setStateInformation (numbers.getData(), (int) numbers.getSize());
    expectChoices (p, "42", "", 2.5, true);
}

namespace
{
/** The window's size on its own, as a test reads it: the processor's own, and the window's once opened. */
juce::Point<int> openedSize (TarnProcessor& p)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    return { editor->getWidth(), editor->getHeight() };
}
} // namespace

// The window opens at the size it last had: while the instance lives, and in the project's next
// session through the saved state, which carries the size only when it is not the first one.
TEST (State, KeepsTheWindowsSize)
{
    TestProfile home;
    TarnProcessor p;
    EXPECT_EQ (openedSize (p), juce::Point<int> (920, 620)) << "a new instance";

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        editor->setSize (1280, 826);
    }

    EXPECT_EQ (p.getEditorSize(), juce::Point<int> (1280, 826));
    EXPECT_EQ (openedSize (p), juce::Point<int> (1280, 826)) << "reopened by the host";

    setChoices (p, "abc", "t1", 12.5, true);
    const auto bytes = save (p);
    const auto example = hex (exampleBytes);

    // The example's tree with two more properties: the count of properties says 6, and the two
    // integers follow "wav" before the count of children.
    juce::MemoryBlock expected (example.getData(), 6);
    expected.append ("\x06", 1);
    expected.append (static_cast<const char*> (example.getData()) + 7, example.getSize() - 8);
    const auto size = hex ("6C 61 73 74 55 49 57 69 64 74 68 00 01 05 01 00 05 00 00 "
                           "6C 61 73 74 55 49 48 65 69 67 68 74 00 01 05 01 3A 03 00 00 00");
    expected.append (size.getData(), size.getSize());
    EXPECT_EQ (bytes.toBase64Encoding(), expected.toBase64Encoding());

    TarnProcessor next;
    next.setStateInformation (bytes.getData(), (int) bytes.getSize());
    expectChoices (next, "abc", "t1", 12.5, true);
    EXPECT_EQ (openedSize (next), juce::Point<int> (1280, 826)) << "the project reopened";
    EXPECT_EQ (save (next), bytes);

    // A state from before the size was saved opens the window at the first size again, as a
    // reader that knows nothing of the size reads the rest of a state that has one.
    next.setStateInformation (example.getData(), (int) example.getSize());
    EXPECT_EQ (openedSize (next), juce::Point<int> (920, 620));
    EXPECT_EQ (save (next), example);

    juce::MemoryInputStream in (bytes, false);
    const auto tree = juce::ValueTree::readFromStream (in);
    EXPECT_EQ (tree.getProperty ("song").toString(), "abc");
    EXPECT_EQ ((bool) tree.getProperty ("wav"), true);

    // Sizes no window can have are brought within its limits.
    auto odd = tree.createCopy();
    odd.setProperty ("lastUIWidth", 100000, nullptr);
    odd.setProperty ("lastUIHeight", "tall", nullptr);
    const auto oddBytes = treeBytes (odd);
    next.setStateInformation (oddBytes.getData(), (int) oddBytes.getSize());
    EXPECT_EQ (openedSize (next), juce::Point<int> (1600, 560));
}
