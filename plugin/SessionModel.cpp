#include "plugin/SessionModel.h"

SessionModel::SessionModel (WorkerPool& pool, const juce::File& draftFolder)
    : freeingPool (pool)
{
    if (draftFolder != juce::File())
        draftFiles = std::make_unique<DraftFiles> (draftFolder);
}

SessionModel::~SessionModel() = default;

void SessionModel::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void SessionModel::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void SessionModel::notify (void (Listener::*change)())
{
    // A listener may go, or make another one go, while it is told.
    for (auto* listener : juce::Array<Listener*> (listeners))
        if (listeners.contains (listener))
            (listener->*change)();
}

namespace
{
/** The id of the take with the highest number, the last of those; the service numbers each new
    take one above the others. */
juce::String newestTakeOf (const catalogue::Song& song)
{
    const catalogue::Take* newest = nullptr;

    for (const auto& take : song.takes)
        if (newest == nullptr || take.numberValue >= newest->numberValue)
            newest = &take;

    return newest != nullptr ? newest->id : juce::String();
}
} // namespace

//==============================================================================
void SessionModel::keepSongs (TarnApi::Songs latest)
{
    if (latest == nullptr)
        latest = std::make_shared<const catalogue::Catalogue>();

    // Freeing a catalogue of thousands of songs takes milliseconds the message thread can't spare.
    freeingPool.addJob ([replaced = std::exchange (songs, std::move (latest))]() mutable { replaced.reset(); });
}

void SessionModel::showSongs (TarnApi::Songs latest)
{
    keepSongs (std::move (latest));
    notify (&Listener::catalogueChanged);

    if (songs->size() > 0)
    {
        if (std::exchange (newestTakeWanted, false))
            if (const auto* song = songs->song (songs->rowOf (songId)))
                takeId = newestTakeOf (*song);

        selectSong (songs->song (songs->rowOf (songId, 0))->id);
        return;
    }

    songRow = -1;
    takeIndex = 0;
    notify (&Listener::songSelected);
}

void SessionModel::setTakeFiles (const juce::String& song, const juce::String& take,
                                 const std::vector<catalogue::TrackFile>& files)
{
    keepSongs (std::make_shared<const catalogue::Catalogue> (songs->withTakeFiles (song, take, files)));
    notify (&Listener::catalogueChanged);
}

void SessionModel::selectSong (const juce::String& id)
{
    newestTakeWanted = false;
    songRow = songs->rowOf (id);
    songId = id;
    takeIndex = 0;

    if (const auto* song = getSong())
        for (size_t j = 0; j < song->takes.size(); ++j)
            if (song->takes[j].id == takeId)
                takeIndex = (int) j;

    if (const auto* take = getTake())
        takeId = take->id;

    notify (&Listener::songSelected);
}

void SessionModel::selectTake (int index)
{
    newestTakeWanted = false;
    takeIndex = juce::jmax (0, index);

    if (const auto* take = getTake())
        takeId = take->id;

    notify (&Listener::takeSelected);
}

void SessionModel::rememberSelection (const juce::String& song, const juce::String& take)
{
    songId = song;
    takeId = take;
    newestTakeWanted = false;
}

void SessionModel::rememberNewestTake (const juce::String& song)
{
    songId = song;
    newestTakeWanted = true;
}

const catalogue::Take* SessionModel::getTake() const
{
    const auto* song = getSong();

    if (song == nullptr || takeIndex < 0 || takeIndex >= (int) song->takes.size())
        return nullptr;

    return &song->takes[(size_t) takeIndex];
}

//==============================================================================
void SessionModel::setTakeStart (double seconds)
{
    takeStart = seconds;
    notify (&Listener::takeStartChanged);
}

void SessionModel::setWav (bool useWav)
{
    wav = useWav;
    notify (&Listener::formatChanged);
}

void SessionModel::recorderReported (RecState state, const juce::String& status)
{
    if (state == recorderState && status == recorderStatus)
        return;

    recorderState = state;
    recorderStatus = status;
    notify (&Listener::recorderChanged);
}

void SessionModel::restore (const juce::String& savedSong, const juce::String& savedTake, double savedTakeStart,
                            bool savedWav)
{
    songId = savedSong;
    takeId = savedTake;
    takeStart = savedTakeStart;
    wav = savedWav;
}

//==============================================================================
void SessionModel::readStoredDraft (const juce::String& song) const
{
    if (draftsKnown.contains (song))
        return;

    draftsKnown.add (song);

    if (draftFiles == nullptr)
        return;

    auto leftOver = draftFiles->leftOver (song);

    // Copies of one text are one draft: the newest stands for them all.
    juce::StringArray texts;

    for (auto d = leftOver.begin(); d != leftOver.end();)
    {
        if (texts.contains (d->text))
        {
            DraftFiles::remove (*d);
            d = leftOver.erase (d);
        }
        else
        {
            texts.add (d->text);
            ++d;
        }
    }

    // Two texts or more: which one goes on is the user's choice, not this model's.
    if (leftOver.size() == 1 && draftFiles->takeOver (song, leftOver.front()))
        adopt (song, leftOver.front());
}

void SessionModel::adopt (const juce::String& song, const DraftFiles::Draft& draft) const
{
    drafts[song] = Draft { draft.text, draft.base };

    // Rewritten as this instance's, naming it as the writer.
    draftFiles->store (song, draft.text, draft.base);
}

bool SessionModel::hasDraft (const juce::String& song) const
{
    readStoredDraft (song);
    return drafts.count (song) > 0;
}

juce::String SessionModel::draftOf (const juce::String& song) const
{
    readStoredDraft (song);
    const auto found = drafts.find (song);
    return found != drafts.end() ? found->second.text : juce::String();
}

juce::int64 SessionModel::baseOf (const juce::String& song) const
{
    readStoredDraft (song);
    const auto found = drafts.find (song);
    return found != drafts.end() ? found->second.base : 0;
}

void SessionModel::keepDraft (const juce::String& song, const juce::String& text, juce::int64 base)
{
    draftsKnown.addIfNotAlreadyThere (song);
    drafts[song] = Draft { text, base };

    if (draftFiles != nullptr)
        draftFiles->store (song, text, base);
}

void SessionModel::dropDraft (const juce::String& song)
{
    draftsKnown.addIfNotAlreadyThere (song);
    drafts.erase (song);

    if (draftFiles != nullptr)
        draftFiles->store (song, {});
}

std::vector<DraftFiles::Draft> SessionModel::leftOverDrafts (const juce::String& song) const
{
    readStoredDraft (song);
    return draftFiles != nullptr ? draftFiles->leftOver (song) : std::vector<DraftFiles::Draft>();
}

bool SessionModel::takeOverDraft (const juce::String& song, const DraftFiles::Draft& draft)
{
    if (draftFiles == nullptr || ! draftFiles->takeOver (song, draft))
        return false;

    draftsKnown.addIfNotAlreadyThere (song);
    adopt (song, draft);
    return true;
}

void SessionModel::discardLeftOver (const DraftFiles::Draft& draft)
{
    DraftFiles::remove (draft);
}
