/*
 * Keeps unsent vocals on disk as pairs of files, a recording and a small JSON note, and uses the
 * note's file name as the state: renaming it claims the vocal for a process or gives it back.
 * list() scans the folder for waiting notes and turns each usable one back into a Vocal. sendAll()
 * claims what list() found, wraps each claimed vocal in a shared Claim and hands that to the
 * upload's callback, which settles it by deleting the files or renaming the note back. The folder
 * itself is the shared state between processes, so nothing about what waits is cached in memory.
 */
#include "plugin/WaitingVocals.h"

#include "api/LocalFiles.h"

#include <cerrno>
#include <cstdio>

#if ! JUCE_WINDOWS
#include <signal.h>
#include <unistd.h>
#endif

namespace
{
// "<vocal>.wav.send" waits to be sent; "<vocal>.wav.sending-<process id>" is being sent by that
// process.
const char* const waitingSuffix = ".send";
// Begins like the waiting suffix, but the search for "*.send" needs the name to end there, so a
// claimed note is not listed.
const char* const sendingInfix = ".sending-";

int thisProcess()
{
#if JUCE_WINDOWS
    return 0;
#else
    return (int) getpid();
#endif
}

/** Whether a process of that id runs; one that can't be told counts as running. */
bool isRunning (int process)
{
#if JUCE_WINDOWS
    juce::ignoreUnused (process);
    return true;
#else
    // Signal 0 delivers nothing and just checks the process. An error other than ESRCH, such as
    // EPERM for another user's process, still means that it exists.
    return kill ((pid_t) process, 0) == 0 || errno != ESRCH;
#endif
}

juce::File noteOf (const juce::File& vocal, const juce::String& suffix)
{
    return vocal.getSiblingFile (vocal.getFileName() + suffix);
}

juce::File waitingNoteOf (const juce::File& vocal)
{
    return noteOf (vocal, waitingSuffix);
}

juce::File sendingNoteOf (const juce::File& vocal)
{
    return noteOf (vocal, sendingInfix + juce::String (thisProcess()));
}

/** A rename that fails when the note is gone, so of two senders only one gets it. */
bool moveNote (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

/** A vocal claimed by a process that has ended, as when the host quit or crashed while it was
    sent, waits again. */
void reclaimFromEndedProcesses (const juce::File& folder)
{
    for (const auto& note :
         folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + sendingInfix + "*"))
    {
        const auto name = note.getFileName();
        const auto process = name.fromLastOccurrenceOf (sendingInfix, false, false);

        // The digits are checked first because getIntValue() makes 0 of other text. This process's
        // own claims are left alone, as their uploads may still be under way. With 4711 ended,
        // "a.wav.sending-4711" becomes "a.wav.send".
        if (process.containsOnly ("0123456789") && process.isNotEmpty() && process.getIntValue() != thisProcess()
            && ! isRunning (process.getIntValue()))
            moveNote (note,
                      note.getSiblingFile (name.upToLastOccurrenceOf (sendingInfix, false, false) + waitingSuffix));
    }
}

std::optional<WaitingVocals::Vocal> vocalOfNote (const juce::File& note)
{
    const auto text = readSmallTextFile (note);

    if (! text.has_value())
        return std::nullopt;

    const auto json = juce::JSON::parse (*text);
    // Takes off just the last extension: "a.wav.send" gives "a.wav" in the same folder.
    const auto vocal = note.getSiblingFile (note.getFileNameWithoutExtension());

    // Text that isn't valid JSON parses to a void value, which is no object. A note whose vocal is
    // gone is passed over, not deleted.
    if (! json.isObject() || ! vocal.existsAsFile() || json["song"].toString().isEmpty())
        return std::nullopt;

    return WaitingVocals::Vocal { vocal, json["song"].toString(), json["take"].toString(), (int) json["takeNumber"],
                                  (int) json["offsetMs"] };
}
} // namespace

juce::File WaitingVocals::folder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("TARN")
        .getChildFile ("Unsent vocals");
}

bool WaitingVocals::noteBeside (const Vocal& vocal)
{
    // The property names must match those vocalOfNote() reads. The var takes over the released
    // object and frees it.
    auto note = std::make_unique<juce::DynamicObject>();
    note->setProperty ("song", vocal.song);
    note->setProperty ("take", vocal.takeId);
    note->setProperty ("takeNumber", vocal.takeNumber);
    note->setProperty ("offsetMs", vocal.offsetMs);
    return waitingNoteOf (vocal.file).replaceWithText (juce::JSON::toString (juce::var (note.release())));
}

