/*
 * Turns a sound request into a body that can be read piece by piece, either synthesised from the
 * key or taken from an uploaded WAV. audioBody picks one of four builders by source and format.
 * WAV bodies produce their bytes on demand, from a two-second loop or from disk, while MP3 bodies
 * are encoded to the end first and then served from memory. The read functions hold their own copy
 * or share of what they read from, so a body stays usable after its builder returns.
 */
#include "Audio.h"

#include <lame/lame.h>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int channels = 2;
constexpr int bytesPerFrame = channels * 2;
constexpr int loopFrames = 2 * (int) sampleRate; // every tone is a whole number of Hz, so 2 s loop seamlessly

// A two-second stereo loop whose tones and pulse depend on the key: every file sounds different.
juce::AudioBuffer<float> loopFor (const juce::String& key)
{
    // One hash sets the tones, phase and pulse, so within a build a key gives the same loop on
    // each call. A hash of 1000 gives 1000 % 220 = 120, so a base of 230 Hz and partials of 230,
    // 345 and 460 Hz.
    auto hash = (juce::uint32) key.hashCode64();
    auto base = 110 + (int) (hash % 220);
    int partials[] = { base, (base * 3) / 2, base * 2 };
    auto phase = (hash >> 8) % 1000 / 1000.0 * juce::MathConstants<double>::twoPi;
    auto pulseOffset = (int) ((hash >> 16) % 4) * loopFrames / 16;

    juce::AudioBuffer<float> loop (channels, loopFrames);

    for (int i = 0; i < loopFrames; ++i)
    {
        auto t = i / sampleRate;
        // The loop holds exactly four beats of 22050 frames, so the pulse carries on unbroken
        // where the loop repeats. In each beat the envelope falls from 1 to about 0.31.
        auto inBeat = ((i + pulseOffset) % (loopFrames / 4)) / sampleRate;
        auto envelope = 0.3 + 0.7 * std::exp (-8.0 * inBeat);
        double left = 0, right = 0;

        for (int p = 0; p < 3; ++p)
        {
            auto s = std::sin (juce::MathConstants<double>::twoPi * partials[p] * t + phase * (p + 1));
            left += s * (p == 1 ? 0.6 : 1.0);
            right += s * (p == 2 ? 0.6 : 1.0);
        }

        // The partials add up to 2.6 at most, so the factor 0.2 keeps samples within 0.52, well
        // below clipping.
        loop.setSample (0, i, (float) (0.2 * envelope * left));
        loop.setSample (1, i, (float) (0.2 * envelope * right));
    }

    return loop;
}

void putLittleEndian32 (juce::MemoryBlock& block, size_t at, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        block[at + (size_t) i] = (char) ((value >> (8 * i)) & 0xff);
}

// Writes the loop with JUCE's WAV writer and splits the result into the header (its sizes set
// for the whole length) and the sample data that repeats.
bool wavParts (const juce::AudioBuffer<float>& loop, juce::uint64 dataBytes, juce::MemoryBlock& header,
               juce::MemoryBlock& data)
{
    juce::MemoryBlock written;
    {
        // The writer takes over the stream. Its scope ends before the bytes are read, because
        // destroying the writer completes the WAV and brings the block to its final size.
        auto* stream = new juce::MemoryOutputStream (written, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream, sampleRate, channels, 16, {}, 0));

        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (loop, 0, loop.getNumSamples()))
            return false;
    }

    auto* bytes = static_cast<const juce::uint8*> (written.getData());

    // Walks the chunks that follow the 12-byte RIFF opening. An odd-sized chunk is followed by a
    // pad byte: a size of 5 moves on by 8 + 5 + 1 = 14.
    for (size_t at = 12; at + 8 <= written.getSize();)
    {
        auto size = (size_t) juce::ByteOrder::littleEndianInt (bytes + at + 4);

        if (memcmp (bytes + at, "data", 4) == 0)
        {
            header.replaceAll (bytes, at + 8);
            data.replaceAll (bytes + at + 8, std::min (size, written.getSize() - at - 8));
            // The RIFF size leaves out the first 8 bytes of the file. Both sizes describe the
            // whole rendered length, although data holds just one loop.
            putLittleEndian32 (header, 4, (juce::uint32) (header.getSize() - 8 + dataBytes));
            putLittleEndian32 (header, at + 4, (juce::uint32) dataBytes);
            return true;
        }

        at += 8 + size + (size & 1);
    }

    return false;
}

