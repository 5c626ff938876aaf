#include "plugin/PluginProcessor.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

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
        p.song = "kept";
        p.track = "t";
        p.takeStart = 3.0;
        p.wav = false;

        p.setStateInformation (chunk.getData(), (int) chunk.getSize());

        EXPECT_EQ (p.song, "kept");
        EXPECT_EQ (p.track, "t");
        EXPECT_EQ (p.takeStart, 3.0);
        EXPECT_FALSE (p.wav);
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

    EXPECT_EQ (p.song, "abc");
    EXPECT_FALSE (p.wav);
}
