#include "EditorTestKit.h"
#include "editor/PluginEditor.h"
#include "support/LocalService.h"
#include "support/TestProfile.h"

#include <gtest/gtest.h>

#include <functional>

// A real drag out of the plug-in window into a real drop target. The pointer is the display's
// own, moved by xdotool, so the test runs on a display of its own (see CMakeLists.txt).

namespace
{
/** The GTK drop target of drop-target.py, in a process of its own on this display. */
class DropTarget
{
public:
    DropTarget (const juce::File& folder, juce::Rectangle<int> wanted)
        : output (folder.getChildFile ("drops.jsonl"))
    {
        const auto ready = output.withFileExtension ("jsonl.ready");
        const juce::StringArray args { "/usr/bin/python3",
                                       TARN_DROP_TARGET,
                                       output.getFullPathName(),
                                       juce::String (wanted.getX()),
                                       juce::String (wanted.getY()),
                                       juce::String (wanted.getWidth()),
                                       juce::String (wanted.getHeight()) };

        if (process.start (args) && waitFor ([&ready] { return ready.existsAsFile(); }, 15000))
        {
            const auto place = juce::JSON::parse (ready);
            area = { (int) place["x"], (int) place["y"], (int) place["width"], (int) place["height"] };
        }
    }

    ~DropTarget() { process.kill(); }

    bool isShowing() const { return ! area.isEmpty(); }

    /** Stops the target and answers what it printed: the reason when it never showed. */
    juce::String printed()
    {
        process.kill();
        return process.readAllProcessOutput();
    }

    juce::Point<int> centre() const { return area.getCentre(); }

    /** Whether a drag has moved over the target since forgetDragOver, and been answered. */
    bool sawDragOver() const { return output.withFileExtension ("jsonl.over").existsAsFile(); }
    void forgetDragOver() const { output.withFileExtension ("jsonl.over").deleteFile(); }

    /** Every drop so far, oldest first. */
    juce::Array<juce::var> drops() const
    {
        juce::StringArray lines;
        lines.addLines (output.loadFileAsString());
        lines.removeEmptyStrings();

        juce::Array<juce::var> found;

        for (const auto& line : lines)
            found.add (juce::JSON::parse (line));

        return found;
    }

private:
    juce::File output;
    juce::ChildProcess process;
    juce::Rectangle<int> area;
};

/** Runs xdotool on the display, keeping the message loop going so the window sees the events. */
bool pointer (const juce::String& commands)
{
    juce::ChildProcess xdotool;

    if (! xdotool.start ("xdotool " + commands))
        return false;

    while (xdotool.isRunning())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return xdotool.getExitCode() == 0;
}

juce::String at (juce::Point<int> p)
{
    return juce::String (p.x) + " " + juce::String (p.y);
}

/** The centre of a component, in the display's pixels. */
juce::Point<int> onScreen (const juce::Component& c)
{
    return juce::Desktop::getInstance()
        .getDisplays()
        .logicalToPhysical (c.getScreenBounds().getCentre().toFloat())
        .roundToInt();
}

/** Presses on the source, moves a little inside it so the drag starts while the button is
    held, moves onto the target and releases once the target has answered the drag.

    A release before the target's answer is a drop the target refused, and the drag tells the
    target where it is only when the pointer moves after the drag began. On a loaded machine
    under the sanitizers the window can see the press late, and the answer can take seconds: so
    the pointer keeps moving over the target until the target says it has answered. */
bool dragOnto (juce::Point<int> from, const DropTarget& target)
{
    const auto to = target.centre();
    const juce::Point<int> nudge (6, 0);
    target.forgetDragOver();

    if (! pointer ("mousemove " + at (from) + " sleep 0.1 mousedown 1 sleep 0.1 mousemove " + at (from + nudge)
                   + " sleep 0.1 mousemove " + at (from + nudge * 2) + " sleep 0.1 mousemove " + at (to)))
        return false;

    for (int i = 0; i < 60 && ! target.sawDragOver(); ++i)
        pointer ("sleep 0.3 mousemove " + at (to + juce::Point<int> (i % 2 == 0 ? 4 : 8, 4)));

    return pointer ("sleep 0.2 mouseup 1");
}

bool clickOn (juce::Point<int> p)
{
    return pointer ("mousemove " + at (p) + " sleep 0.05 click 1");
}

/** The paths a drop gave the target through GLib, one a line; a refused URI as "error: …". */
juce::String decodedPaths (const juce::var& drop)
{
    juce::StringArray paths;

    // A line the target is still writing reads as no paths.
    if (const auto* entries = drop["paths"].getArray())
        for (const auto& entry : *entries)
            paths.add (entry.hasProperty ("path") ? entry["path"].toString() : "error: " + entry["error"].toString());

    return paths.joinIntoString ("\n");
}

/** Whether every URI of the drop is a file URI as RFC 3986 writes one, with nothing left for a
    lenient reader to guess: only unreserved characters, "/" and "%" with two hex digits. */
bool allStrictFileUris (const juce::var& drop)
{
    const auto* uris = drop["uris"].getArray();

    if (uris == nullptr)
        return false;

    for (const auto& uri : *uris)
    {
        const auto text = uri.toString();

        if (! text.startsWith ("file:///")
            || ! text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~/:%"))
            return false;

        for (int i = text.indexOfChar ('%'); i >= 0; i = text.indexOfChar (i + 1, '%'))
            if (i + 3 > text.length() || ! text.substring (i + 1, i + 3).containsOnly ("0123456789ABCDEF"))
                return false;
    }

    return true;
}

/** Drags from the point from() gives onto the target until a drop of exactly these paths lands,
    three times at most; answers whether one did. Under the sanitizers a drop now and then lands
    only after more than 30 s, after the next drag has begun: so a drop is known by its paths
    rather than by its place among the drops, and the test checks every drop at its end. */
bool dragUntilDropped (const std::function<juce::Point<int>()>& from, const DropTarget& target,
                       const juce::String& paths)
{
    const auto seen = target.drops().size();
    const auto landed = [&target, &paths, seen]
    {
        const auto drops = target.drops();

        for (int i = seen; i < drops.size(); ++i)
            if (decodedPaths (drops[i]) == paths)
                return true;

        return false;
    };

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (! dragOnto (from(), target))
            return false;

        if (waitFor (landed, 30000))
            return true;
    }

    return false;
}

juce::var stem (const juce::String& name, const juce::String& key)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("name", name);
    object->setProperty ("kind", "stem");
    object->setProperty ("file", key);
    return juce::var (object.release());
}