std::vector<WaitingVocals::Vocal> WaitingVocals::list()
{
    std::vector<Vocal> waiting;
    // Comes before the search, so that vocals given back here are already in this list.
    reclaimFromEndedProcesses (folder());
    auto notes = folder().findChildFiles (juce::File::findFiles, false, juce::String ("*") + waitingSuffix);

    // Sorted by the note's time, not the recording's. A rename leaves that time as it was, so a
    // vocal that failed to send keeps its place.
    std::sort (notes.begin(), notes.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getLastModificationTime() < b.getLastModificationTime(); });

    for (const auto& note : notes)
        if (auto vocal = vocalOfNote (note))
            waiting.push_back (std::move (*vocal));

    return waiting;
}

/** A vocal's note claimed for sending. Unless its answer settled it, the vocal waits again once
    the last holder lets go: the client that sent it went before it answered, as when a host
    removes the plug-in meanwhile. That may happen on a worker, so what waits is told of it on
    the message thread. */
class WaitingVocals::Claim
{
public:
    // Expects the note to be renamed already: the constructor claims nothing itself, but the
    // destructor gives the note back.
    Claim (Vocal claimed, juce::WeakReference<WaitingVocals> ownerToTell)
        : vocal (std::move (claimed))
        , owner (std::move (ownerToTell))
    {
    }

    ~Claim()
    {
        if (settled)
            return;

        moveNote (sendingNoteOf (vocal.file), waitingNoteOf (vocal.file));
        // Captures a copy of the weak reference, since this Claim is gone by the time the message
        // runs, and the owner may be too.
        juce::MessageManager::callAsync (
            [tell = owner]
            {
                if (auto* waiting = tell.get())
                    waiting->changed();
            });
    }

    const Vocal& getVocal() const { return vocal; }

    void sent()
    {
        // The vocal goes before its note: if the process ends in between, the note left over is
        // reclaimed and then ignored for want of its vocal. The other order could leave a sent
        // vocal behind without a note.
        vocal.file.deleteFile();
        sendingNoteOf (vocal.file).deleteFile();
        settled = true;
    }

    void notSent()
    {
        moveNote (sendingNoteOf (vocal.file), waitingNoteOf (vocal.file));
        settled = true;
    }

private:
    const Vocal vocal;
    const juce::WeakReference<WaitingVocals> owner;
    bool settled = false;

    JUCE_DECLARE_NON_COPYABLE (Claim)
};

void WaitingVocals::sendAll (TarnApi& api, std::function<void (int, juce::String)> done)
{
    // Shared by the callbacks of one sendAll(), whose answers may come after it has returned.
    struct Round
    {
        int unanswered = 0, sent = 0;
        juce::String error;
        std::function<void (int, juce::String)> done;
    };

    auto round = std::make_shared<Round>();
    round->done = std::move (done);
    std::vector<std::shared_ptr<Claim>> claims;

    // A failed rename means that another sender took the note since list() read it, so that vocal
    // is left out of this round.
    for (auto& vocal : list())
        if (moveNote (waitingNoteOf (vocal.file), sendingNoteOf (vocal.file)))
            claims.push_back (std::make_shared<Claim> (std::move (vocal), this));

    // Set in full before the first upload: counted up in the loop below, an answer given at once
    // would bring it to 0 and end the round early.
    round->unanswered = (int) claims.size();

    if (claims.empty())
    {
        round->done (0, {});
        return;
    }

    changed();

    for (auto& claim : claims)
    {
        const auto& vocal = claim->getVocal();
        api.uploadVocal (vocal.song, vocal.takeId, vocal.file, vocal.offsetMs,
                         [safe = juce::WeakReference<WaitingVocals> (this), round, claim] (TarnApi::Result result)
                         {
                             if (result.ok())
                             {
                                 claim->sent();
                                 ++round->sent;
                             }
                             else
                             {
                                 claim->notSent();

                                 if (round->error.isEmpty())
                                     round->error = result.error;
                             }

                             // The last answer ends the round. With three claimed, two sent and
                             // one refused, done gets 2 and the refusal's error. It is called even
                             // when this object has gone meanwhile; just the listeners are skipped
                             // then.
                             if (--round->unanswered == 0)
                             {
                                 if (safe != nullptr)
                                     safe->changed();

                                 round->done (round->sent, round->error);
                             }
                         });
    }
}

void WaitingVocals::changed()
{
    tellEach (listeners, [] (Listener& l) { l.waitingVocalsChanged(); });
}
