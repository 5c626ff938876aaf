#include "plugin/PluginProcessor.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Builds a chunk from pieces: text is written with its terminator, numbers as JUCE's
// compressed integers, bytes as they are.
struct Chunk
{
    juce::MemoryOutputStream out;

    Chunk& text (const char* t)
    {
        out.writeString (t);
        return *this;
    }

    Chunk& count (int n)
    {
        out.writeCompressedInt (n);
        return *this;
    }

    Chunk& byte (int b)
    {
        out.writeByte ((char) b);
        return *this;
    }
};

juce::MemoryBlock nestedArrays (int depth)
{
    Chunk c;
    c.text ("TARN").count (1).text ("song");

    for (int i = 0; i < depth; ++i)
        c.count (1 + 1 + 1).byte (7).count (1); // each array holds one more array

    c.count (0).count (0);
    return c.out.getMemoryBlock();
}

// Restores the chunk over known members; none of them may change.
void expectRestoringChangesNothing (TarnProcessor& p, const juce::MemoryBlock& chunk)
{
    p.getSession().restore ("kept", "t", 3.0, false);

    p.setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_EQ (p.getSession().getSongId(), "kept");
    EXPECT_EQ (p.getSession().getTakeId(), "t");
    EXPECT_EQ (p.getSession().getTakeStart(), 3.0);
    EXPECT_FALSE (p.getSession().isWav());
}
} // namespace

// A damaged project must not freeze or crash the host: chunks whose counts or sizes claim
// far more than they hold are refused like foreign data, and nothing changes.
TEST (SavedStateSafety, HostileChunksAreRefusedQuickly)
{
    TestProfile profile;

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "two billion properties", Chunk().text ("TARN").count (0x7fffffff).text ("song").out.getMemoryBlock() },
        { "two billion children", Chunk().text ("TARN").count (0).count (0x7fffffff).out.getMemoryBlock() },
        { "a two-gigabyte binary value",
          Chunk().text ("TARN").count (1).text ("song").count (0x7fffffff).byte (8).out.getMemoryBlock() },
        { "an array of two billion elements",
          Chunk().text ("TARN").count (1).text ("song").count (3).byte (7).count (0x7fffffff).out.getMemoryBlock() },
        { "arrays nested a hundred thousand deep", nestedArrays (100000) },
        // A true or false value is one marker byte, whatever its size field says: what follows
        // is read as the next property, here followed by a claim of two billion children.
        { "a false value claiming eight more bytes", Chunk()
                                                         .text ("TARN")
                                                         .count (2)
                                                         .text ("a")
                                                         .count (9)
                                                         .byte (3)
                                                         .text ("b")
                                                         .count (0)
                                                         .count (0x7fffffff)
                                                         .text ("c")
                                                         .count (0)
                                                         .count (0)
                                                         .out.getMemoryBlock() },
    };

    for (const auto& [name, chunk] : cases)
    {
        SCOPED_TRACE (name);
        TarnProcessor p;
        expectRestoringChangesNothing (p, chunk);
    }
}

TEST (SavedStateSafety, ExtraPropertiesAndChildrenStillRestore)
{
    TestProfile profile;

    juce::ValueTree tree ("TARN");
    tree.setProperty ("song", "abc", nullptr);
    tree.setProperty ("list", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0 } }, nullptr);
    tree.setProperty ("blob", juce::var (juce::MemoryBlock ("xyz", 3)), nullptr);
    tree.setProperty ("wav", false, nullptr);
    tree.appendChild (juce::ValueTree ("Child").setProperty ("x", 1, nullptr), nullptr);

    juce::MemoryOutputStream out;
    tree.writeToStream (out);

    TarnProcessor p;
    p.setStateInformation (out.getData(), (int) out.getDataSize());

    EXPECT_EQ (p.getSession().getSongId(), "abc");
    EXPECT_FALSE (p.getSession().isWav());
}

// A chunk is applied whole or not at all. One cut anywhere still reads as a "TARN" tree with the
// missing parts as zeros, and a take start that is no number has no place on a timeline: each
// changes nothing. A whole tree followed by more bytes, as a host that pads its chunks gives it
// back, is applied, and what follows it is ignored.
TEST (SavedStateSafety, OnlyWholeChunksWithAFiniteTakeStartAreApplied)
{
    TestProfile profile;

    juce::MemoryBlock example;
    example.loadFromHexString ("54 41 52 4E 00 01 04 73 6F 6E 67 00 01 05 05 61 62 63 00 74 72 61 63 6B 00 01 04 05 "
                               "74 31 00 74 61 6B 65 53 74 61 72 74 00 01 09 04 00 00 00 00 00 00 29 40 77 61 76 00 "
                               "01 01 02 00");

    const auto withTakeStart = [] (const juce::var& takeStart)
    {
        juce::ValueTree tree ("TARN");
        tree.setProperty ("song", "abc", nullptr)
            .setProperty ("track", "t1", nullptr)
            .setProperty ("takeStart", takeStart, nullptr)
            .setProperty ("wav", true, nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    };

    std::vector<std::pair<juce::String, juce::MemoryBlock>> cases;

    for (size_t length = 0; length < example.getSize(); ++length)
        cases.push_back ({ "cut to " + juce::String ((int) length) + " bytes", { example.getData(), length } });

    cases.push_back ({ "take start NaN", withTakeStart (std::numeric_limits<double>::quiet_NaN()) });
    cases.push_back ({ "take start +inf", withTakeStart (std::numeric_limits<double>::infinity()) });
    cases.push_back ({ "take start -inf", withTakeStart (-std::numeric_limits<double>::infinity()) });
    cases.push_back ({ "take start as text too large for a double", withTakeStart ("1e999") });

    TarnProcessor p;

    for (const auto& [name, chunk] : cases)
    {
        SCOPED_TRACE (name);
        expectRestoringChangesNothing (p, chunk);
    }

    // The whole chunk, alone or padded, and one with a finite take start, still restore.
    for (const auto& extra : { std::string(), std::string (1, '\0'), std::string ("\x01"), std::string ("TARN"),
                               std::string ("\xff\xff\xff\xff\x7f") })
    {
        auto padded = example;
        padded.append (extra.data(), extra.size());
        SCOPED_TRACE ("followed by " + juce::String ((int) extra.size()) + " more");
        p.getSession().restore ("kept", "t", 3.0, false);
        p.setStateInformation (padded.getData(), (int) padded.getSize());
        EXPECT_EQ (p.getSession().getSongId(), "abc");
        EXPECT_EQ (p.getSession().getTakeId(), "t1");
        EXPECT_EQ (p.getSession().getTakeStart(), 12.5);
        EXPECT_TRUE (p.getSession().isWav());
    }

    const auto finite = withTakeStart (-2.25);
    p.setStateInformation (finite.getData(), (int) finite.getSize());
    EXPECT_EQ (p.getSession().getTakeStart(), -2.25);
}
