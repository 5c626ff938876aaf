/*
 * Takes one file from missing, through its download, to ready on disk with a waveform. get starts
 * the download, whose callbacks lead to showProgress and fetchFinished; the latter stores the
 * outcome and asks for the waveform. Each step updates the fields before changed tells the owner,
 * so a redraw reads the new state. Download and waveform callbacks hold weak references, so an
 * answer that comes after the object is gone does nothing.
 */
#include "editor/TakeFile.h"

TakeFile::TakeFile (TarnApi& apiToUse, SessionModel& sessionToUse, std::shared_ptr<const catalogue::Song> songToUse,
                    const catalogue::Take& takeToUse, const catalogue::TrackFile& fileToUse,
                    std::shared_ptr<const TarnApi::TakeOnDisk> onDiskToUse)
    : api (apiToUse)
    , session (sessionToUse)
    , song (std::move (songToUse))
    , fileTake (takeToUse)
    , fileInfo (fileToUse)
    , onDisk (std::move (onDiskToUse))
{
}

juce::File TakeFile::localFile() const
{
    // Looking a file up on disk costs a few system calls: a take of many files looks up only
    // those that are shown or counted, and each again only once the Music folder moved.
    if (onDisk == nullptr)
        return found;

    // foundIn starts empty, which differs from every version, so the first call does the lookup.
    if (auto version = onDisk->musicFolderVersion(); version != foundIn)
    {
        found = onDisk->find (fileInfo);
        foundIn = std::move (version);
    }

    return found;
}

bool TakeFile::isReady() const
{
    return localFile().existsAsFile();
}

juce::String TakeFile::statusLine() const
{
    return statusLineFor (fetchError, isReady(), busy, session.isWav());
}

// The order of the checks decides: an error hides the rest, and a file on disk reads as ready even
// during a fetch.
juce::String TakeFile::statusLineFor (const juce::String& error, bool ready, bool fetching, bool wav)
{
    // A failed fetch is tried again by the same click that started it.
    if (error.isNotEmpty())
        return error + " Click to try again.";

    if (ready)
        return "Drag into your DAW";

    if (fetching)
        return juce::String::fromUTF8 ("Getting it\xe2\x80\xa6");

    return juce::String ("Click to get ") + (wav ? "WAV" : "MP3");
}

void TakeFile::get()
{
    if (busy || isReady())
        return;

    // Set before the download starts, so another click during the fetch returns at the check
    // above.
    busy = true;
    fetchError.clear();
    received = -1.0;
    changed();

    juce::WeakReference<TakeFile> self (this);

    download = api.prepare (
        *song, fileTake, fileInfo, session.isWav(),
        [self] (juce::File file, juce::String message)
        {
            if (auto* fetched = self.get())
                fetched->fetchFinished (file, message);
        },
        [self] (juce::int64 written, juce::int64 total)
        {
            if (auto* fetching = self.get())
                fetching->showProgress (written, total);
        });
}

void TakeFile::cancel()
{
    if (! busy)
        return;

    // A cancelled download reports nothing more, so the fetch ends here.
    download.cancel();
    busy = false;
    received = -1.0;
    changed();

    if (onFetchEnded)
        onFetchEnded();
}

void TakeFile::showProgress (juce::int64 written, juce::int64 total)
{
    // Progress that comes once the fetch is over must not overwrite the reset value.
    if (! busy)
        return;

    // 250 of 1000 bytes gives 0.25; a total of zero or less means the length is unknown and gives
    // -1.
    received = total > 0 ? (double) written / (double) total : -1.0;
    changed();
}

void TakeFile::fetchFinished (const juce::File& file, const juce::String& message)
{
    busy = false;
    received = -1.0;
    // Without onDisk, localFile returns found as it stands, so no later lookup replaces the file
    // set here.
    onDisk.reset();
    found = file;
    fetchError = message;
    readWaveform();
    changed();

    if (onFetchEnded)
        onFetchEnded();
}

void TakeFile::showOnDisk (const juce::File& file)
{
    // Passing through fetchFinished with no message also clears an earlier error, reads the
    // waveform and calls onFetchEnded.
    if (! busy && ! isReady() && file.existsAsFile())
        fetchFinished (file, {});
}

void TakeFile::wantWaveform (WaveformLoader& loader)
{
    // Asking again with the same loader starts no second read, so callers may repeat the call.
    if (waveforms == &loader)
        return;

    waveforms = &loader;
    readWaveform();
}

void TakeFile::readWaveform()
{
    shape.reset();
    waveformRequest.reset();

    // A fetch that ends before wantWaveform was called reads nothing; wantWaveform then reads it
    // itself.
    if (waveforms == nullptr || ! isReady())
        return;

    waveformRequest = waveforms->load (localFile(),
                                       [self = juce::WeakReference<TakeFile> (this)] (auto waveform)
                                       {
                                           auto* file = self.get();

                                           if (file == nullptr)
                                               return;

                                           file->shape = std::move (waveform);
                                           file->waveformRequest.reset();
                                           file->changed();
                                       });
}

void TakeFile::changed()
{
    if (onChanged)
        onChanged();
}
