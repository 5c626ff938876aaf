#include "api/TarnApi.h"

#include "api/ServiceAnswers.h"
#include "api/ServiceJson.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
const char* const downloadFailed = "Download failed.";
const char* const cantSave = "Couldn't save the file in Music/TARN.";
const char* const forbiddenInNames = "\\/:*?\"<>|";

using serviceanswers::cantReachShort;
using serviceanswers::errorFrom;
using serviceanswers::jsonOf;
using servicejson::errorPageCap;
} // namespace

juce::String cleanName (const juce::String& text)
{
    auto name = text.removeCharacters (forbiddenInNames).replaceCharacters ("\r\n\t", "   ").trim();

    while (name.contains ("  "))
        name = name.replace ("  ", " ");

    name = name.substring (0, 80);

    // "." and ".." would name the folder itself or its parent.
    return name.isEmpty() || name.containsOnly (".") ? juce::String ("Untitled") : name;
}

juce::File TarnApi::targetFor (const juce::var& song, const juce::var& take, const juce::var& file, bool wav)
{
    const auto title = cleanName (song["title"].toString());

    // The take number is shown as the service sent it, but never as a path.
    juce::StringArray parts { title, "Take " + take["number"].toString().removeCharacters (forbiddenInNames),
                              cleanName (file["name"].toString()) };

    if ((double) take["bpm"] > 0)
        parts.add (juce::String (juce::roundToInt ((double) take["bpm"])) + " BPM");

    if (take["key"].toString().isNotEmpty())
        parts.add (cleanName (take["key"].toString()));

    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("TARN")
        .getChildFile (title)
        .getChildFile (parts.joinIntoString (" - ") + (wav ? ".wav" : ".mp3"));
}

void TarnApi::prepare (const juce::var& song, const juce::var& take, const juce::var& file, bool wav,
                       std::function<void (juce::File, juce::String)> done)
{
    prepare (song, take, file, wav, std::move (done), nullptr);
}

void TarnApi::prepare (const juce::var& song, const juce::var& take, const juce::var& file, bool wav,
                       std::function<void (juce::File, juce::String)> done,
                       std::function<void (juce::int64, juce::int64)> progress)
{
    const auto target = targetFor (song, take, file, wav);

    if (target.existsAsFile())
    {
        done (target, {});
        return;
    }

    transfers.addJob (
        [this, target, wav, songId = song["id"].toString(), fileKey = file["file"].toString(), done = std::move (done),
         progress = std::move (progress)]
        {
            const auto error = download (target, songId, fileKey, wav, progress);
            post ([done, error, file = error.isEmpty() ? target : juce::File()] { done (file, error); });
        });
}

namespace
{
// A file written with plain system calls: juce::FileOutputStream syncs the whole file to disk
// when it closes, which costs more than the transfer itself on a fast connection.
struct PlainFile
{
    explicit PlainFile (const juce::File& f)
        : fd (::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644))
    {
    }

    ~PlainFile() { close(); }

    bool write (const char* data, size_t size)
    {
        while (fd >= 0 && size > 0)
        {
            const auto done = ::write (fd, data, size);

            if (done < 0 && errno == EINTR)
                continue;

            if (done <= 0)
                return false;

            data += done;
            size -= (size_t) done;
        }

        return fd >= 0;
    }

    bool close()
    {
        const auto ok = fd >= 0 && ::close (fd) == 0;
        fd = -1;
        return ok;
    }

    int fd;
};

} // namespace

// One file arriving into its part file.
struct TarnApi::Transfer : public HttpExchange::Receiver
{
    juce::File part;
    std::function<void (juce::int64, juce::int64)> report; // throttled; on the pool thread
    long status = 0;
    bool isDocument = false; // a 200 that carries a page or a message, not audio
    juce::int64 written = 0, total = -1;
    std::unique_ptr<PlainFile> out;
    AnswerBuffer answer { errorPageCap }; // the body of an answer that is not the file
    bool writeFailed = false;
    juce::uint32 lastReport = juce::Time::getMillisecondCounter() - 100; // the first piece is reported at once

    bool head (int answerStatus, const juce::String& contentType, juce::int64 announcedLength) override
    {
        status = answerStatus;
        total = announcedLength;
        setContentType (contentType);
        return true;
    }

    bool body (const char* data, size_t size) override
    {
        if (! carriesTheFile())
            return answer.body (data, size);

        if (out == nullptr)
        {
            part.deleteFile();
            out = std::make_unique<PlainFile> (part);
        }

        if (! out->write (data, size))
        {
            writeFailed = true;
            return false;
        }

        written += (juce::int64) size;

        if (report != nullptr && juce::Time::getMillisecondCounter() - lastReport >= 100)
        {
            lastReport = juce::Time::getMillisecondCounter();
            report (written, total);
        }

        return true;
    }

    bool carriesTheFile() const { return status == 200 && ! isDocument; }

    /** A proxy or captive portal can answer 200 with a page: saved as the file, it would count
        as downloaded for good. Audio never comes as text or JSON. */
    void setContentType (const juce::String& type)
    {
        isDocument = type.startsWithIgnoreCase ("text/") || type.containsIgnoreCase ("json");
    }
};

juce::String TarnApi::download (const juce::File& target, const juce::String& songId, const juce::String& fileKey,
                                bool wav, std::function<void (juce::int64, juce::int64)> progress)
{
    target.getParentDirectory().createDirectory();

    const auto address = juce::URL (baseUrl + "/api/desktop/file")
                             .withParameter ("song", songId)
                             .withParameter ("file", fileKey)
                             .withParameter ("format", wav ? "wav" : "mp3")
                             .toString (true);

    HttpExchange::Request fetch;
    fetch.url = address;
    fetch.headers.add (bearerHeader());
    fetch.followRedirects = true;
    fetch.connectTimeoutMs = 60000;
    fetch.stallMs = stalls.downloadMs;

    Transfer transfer;
    transfer.part = target.withFileExtension (target.getFileExtension().substring (1) + ".part");

    if (progress != nullptr)
        transfer.report = [this, progress] (juce::int64 done, juce::int64 total)
        { post ([progress, done, total] { progress (done, total); }); };

    const auto completed = perform (std::move (fetch), transfer, nullptr).ending == HttpExchange::Ending::complete;

    const auto error = [&]
    {
        if (transfer.status == 0)
            return juce::String (cantReachShort);

        if (! transfer.carriesTheFile())
            return errorFrom (jsonOf (transfer.answer, errorPageCap).value_or (juce::var()), downloadFailed);

        if (transfer.writeFailed)
            return juce::String (cantSave);

        // A transfer that stops early is a broken file, not a short one.
        if (! completed || (transfer.total >= 0 && transfer.written != transfer.total))
            return juce::String (downloadFailed);

        if (transfer.out == nullptr)
            transfer.out = std::make_unique<PlainFile> (transfer.part); // an empty file

        return transfer.out->close() ? juce::String() : juce::String (cantSave);
    }();

    transfer.out.reset();

    if (error.isNotEmpty())
    {
        transfer.part.deleteFile();
        return error;
    }

    return transfer.part.moveFileTo (target) ? juce::String() : juce::String (cantSave);
}