juce::uint64 framesFor (double seconds)
{
    // The upper limit gives 21600 * 44100 = 952560000 frames, or 3810240000 bytes of samples,
    // which fits a 32-bit size. Negative lengths become 0.
    return (juce::uint64) std::llround (juce::jlimit (0.0, maxRenderedSeconds, seconds) * sampleRate);
}

std::optional<AudioBody> renderedWav (const SoundRequest& source)
{
    auto dataBytes = framesFor (source.seconds) * bytesPerFrame;
    auto header = std::make_shared<juce::MemoryBlock>();
    auto data = std::make_shared<juce::MemoryBlock>();

    if (! wavParts (loopFor (source.key), dataBytes, *header, *data))
        return std::nullopt;

    auto read = [header, data] (juce::uint64 offset, char* destination, size_t bytes) -> size_t
    {
        // A read stops at the end of the header, and further down at the end of the loop, so it
        // can return fewer bytes than asked. The body's length isn't checked here: the caller must
        // stop at it, as the loop would go on for ever.
        if (offset < header->getSize())
        {
            auto n = std::min (bytes, (size_t) (header->getSize() - offset));
            memcpy (destination, header->begin() + offset, n);
            return n;
        }

        // Sample bytes wrap round the loop's 352800 bytes: byte 352900 after the header is byte
        // 100 of data.
        auto inLoop = (size_t) ((offset - header->getSize()) % data->getSize());
        auto n = std::min (bytes, data->getSize() - inLoop);
        memcpy (destination, data->begin() + inLoop, n);
        return n;
    };

    return AudioBody { header->getSize() + dataBytes, "audio/wav", read };
}

AudioBody memoryBody (std::shared_ptr<juce::MemoryBlock> block, const juce::String& mimeType)
{
    auto read = [block] (juce::uint64 offset, char* destination, size_t bytes) -> size_t
    {
        // The offset must not be past the block's end, since the subtraction is unsigned. Exactly
        // at the end, 0 bytes are returned.
        auto n = (size_t) std::min ((juce::uint64) bytes, block->getSize() - offset);
        memcpy (destination, block->begin() + offset, n);
        return n;
    };

    return { block->getSize(), mimeType, read };
}

std::optional<AudioBody> storedWav (const juce::File& file)
{
    if (! file.existsAsFile())
        return std::nullopt;

    auto read = [file] (juce::uint64 offset, char* destination, size_t bytes) -> size_t
    {
        // The file is opened anew for each read, so no handle stays open in between. If it has
        // gone by then, the read returns 0.
        juce::FileInputStream in (file);

        if (! in.openedOk() || ! in.setPosition ((juce::int64) offset))
            return 0;

        return (size_t) juce::jmax (0, in.read (destination, (int) bytes));
    };

    return AudioBody { (juce::uint64) file.getSize(), "audio/wav", read };
}

