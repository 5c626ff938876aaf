#pragma once

#include "WavFile.h"
#include "editor/Platform.h"
#include "editor/PluginEditor.h"
#include "support/LocalService.h"
#include "support/TestProfile.h"
#include "support/Titled.h"

#include <gtest/gtest.h>

#include <memory>

namespace editortest
{
/** One of the window's own buttons (the header's, the tabs, the notice band's), found by the
    accessible title it gives it. */
inline juce::TextButton& windowButton (TarnEditor& window, const juce::String& title)
{
    return titled::child<juce::TextButton> (window, title);
}

/** The link to the source code at the foot of the window. */
inline juce::HyperlinkButton& sourceLink (TarnEditor& window)
{
    return titled::child<juce::HyperlinkButton> (window, "Source code of TARN, free software under the AGPLv3");
}

/** A button of the sign-in card, found by the accessible title the card gives it. */
inline juce::Button& cardButton (SignInCard& card, const juce::String& title)
{
    return titled::find<juce::Button> (card, title);
}

/** The card's selectable address of the approval page. */
inline juce::TextEditor& cardAddressField (SignInCard& card)
{
    return titled::find<juce::TextEditor> (card, "Address of the approval page");
}

/** The song list's rows, found by the accessible title the pane gives them. */
inline juce::ListBox& songRows (SongListPane& songs)
{
    return titled::find<juce::ListBox> (songs, "Songs");
}

/** The field the song filter is typed into. */
inline juce::TextEditor& songFilterField (SongListPane& songs)
{
    return titled::find<juce::TextEditor> (songs, "Find a song");
}

/** A button of the takes pane (the download formats, the take's channels as a group), found by
    the accessible title the pane gives it. */
inline juce::TextButton& takesButton (TakesPane& pane, const juce::String& title)
{
    return titled::find<juce::TextButton> (pane, title);
}

/** The box that picks the song's take. */
inline juce::ComboBox& takeBox (TakesPane& pane)
{
    return titled::find<juce::ComboBox> (pane, "Take");
}

/** The label dragged into the DAW to bring it every channel of the take. */
inline juce::Label& dragAllLabel (TakesPane& pane)
{
    return titled::find<juce::Label> (pane, "Drag all channels");
}

/** A box of the new-take bar (energy, tempo, voice), found by the accessible title the bar gives it. */
inline juce::ComboBox& newTakeBox (NewTakeBar& bar, const juce::String& title)
{
    return titled::find<juce::ComboBox> (bar, title);
}

/** The field the production notes for the new take are typed into. */
inline juce::TextEditor& notesField (NewTakeBar& bar)
{
    return titled::find<juce::TextEditor> (bar, "Production notes for the new take");
}

/** The button that has TARN record a new take. */
inline TrackSpendingButton& newTakeButton (NewTakeBar& bar)
{
    return titled::find<TrackSpendingButton> (bar, "Make a new take");
}

/** The record panel's button that arms and cancels the recorder. */
inline juce::TextButton& recordButton (RecordPanel& panel)
{
    return titled::find<juce::TextButton> (panel, "Record my vocal onto this take");
}

/** The field that says where the take starts; the Standalone's (playsTheTake) plays the take itself. */
inline juce::Label& takeStartField (RecordPanel& panel, bool playsTheTake = false)
{
    return titled::find<juce::Label> (panel,
                                      playsTheTake ? "Take starts at (seconds)" : "Take starts in my DAW at (seconds)");
}

/** The Standalone's way to its audio settings. */
inline juce::TextButton& settingsButton (RecordPanel& panel)
{
    return titled::find<juce::TextButton> (panel, juce::String::fromUTF8 ("Audio settings\xe2\x80\xa6"));
}

/** A button of the lyrics pane (save, score, rewrite), found by the accessible title the pane gives it. */
inline juce::TextButton& lyricsButton (LyricsPane& pane, const juce::String& title)
{
    return titled::find<juce::TextButton> (pane, title);
}

/** The transport's button that returns to the start of the take. */
inline juce::Button& startButton (TransportBar& bar)
{
    return titled::find<juce::Button> (bar, "Return to start");
}

/** The catalogue the client makes of this songs answer. */
inline TarnApi::Songs songsFrom (const juce::String& json)
{
    return catalogue::catalogueFrom (juce::JSON::parse (json));
}

/** The takes pane on its own, at its size in the window, over a processor in an isolated profile. */
struct TakesPaneAlone
{
    TakesPaneAlone() { pane.setSize (596, 474); }

    TestProfile profile;
    TarnProcessor processor;
    TakesPane pane { processor.getApi(),
                     processor.getSession(),
                     processor.getRecorder(),
                     processor.getDawTransport(),
                     false,
                     processor.getDelayControls() };
};

/** A processor with its editor open, in an isolated profile with no stored token. */
struct OpenEditor
{
    TestProfile profile;
    TarnProcessor processor;
    std::unique_ptr<TarnEditor> editor { std::make_unique<TarnEditor> (processor) };

    ~OpenEditor() { editor.reset(); }

    /** The main screen with the given songs, as if the service had just sent them. */
    void showSongs (const juce::String& json) { editor->getConnection().showSongs (songsFrom (json)); }

    juce::Image paintEditorOnly()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paint (g);
        return image;
    }
};

/** How a SignedInWindow begins. */
struct WindowSetup
{
    enum Start
    {
        window,    // the processor with its window open
        processor, // the processor only: the host has not opened the window yet
        nothing    // neither: the test prepares the profile first
    };

    bool signedIn = true; // a token the service issued waits in the profile
    Start start = window;
    LocalService::Options service {};
    bool reachable = true; // false: the profile points at an address that refuses connections
};

