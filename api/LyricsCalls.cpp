/*
 * Makes the lyrics calls to the service: load, save, score and rewrite. Each hands readAnswer a
 * path, a body and a function that turns the Result's JSON into plain values, along with the
 * caller's done. That function may also set r.error, which is how an answer that arrived but makes
 * no sense is reported as a failure. Saves are counted while under way, and waitForSaves polls
 * that count.
 */
#include "api/TarnApi.h"

#include "api/ReadAnswer.h"
#include "api/ServiceAnswers.h"

namespace
{
constexpr int lyricsCallMs = 20000;
constexpr int judgingCallMs = 180000; // scoring and rewriting take the service a while
using serviceanswers::unreadable;

/** A document, or an answer the plug-in cannot believe: then the result says so. */
std::optional<lyrics::Document> documentOrRefusal (TarnApi::Result& r)
{
    auto document = lyrics::documentFrom (r.json);

    if (! document.has_value())
        r.error = unreadable;

    return document;
}

/** The service's current lyrics that came with a refused stale save. Without its list of sections
    there is nothing to offer in place of the user's text: loading it would empty the pane. */
std::optional<lyrics::Document> conflictOrRefusal (TarnApi::Result& r)
{
    // documentFrom takes a missing list for no sections and would accept such an answer, so the
    // list is checked first.
    if (! r.json.getProperty ("sections", {}).isArray())
    {
        r.error = unreadable;
        return std::nullopt;
    }

    return documentOrRefusal (r);
}

juce::String saveBody (const lyrics::Sections& sections, juce::int64 baseUpdatedAt)
{
    auto* body = new juce::DynamicObject();
    body->setProperty ("sections", lyrics::toVar (sections));

    // 0 stands for no stamp, so the property is left out then; a stamp of 1500 is sent as it is.
    if (baseUpdatedAt > 0)
        body->setProperty ("baseUpdatedAt", baseUpdatedAt);

    return juce::JSON::toString (juce::var (body), true);
}

juce::String rewriteBody (const juce::String& sectionId)
{
    auto* body = new juce::DynamicObject();
    body->setProperty ("sectionId", sectionId);
    return juce::JSON::toString (juce::var (body), true);
}
} // namespace

void TarnApi::loadLyrics (const juce::String& songId,
                          std::function<void (Result, std::optional<lyrics::Document>)> done, CallGroup* group)
{
    // A failed call gives no document and leaves r.error as it came.
    readAnswer<std::optional<lyrics::Document>> (
        CallKind::lyrics, songPath (songId, "lyrics"), "GET", {}, lyricsCallMs,
        [] (Result& r) { return r.ok() ? documentOrRefusal (r) : std::nullopt; }, std::move (done), group);
}

void TarnApi::saveLyrics (const juce::String& songId, const lyrics::Sections& sections, juce::int64 baseUpdatedAt,
                          std::function<void (Result, std::optional<lyrics::Document>)> done)
{
    // Raised before the call starts, so a waitForSaves right after this can't find 0 while the
    // save is still on its way.
    ++savesUnderWay;
    readAnswer<std::optional<lyrics::Document>> (
        CallKind::lyrics, songPath (songId, "lyrics"), "PUT", saveBody (sections, baseUpdatedAt), lyricsCallMs,
        [this] (Result& r)
        {
            // Comes ahead of the returns below, so that a refused or failed save is counted down
            // as well.
            --savesUnderWay;
            // Here done can get a document although the save was refused: the service's current
            // lyrics, beside status 409.
            if (r.status == 409)
                return conflictOrRefusal (r);

            return r.ok() ? documentOrRefusal (r) : std::nullopt;
        },
        std::move (done), nullptr);
}

bool TarnApi::waitForSaves (int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The count is looked at before the deadline, so with no save under way the result is true at
    // once, even for a timeout of 0.
    while (savesUnderWay.load() > 0)
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        // Blocks the calling thread; the end of a save is noticed at the next look, some 10 ms
        // later at worst.
        juce::Thread::sleep (10);
    }

    return true;
}

void TarnApi::scoreLyrics (const juce::String& songId, std::function<void (Result, std::optional<lyrics::Score>)> done,
                           CallGroup* group)
{
    // Has to come before done is moved into readAnswer; when this returns true, no request is
    // made.
    if (refusedOffline (done))
        return;

    readAnswer<std::optional<lyrics::Score>> (
        CallKind::quick, songPath (songId, "score"), "POST", "{}", judgingCallMs,
        [] (Result& r) -> std::optional<lyrics::Score>
        {
            // A failed call keeps its own error; unreadable is kept for an answer that came
            // through but is not an object.
            if (! r.ok())
                return std::nullopt;

            auto score = lyrics::scoreFrom (r.json);

            if (! score.has_value())
                r.error = unreadable;

            return score;
        },
        std::move (done), group);
}

void TarnApi::rewriteSection (const juce::String& songId, const juce::String& sectionId,
                              std::function<void (Result, lyrics::RewriteOptions)> done, CallGroup* group)
{
    if (refusedOffline (done))
        return;

    // Nothing is refused as unreadable here: an answer without an "options" array gives an empty
    // list and leaves r.error alone.
    readAnswer<lyrics::RewriteOptions> (
        CallKind::lyrics, songPath (songId, "rewrite"), "POST", rewriteBody (sectionId), judgingCallMs,
        [] (Result& r) { return r.ok() ? lyrics::rewriteOptionsFrom (r.json) : lyrics::RewriteOptions(); },
        std::move (done), group);
}