/** One tile of the table: the file's name in the catalogue and the Music folder it lands in
    (the home's "Music" when empty). */
struct NameCase
{
    const char* what;
    const char* name;
    const char* musicFolder;
};

const NameCase nameCases[] = {
    { "plain", "Mix", "" },
    { "spaces", "Lead vocal take two", "" },
    { "hash", "#1 Hit", "" },
    { "percent", "100% Love", "" },
    { "escape look-alike", "Looks %2Fescaped %20", "" },
    { "plus", "Drums+Bass", "" },
    { "UTF-8", "Caf\xc3\xa9 \xe2\x80\x93 Nuit \xf0\x9f\x8c\x99", "" },
    // Names lose "?" and control bytes on the way to disk, but the user's Music folder may hold them.
    { "question mark", "Mix", "Which? #2 Music" },
    { "control byte", "Mix",
      "Beat\x01"
      "Box Music" },
};

/** Points the user's Music folder at a folder of the home, or back at ~/Music. */
void useMusicFolder (const TestProfile& profile, const juce::String& folder)
{
    const auto config = profile.home().getChildFile (".config/user-dirs.dirs");

    if (folder.isEmpty())
    {
        config.deleteFile();
        return;
    }

    profile.home().getChildFile (folder).createDirectory();
    config.replaceWithText ("XDG_MUSIC_DIR=\"$HOME/" + folder + "\"\n");
}

/** The plug-in window on the local service, signed in, open on screen at the top left. */
struct WindowOnScreen
{
    WindowOnScreen()
    {
        profile.pointAt (service);
        profile.storeToken (service.signIn());
        processor = std::make_unique<TarnProcessor>();
        editor = std::make_unique<TarnEditor> (*processor);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    ~WindowOnScreen()
    {
        editor.reset();
        processor.reset();
    }

    /** Waits for the main screen and the window on the display, then shows the take with the
        given files. */
    bool shows (const juce::String& songId, const juce::String& takeId, const juce::Array<juce::var>& files)
    {
        if (! waitFor ([this] { return editor->getScreen() == TarnEditor::Screen::ready && editor->isShowing(); }))
            return false;

        editor->getSession().selectSong (songId);
        if (const auto* song = editor->getSession().getSong())
            for (int i = 0; i < (int) song->takes.size(); ++i)
                if (song->takes[(size_t) i].id == takeId)
                    editortest::takeBox (editor->getTakesPane()).setSelectedItemIndex (i, juce::sendNotificationSync);

        if (editor->getSession().getTake() == nullptr || editor->getSession().getTake()->id != takeId)
            return false;

        editor->getSession().setTakeFiles (songId, takeId, catalogue::filesFrom (files));
        editor->getTakesPane().fileGrid().rebuild();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        return editor->getTakesPane().fileGrid().files().size() == files.size();
    }

    /** Scrolls the tile of the file at index into view; answers where its centre is on the display. */
    juce::Point<int> reveal (int index)
    {
        auto& grid = editor->getTakesPane().fileGrid();
        grid.viewport().setViewPosition (0, grid.tileBounds (index).getY());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        return onScreen (*grid.tileFor (index));
    }

    /** A point over the window clear of every control: the header's left end. */
    juce::Point<int> resting() const
    {
        return juce::Desktop::getInstance()
            .getDisplays()
            .logicalToPhysical (editor->localPointToGlobal (juce::Point<int> (4, 4)).toFloat())
            .roundToInt();
    }

    TestProfile profile;
    LocalService service;
    std::unique_ptr<TarnProcessor> processor;
    std::unique_ptr<TarnEditor> editor;
};
} // namespace

