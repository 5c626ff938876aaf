#include "plugin/Waveform.h"

#include "api/PlainFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The cache: magic, format version, number of columns, the audio file's size and modification
// time, each column's lowest and highest sample as 16-bit integers, and a checksum of all that.
const char magic[8] = { 'T', 'A', 'R', 'N', 'W', 'A', 'V', 'E' };
constexpr int formatVersion = 1;
constexpr size_t headerBytes = sizeof (magic) + 4 + 4 + 8 + 8;
constexpr size_t cacheBytes = headerBytes + (size_t) Waveform::columns * 4 + 4;
constexpr float fullScale = 32767.0f;

// A cache's name leaves room for the "_temp" and 8 hex digits of the file it is written under first.
constexpr int maxCacheNameBytes = 255 - 13;

// Samples read at once, over all channels: large blocks, allocated once per file.
constexpr int blockSamples = 1 << 18;
constexpr int maxChannels = 64;
// Compressed audio holds more frames than bytes: an MP3 at its lowest rate about 44 per byte.
constexpr juce::int64 maxFramesPerCompressedByte = 64;

/** What says that a file is still the one a cache was made from. */
struct Stamp
{
    juce::int64 size = 0;
    juce::int64 modifiedNs = 0;

    bool operator== (const Stamp& other) const { return size == other.size && modifiedNs == other.modifiedNs; }
};

std::optional<Stamp> stampOf (const struct stat& info)
{
    if (! S_ISREG (info.st_mode))
        return std::nullopt;

#if JUCE_MAC
    const auto& modified = info.st_mtimespec;
#else
    const auto& modified = info.st_mtim;
#endif
    // Nanoseconds: a file replaced within the same second must not pass for the old one.
    return Stamp { (juce::int64) info.st_size, (juce::int64) modified.tv_sec * 1000000000 + modified.tv_nsec };
}

/** The stamp of a regular file; nothing for a missing file, a folder, a FIFO or a device. */
std::optional<Stamp> stampOf (const juce::File& file)
{
    struct stat info = {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? stampOf (info) : std::nullopt;
}

/** The file's bytes when it is a regular file of exactly that size. Never blocks on a FIFO and
    never follows a link. */
std::optional<juce::MemoryBlock> readExactly (const juce::File& file, size_t size)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return std::nullopt;

    std::optional<juce::MemoryBlock> bytes;
    struct stat info = {};

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (size_t) info.st_size == size)
    {
        juce::MemoryBlock block (size);
        size_t got = 0;

        while (got < size)
        {
            const auto n = ::read (fd, static_cast<char*> (block.getData()) + got, size - got);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
                break;

            got += (size_t) n;
        }

        if (got == size)
            bytes = std::move (block);
    }

    ::close (fd);
    return bytes;
}

juce::uint32 checksumOf (const void* data, size_t size)
{
    // FNV-1a: enough to tell a damaged cache, which is all it has to do.
    auto hash = (juce::uint32) 2166136261u;

    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ static_cast<const juce::uint8*> (data)[i]) * 16777619u;

    return hash;
}

short quantised (float sample)
{
    return (short) juce::roundToInt (sample * fullScale);
}

/** A sample as the waveform keeps it: within -1 to 1, and 0 for a NaN of a broken float file. */
float cleaned (float sample)
{
    return std::isnan (sample) ? 0.0f : juce::jlimit (-1.0f, 1.0f, sample);
}

juce::MemoryBlock cacheOf (const Waveform& waveform, const Stamp& stamp)
{
    juce::MemoryOutputStream out (cacheBytes);
    out.write (magic, sizeof (magic));
    out.writeInt (formatVersion);
    out.writeInt (Waveform::columns);
    out.writeInt64 (stamp.size);
    out.writeInt64 (stamp.modifiedNs);

    for (const auto& column : waveform.peaks)
    {
        out.writeShort (quantised (column.getStart()));
        out.writeShort (quantised (column.getEnd()));
    }

    out.writeInt ((int) checksumOf (out.getData(), out.getDataSize()));
    return out.getMemoryBlock();
}