/** One plug-in instance on its own local service in an isolated profile. Nothing reaches the
    desktop: the browser and file browser stay shut, and drags into the DAW are only recorded.
    The window opens and closes as a host decides. */
struct SignedInWindow
{
    explicit SignedInWindow (WindowSetup setup = {})
        : service (setup.service)
    {
        profile.pointAt (service);
        platform::setHookForTests (
            [this] (const juce::String& kind, const juce::StringArray& args)
            {
                if (kind == "drag")
                    drags.add (args);
            });

        if (setup.signedIn)
        {
            token = service.signIn();
            profile.storeToken (token);
        }

        if (! setup.reachable)
        {
            service.stop();
            profile.pointAtNothing();
        }

        if (setup.start == WindowSetup::window)
            open();
        else if (setup.start == WindowSetup::processor)
            startProcessor();
    }

    ~SignedInWindow()
    {
        close();
        processor.reset();
        platform::setHookForTests (nullptr);
    }

    /** A new instance, which reads the profile as it stands now; the old one closes first, window and all. */
    TarnProcessor& startProcessor()
    {
        close();
        processor.reset();
        processor = std::make_unique<TarnProcessor>();
        return *processor;
    }

    /** Opens a new window, starting the instance first when there is none. */
    TarnEditor& open()
    {
        if (processor == nullptr)
            startProcessor();

        editor = std::make_unique<TarnEditor> (*processor);
        return *editor;
    }

    void close() { editor.reset(); }

    /** The vocal the service keeps on the take, as it sends it back. */
    WavContents storedVocal (const juce::String& songId, const juce::String& takeId)
    {
        const auto songs = service.send ("GET", "/api/desktop/songs", {}, token).json();

        for (const auto& song : *songs.getArray())
            for (const auto& take : *song["takes"].getArray())
                if (song["id"] == songId && take["id"] == takeId)
                    for (const auto& file : *take["files"].getArray())
                        if (file["name"].toString().startsWith ("My vocal"))
                        {
                            const auto path =
                                "/api/desktop/file?song=" + songId + "&file=" + file["file"].toString() + "&format=wav";
                            const auto wav = service.send ("GET", path, {}, token);
                            const auto stored = juce::File::createTempFile (".wav");
                            stored.replaceWithData (wav.data.getData(), wav.data.getSize());
                            auto contents = readWav (stored);
                            stored.deleteFile();
                            return contents;
                        }

        return {};
    }

    /** Runs the message loop until the window shows the screen. */
    bool reaches (TarnEditor::Screen screen, int timeoutMs = 10000)
    {
        return waitFor ([this, screen] { return editor->getScreen() == screen; }, timeoutMs);
    }

    /** Opens a new window and waits for the main screen. */
    bool openReady()
    {
        open();
        return reaches (TarnEditor::Screen::ready);
    }

    /** Runs the message loop until the service has received count requests to exactly this path. */
    bool arrives (const juce::String& path, int count = 1)
    {
        return waitFor ([this, path, count] { return service.countRequests (path) >= count; });
    }

    TestProfile profile;
    LocalService service;
    juce::String token;                   // empty when not signed in
    juce::Array<juce::StringArray> drags; // the files of each drag into the DAW, oldest first
    std::unique_ptr<TarnProcessor> processor;
    std::unique_ptr<TarnEditor> editor;
};

/** The box the window has open, if any. */
inline juce::AlertWindow* openAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

/** Waits for the window's box and answers it with a key, as the user would: Return for its
    first button, Escape for its last. */
inline bool answerAlert (const juce::KeyPress& key)
{
    if (! waitFor ([] { return openAlert() != nullptr; }))
        return false;

    openAlert()->getPeer()->handleKeyPress (key);
    return waitFor ([] { return openAlert() == nullptr; });
}

/** The first button among parent's children that reads text; null when none does. */
inline juce::TextButton* buttonReading (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;

    return nullptr;
}

/** Clicks the button among parent's children that reads text, as in the window's boxes; the
    test fails when there is none. */
inline void clickButtonReading (juce::Component& parent, const juce::String& text)
{
    if (auto* button = buttonReading (parent, text))
        button->triggerClick();
    else
        ADD_FAILURE() << "no button " << text;
}

/** Waits for the main screen, then opens the song's lyrics and waits until they are loaded. */
inline bool openLyrics (TarnEditor& e, const juce::String& songId)
{
    if (! waitFor ([&e] { return e.getScreen() == TarnEditor::Screen::ready; }))
        return false;

    e.showPane (TarnEditor::Pane::lyrics);
    e.getSession().selectSong (songId);
    return waitFor ([&e, songId]
                    { return e.getLyricsDocument().songId() == songId && ! e.getLyricsDocument().isLoading(); });
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** Whether some pixel inside area is (nearly) the colour: text leaves fully covered pixels. */
inline bool hasColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6)
{
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
                return true;

    return false;
}

/** Three songs: an owned one with two takes, a shared one, and one without takes. */
inline const char* const threeSongs = R"([
  { "id": "s1", "title": "Night Drive", "genre": "Pop", "access": "owner",
    "takes": [ { "id": "t1", "number": 1, "bpm": 92, "key": "F minor", "files": [] },
               { "id": "t2", "number": 2, "bpm": 0, "files": [] } ] },
  { "id": "s2", "title": "Borrowed", "genre": "Soul", "access": "Owner",
    "takes": [ { "id": "t3", "number": 3, "bpm": 120.0, "files": [] } ] },
  { "id": "s3", "title": "Empty", "genre": "", "access": "owner" }
])";
} // namespace editortest