// Encodes the samples produced by next() (which fills a buffer and answers how many frames)
// as a 128 kbit/s stereo MP3.
std::optional<juce::MemoryBlock> encodeMp3 (double rate, std::function<int (juce::AudioBuffer<float>&)> next)
{
    std::unique_ptr<lame_global_flags, decltype (&lame_close)> lame (lame_init(), &lame_close);

    if (lame == nullptr)
        return std::nullopt;

    lame_set_num_channels (lame.get(), channels);
    lame_set_in_samplerate (lame.get(), (int) rate);
    lame_set_brate (lame.get(), 128);
    lame_set_quality (lame.get(), 7);

    if (lame_init_params (lame.get()) < 0)
        return std::nullopt;

    juce::MemoryBlock mp3;
    juce::AudioBuffer<float> block (channels, 8192);
    std::vector<unsigned char> out (8192 * 5 / 4 + 7200);

    for (;;)
    {
        auto frames = next (block);
        // When next() has no more frames, the flush fetches what LAME still holds; without it the
        // end of the sound would be missing.
        auto encoded =
            frames > 0 ? lame_encode_buffer_ieee_float (lame.get(), block.getReadPointer (0), block.getReadPointer (1),
                                                        frames, out.data(), (int) out.size())
                       : lame_encode_flush (lame.get(), out.data(), (int) out.size());
        if (encoded < 0)
            return std::nullopt;

        mp3.append (out.data(), (size_t) encoded);

        if (frames <= 0)
            return mp3;
    }
}

std::optional<AudioBody> renderedMp3 (const SoundRequest& source)
{
    auto loop = loopFor (source.key);
    auto remaining = framesFor (source.seconds);
    juce::uint64 position = 0;

    // The lambda may capture locals by reference because encodeMp3 calls it only before returning.
    // Four seconds are 176400 frames: 21 blocks of 8192, one of 4368, then 0, which ends the
    // encoding.
    auto mp3 = encodeMp3 (sampleRate,
                          [&] (juce::AudioBuffer<float>& block)
                          {
                              auto frames = (int) std::min ((juce::uint64) block.getNumSamples(), remaining);

                              for (int i = 0; i < frames; ++i, ++position)
                                  for (int c = 0; c < channels; ++c)
                                      block.setSample (c, i, loop.getSample (c, (int) (position % loopFrames)));

                              remaining -= (juce::uint64) frames;
                              return frames;
                          });

    if (! mp3)
        return std::nullopt;

    return memoryBody (std::make_shared<juce::MemoryBlock> (std::move (*mp3)), "audio/mpeg");
}

std::optional<AudioBody> storedAsMp3 (const juce::File& file)
{
    // The reader owns the stream, and the true argument has the stream deleted when no reader can
    // be made.
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (file), true));

    if (reader == nullptr)
        return std::nullopt;

    juce::int64 position = 0;

    auto mp3 = encodeMp3 (reader->sampleRate,
                          [&] (juce::AudioBuffer<float>& block)
                          {
                              auto frames = (int) std::min ((juce::int64) block.getNumSamples(),
                                                            reader->lengthInSamples - position);

                              if (frames > 0)
                              {
                                  reader->read (&block, 0, frames, position, true, true);

                                  // The encoder is always given two channels, so a mono file is
                                  // copied to the right one.
                                  if (reader->numChannels == 1)
                                      block.copyFrom (1, 0, block, 0, 0, frames);
                              }

                              position += frames;
                              return frames;
                          });

    if (! mp3)
        return std::nullopt;

    return memoryBody (std::make_shared<juce::MemoryBlock> (std::move (*mp3)), "audio/mpeg");
}
} // namespace

std::optional<AudioBody> audioBody (const SoundRequest& source, bool wav, juce::String& error)
{
    auto stored = source.upload != juce::File();
    auto body = stored ? (wav ? storedWav (source.upload) : storedAsMp3 (source.upload))
                       : (wav ? renderedWav (source) : renderedMp3 (source));

    // The sentence is set on failure alone; after a success the caller's string is as it was.
    if (! body)
        error = stored ? "This vocal can't be read any more. Record it again." : "The audio couldn't be rendered.";

    return body;
}

bool looksLikeWav (const char* data, size_t size)
{
    // The size test comes first so that memcmp stays within the data. Bytes 4 to 7 hold a size
    // that varies by file, so they aren't compared.
    return size >= 12 && memcmp (data, "RIFF", 4) == 0 && memcmp (data + 8, "WAVE", 4) == 0;
}
