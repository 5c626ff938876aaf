#pragma once

#include "api/Listeners.h"
#include "api/TarnApi.h"

#include <functional>
#include <vector>

/** Vocals recorded while TARN couldn't be reached. Each waits in Music/TARN/Unsent vocals with a
    note beside it of the song, take and offset it was recorded for, until the user has it sent.

    A vocal's note is claimed by a rename before the vocal is sent, so however many instances or
    processes offer it, it goes once. A claim whose sender went without an answer, with its client
    or its process, is given up, and the vocal waits again. Instances in one process share one object, which tells them
    all when what waits has changed. Message thread only.
*/
class WaitingVocals
{
public:
    struct Vocal
    {
        juce::File file;
        juce::String song, takeId;
        int takeNumber = 0;
        int offsetMs = 0;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void waitingVocalsChanged() = 0;
    };

    static juce::File folder();

    /** Notes beside the vocal's file what it was recorded for; false when the note could not be written. */
    static bool noteBeside (const Vocal&);

    /** The vocals that wait, oldest first: those with a note that nobody is sending. */
    static std::vector<Vocal> list();

    /** Sends every vocal that waits and is not being sent already. A vocal sent is deleted with
        its note; one that could not be sent waits again. done gets how many went and the first
        error, once every one has its answer. */
    void sendAll (TarnApi&, std::function<void (int sent, juce::String error)> done);

    void addListener (Listener* l) { listeners.addIfNotAlreadyThere (l); }
    void removeListener (Listener* l) { listeners.removeFirstMatchingValue (l); }

private:
    class Claim;
    void changed();

    juce::Array<Listener*> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WaitingVocals)
};
