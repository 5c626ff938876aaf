#pragma once

#include <JuceHeader.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

/** The account and the catalogue as the service sent them, read once off the message thread
    into plain values. A key that is missing or of the wrong type reads as empty text, 0 or no
    list, so nothing downstream ever looks at JSON again.
*/
namespace catalogue
{
/** Who the song belongs to: the user's own, shared with the user, or shared to listen only.
    Any access the plug-in does not know counts as shared. */
enum class Access
{
    owner,
    edit,
    view
};

/** The access the service names: "owner", "view", and anything else as shared to edit. */
Access accessOf (const juce::String& text);

struct TrackFile
{
    juce::String name;
    juce::String kind;
    juce::String file; // the service's key of the audio, sent back to download it

    bool isStem() const { return kind == "stem"; }
};

struct Take
{
    juce::String id;
    juce::String number; // as the service sent it, for labels and file names
    int numberValue = 0; // the same as a whole number, kept with a recording
    double bpm = 0.0;    // never negative nor infinite; 0 when unknown
    juce::String key;
    std::vector<TrackFile> files;
};

struct Song
{
    juce::String id;
    juce::String title;
    juce::String genre;
    Access access = Access::edit;
    std::vector<Take> takes;

    bool isShared() const { return access != Access::owner; }
    bool isListenOnly() const { return access == Access::view; }
};

struct Account
{
    juce::String name;
    juce::String tracksLeft;
    juce::String tracksPerMonth;
};

/** An object's "id" as every id of the catalogue is read: text, or a number as text; else empty. */
juce::String idFrom (const juce::var& json);
/** False for an id that names nothing, and for "." and "..", which a path or an address would
    read as the place it is in or the one above. Songs, takes and files without a usable id are
    entries the catalogue can't read, and are left out of it. */
bool isUsableId (const juce::String& id);
Account accountFrom (const juce::var& json);
Song songFrom (const juce::var& json);
Take takeFrom (const juce::var& json);
TrackFile fileFrom (const juce::var& json);
/** The files of a list that have a usable key; anything that is not a list holds none. */
std::vector<TrackFile> filesFrom (const juce::var& json);

/** The user's songs in the service's order, found by id at once. Songs are shared and never
    change, so a copy of the catalogue is cheap. Where two songs have the same id, the later one
    is the one found. */
class Catalogue
{
public:
    Catalogue() = default;
    explicit Catalogue (std::vector<std::shared_ptr<const Song>> songsInOrder);

    /** The songs of a catalogue answer; anything that is not a list holds none. */
    static Catalogue fromJson (const juce::var& json);

    int size() const { return (int) songs.size(); }
    bool isEmpty() const { return songs.empty(); }

    /** The song of a row, or nullptr when the row is out of range. */
    const Song* song (int row) const;
    std::shared_ptr<const Song> shared (int row) const;

    /** The last row whose song has this id, or fallback. */
    int rowOf (const juce::String& id, int fallback = -1) const;

    /** This catalogue with every copy of the take given new files. */
    Catalogue withTakeFiles (const juce::String& songId, const juce::String& takeId,
                             const std::vector<TrackFile>& files) const;

private:
    std::vector<std::shared_ptr<const Song>> songs;
    std::unordered_map<juce::String, int> lastRowById;
};

/** The catalogue of a songs answer, to be shared between its readers. */
std::shared_ptr<const Catalogue> catalogueFrom (const juce::var& json);

/** The catalogue of a songs answer's text, read straight into songs, takes and files without a
    tree of the text; nullptr when the text cannot be believed (as servicejson::read says) or its
    entries would cost many times its size. The memory the reading freed goes back to the system. */
std::shared_ptr<const Catalogue> readCatalogue (std::string text);
} // namespace catalogue