std::optional<Waveform> waveformIn (const juce::MemoryBlock& cache, const Stamp& stamp)
{
    juce::MemoryInputStream in (cache, false);
    char start[sizeof (magic)] = {};
    in.read (start, sizeof (start));

    if (std::memcmp (start, magic, sizeof (magic)) != 0 || in.readInt() != formatVersion
        || in.readInt() != Waveform::columns || ! (Stamp { in.readInt64(), in.readInt64() } == stamp))
        return std::nullopt;

    const auto sum = checksumOf (cache.getData(), cache.getSize() - 4);

    Waveform waveform;
    waveform.peaks.reserve (Waveform::columns);

    for (int i = 0; i < Waveform::columns; ++i)
    {
        const auto low = in.readShort();
        const auto high = in.readShort();

        if (low > high || low < -(short) fullScale)
            return std::nullopt;

        waveform.peaks.emplace_back ((float) low / fullScale, (float) high / fullScale);
    }

    if ((juce::uint32) in.readInt() != sum)
        return std::nullopt;

    return waveform;
}

bool keep (const juce::File& audio, const Waveform& waveform, const Stamp& stamp)
{
    if (waveform.peaks.size() != (size_t) Waveform::columns)
        return false;

    const auto bytes = cacheOf (waveform, stamp);
    const juce::TemporaryFile temp (waveform::cacheFileFor (audio));
    PlainFile out (temp.getFile());

    // Not synced to disk: a cache cut short by a crash fails its checks and is built again.
    return out.write (static_cast<const char*> (bytes.getData()), bytes.getSize()) && out.close()
           && temp.overwriteTargetFileWithTemporary();
}

/** The frames a file of this size can hold: a header may claim more than the file has, and
    reading past its end costs as much as reading audio. */
juce::int64 framesWithin (const juce::AudioFormatReader& reader, juce::int64 fileBytes)
{
    const auto formatName = reader.getFormatName();
    const auto isPcm = formatName == "WAV file" || formatName == "AIFF file";
    const auto bytesPerFrame =
        juce::jmax ((juce::int64) 1, (juce::int64) reader.numChannels * (reader.bitsPerSample / 8));
    const auto most = isPcm ? fileBytes / bytesPerFrame : fileBytes * maxFramesPerCompressedByte;
    return juce::jmin (reader.lengthInSamples, most);
}

/** The lowest and highest sample of one column, over every channel, gathered block by block.
    A column always reaches the middle line, as it is drawn: a column of a single frame is a
    bar, not a dot. */
class ColumnPeaks
{
public:
    void add (const juce::AudioBuffer<float>& block, int start, int count)
    {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
        {
            const auto range =
                juce::FloatVectorOperations::findMinAndMax (block.getReadPointer (channel, start), count);
            low = juce::jmin (low, range.getStart());
            high = juce::jmax (high, range.getEnd());
        }
    }

    /** The column so far, which starts the next one. */
    juce::Range<float> take()
    {
        const juce::Range<float> column (cleaned (low), cleaned (high));
        low = high = 0.0f;
        return column;
    }

private:
    float low = 0.0f, high = 0.0f;
};