TEST (RealDropTarget, EveryDownloadedFileDecodesToItsExactPath)
{
    setenv ("NO_AT_BRIDGE", "1", 1);
    setenv ("GDK_BACKEND", "x11", 1);

    WindowOnScreen window;
    DropTarget target (window.profile.home(), { 1000, 100, 400, 300 });
    ASSERT_TRUE (target.isShowing()) << target.printed();

    const juce::StringArray keys { "md-3-mix",    "md-3-vocals", "md-3-drums", "md-3-bass",
                                   "md-3-guitar", "md-3-piano",  "md-3-other" };
    juce::Array<juce::var> files;
    for (int i = 0; i < juce::numElementsInArray (nameCases); ++i)
        files.add (stem (juce::String::fromUTF8 (nameCases[i].name), keys[i % keys.size()]));

    ASSERT_TRUE (window.shows ("midnight-drive", "md-3", files));
    auto& editor = *window.editor;
    juce::StringArray dragged; // the paths of each drag, one a line

    for (int i = 0; i < juce::numElementsInArray (nameCases); ++i)
    {
        const auto& row = nameCases[i];
        SCOPED_TRACE (row.what);
        auto& grid = editor.getTakesPane().fileGrid();
        auto& file = *grid.files()[i];
        useMusicFolder (window.profile, juce::String::fromUTF8 (row.musicFolder));

        ASSERT_TRUE (clickOn (window.reveal (i)));
        ASSERT_TRUE (waitFor ([&file] { return file.isReady(); })) << file.statusLine();
        const auto path = file.localFile().getFullPathName();
        ASSERT_TRUE (path.contains (juce::String::fromUTF8 (row.name))) << path;
        ASSERT_TRUE (path.contains (juce::String::fromUTF8 (row.musicFolder))) << path;

        ASSERT_TRUE (dragUntilDropped ([&] { return window.reveal (i); }, target, path))
            << "no drop of " << path << " landed";
        dragged.add (path);
        // After a drag made again, the drop that landed may be the first one's. Its finish, reaching
        // the window while the second press is held, makes JUCE let go of the pointer, so that
        // release goes to the target and the window learns of it at the pointer's next move over
        // it, as it would from a user's hand.
        EXPECT_TRUE (waitFor (
            [&] { return pointer ("mousemove " + at (window.resting())) && ! grid.tileFor (i)->isDragging(); }, 30000))
            << "the release ends the tile's drag";
    }

    // All channels in one drop: one URI a line, each back to its own file.
    editor.getTakesPane().updateGroupControls();
    ASSERT_TRUE (editortest::dragAllLabel (editor.getTakesPane()).isVisible());
    juce::StringArray expected;
    for (auto* tile : editor.getTakesPane().fileGrid().channels())
        expected.add (tile->localFile().getFullPathName());

    ASSERT_TRUE (dragUntilDropped ([&] { return onScreen (editortest::dragAllLabel (editor.getTakesPane())); }, target,
                                   expected.joinIntoString ("\n")))
        << "no drop of all channels landed";
    dragged.add (expected.joinIntoString ("\n"));

    // Every drop that landed, a late one too, is of files dragged, each URI as RFC 3986 writes it.
    for (const auto& drop : target.drops())
    {
        EXPECT_TRUE (dragged.contains (decodedPaths (drop))) << decodedPaths (drop);
        EXPECT_TRUE (allStrictFileUris (drop)) << juce::JSON::toString (drop["uris"], true);
    }
}
