#include "plugin/WaitingVocals.h"

#include "api/LocalFiles.h"

#include <cstdio>

namespace
{
// "<vocal>.wav.send" waits to be sent; "<vocal>.wav.sending" is being sent by someone.
const char* const waitingSuffix = ".send";
const char* const sendingSuffix = ".sending";

juce::File noteOf (const juce::File& vocal, const char* suffix)
{
    return vocal.getSiblingFile (vocal.getFileName() + suffix);
}

/** A rename that fails when the note is gone, so of two senders only one gets it. */
bool moveNote (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

std::optional<WaitingVocals::Vocal> vocalOfNote (const juce::File& note)
{
    const auto text = readSmallTextFile (note);

    if (! text.has_value())
        return std::nullopt;

    const auto json = juce::JSON::parse (*text);
    const auto vocal = note.getSiblingFile (note.getFileNameWithoutExtension());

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
    auto note = std::make_unique<juce::DynamicObject>();
    note->setProperty ("song", vocal.song);
    note->setProperty ("take", vocal.takeId);
    note->setProperty ("takeNumber", vocal.takeNumber);
    note->setProperty ("offsetMs", vocal.offsetMs);
    return noteOf (vocal.file, waitingSuffix).replaceWithText (juce::JSON::toString (juce::var (note.release())));
}

std::vector<WaitingVocals::Vocal> WaitingVocals::list()
{
    std::vector<Vocal> waiting;
    auto notes = folder().findChildFiles (juce::File::findFiles, false, juce::String ("*") + waitingSuffix);

    std::sort (notes.begin(), notes.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getLastModificationTime() < b.getLastModificationTime(); });

    for (const auto& note : notes)
        if (auto vocal = vocalOfNote (note))
            waiting.push_back (std::move (*vocal));

    return waiting;
}

void WaitingVocals::sendAll (TarnApi& api, std::function<void (int, juce::String)> done)
{
    struct Round
    {
        int unanswered = 0, sent = 0;
        juce::String error;
        std::function<void (int, juce::String)> done;
    };

    auto round = std::make_shared<Round>();
    round->done = std::move (done);
    std::vector<Vocal> claimed;

    for (auto& vocal : list())
        if (moveNote (noteOf (vocal.file, waitingSuffix), noteOf (vocal.file, sendingSuffix)))
            claimed.push_back (std::move (vocal));

    round->unanswered = (int) claimed.size();

    if (claimed.empty())
    {
        round->done (0, {});
        return;
    }

    changed();

    for (const auto& vocal : claimed)
    {
        api.uploadVocal (vocal.song, vocal.takeId, vocal.file, vocal.offsetMs,
                         [safe = juce::WeakReference<WaitingVocals> (this), round, vocal] (TarnApi::Result result)
                         {
                             const auto sending = noteOf (vocal.file, sendingSuffix);

                             if (result.ok())
                             {
                                 vocal.file.deleteFile();
                                 sending.deleteFile();
                                 ++round->sent;
                             }
                             else
                             {
                                 moveNote (sending, noteOf (vocal.file, waitingSuffix));

                                 if (round->error.isEmpty())
                                     round->error = result.error;
                             }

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