std::optional<Waveform> reduce (juce::AudioFormatReader& reader, juce::int64 frames,
                                const waveform::ShouldStop& shouldStop)
{
    const auto blockFrames = (juce::int64) juce::jmax (1, blockSamples / (int) reader.numChannels);
    juce::AudioBuffer<float> block ((int) reader.numChannels, (int) blockFrames);
    juce::int64 blockStart = 0, blockEnd = 0, cursor = 0;

    Waveform waveform;
    waveform.peaks.reserve (Waveform::columns);
    ColumnPeaks column;

    // A file shorter than the columns leaves some of them without frames: silence.
    for (int c = 0; c < Waveform::columns; ++c)
    {
        for (const auto end = (juce::int64) (c + 1) * frames / Waveform::columns; cursor < end;)
        {
            if (cursor == blockEnd)
            {
                if (shouldStop())
                    return std::nullopt;

                blockStart = cursor;
                blockEnd = juce::jmin (cursor + blockFrames, frames);

                if (! reader.read (&block, 0, (int) (blockEnd - blockStart), blockStart, true, true))
                    return std::nullopt;
            }

            const auto count = juce::jmin (end, blockEnd) - cursor;
            column.add (block, (int) (cursor - blockStart), (int) count);
            cursor += count;
        }

        waveform.peaks.push_back (column.take());
    }

    return waveform;
}
} // namespace

std::optional<Waveform> waveform::build (const juce::File& audio, const ShouldStop& shouldStop)
{
    const auto stamp = stampOf (audio);

    if (! stamp.has_value() || stamp->size <= 0 || stamp->size > maxAudioBytes)
        return std::nullopt;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (audio));

    if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > (unsigned int) maxChannels)
        return std::nullopt;

    const auto frames = framesWithin (*reader, stamp->size);
    return frames > 0 ? reduce (*reader, frames, shouldStop) : std::nullopt;
}

juce::File waveform::cacheFileFor (const juce::File& audio)
{
    const auto name = audio.getFileName();
    juce::String cacheName = "." + name + ".peaks";

    // The longest download names leave too little room: they keep as much of the name as fits,
    // and a hash of the whole that tells such names apart.
    for (auto kept = name; cacheName.getNumBytesAsUTF8() > (size_t) maxCacheNameBytes;)
    {
        kept = kept.dropLastCharacters (1);
        cacheName = "." + kept + "~" + juce::String::toHexString (name.hashCode64()) + ".peaks";
    }

    return audio.getSiblingFile (cacheName);
}

std::optional<Waveform> waveform::readCache (const juce::File& audio)
{
    const auto stamp = stampOf (audio);

    if (! stamp.has_value())
        return std::nullopt;

    const auto cache = readExactly (cacheFileFor (audio), cacheBytes);
    return cache.has_value() ? waveformIn (*cache, *stamp) : std::nullopt;
}

bool waveform::writeCache (const juce::File& audio, const Waveform& waveform)
{
    const auto stamp = stampOf (audio);
    return stamp.has_value() && keep (audio, waveform, *stamp);
}

std::optional<Waveform> waveform::load (const juce::File& audio, const ShouldStop& shouldStop)
{
    if (auto kept = readCache (audio))
        return kept;

    const auto before = stampOf (audio);
    auto built = build (audio, shouldStop);

    // Kept under the stamp of the file as it was read: a file replaced meanwhile is built again.
    // A cache that can't be written (a read-only folder) only costs the next open a build.
    if (built.has_value() && before.has_value() && stampOf (audio) == before)
        keep (audio, *built, *before);

    return built;
}

WaveformLoader::~WaveformLoader()
{
    // A job under way stops at its next block, so the pool's threads end at once.
    closed->store (true);
}

std::unique_ptr<WaveformLoader::Request> WaveformLoader::load (const juce::File& audio, Done done)
{
    auto request = std::make_unique<Request>();

    pool.addJob (
        [audio, done = std::move (done), cancelled = request->cancelled, closed = closed]
        {
            const auto unwanted = [cancelled, closed] { return cancelled->load() || closed->load(); };

            if (unwanted())
                return;

            auto found = waveform::load (audio, unwanted);
            const auto answer = found.has_value() ? std::make_shared<const Waveform> (std::move (*found))
                                                  : std::shared_ptr<const Waveform>();

            juce::MessageManager::callAsync (
                [done, answer, unwanted]
                {
                    if (! unwanted())
                        done (answer);
                });
        });

    return request;
}
