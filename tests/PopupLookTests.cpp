/*
 * Compares pixels of menus, alert boxes and tooltips with the TARN palette. Some tests call
 * TarnLook's drawing methods directly on an image filled with pink, so that gaps show; others open
 * real pop-ups, find them on the juce::Desktop and take a snapshot. The desktop is shared by the
 * whole process, so a test that opens an alert box also answers it and waits until it has gone,
 * because the next search expects to find exactly one.
 */
#include "EditorTestKit.h"
#include "LyricsTestKit.h"
#include "compat/JuceCompat.h"
#include "editor/TarnLook.h"

#include <gtest/gtest.h>

// The pop-ups the window opens are drawn in the window's palette, not in JUCE's blue-grey.
namespace
{
using editortest::hasColour;
using editortest::near;

juce::Image blank (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    // The Graphics is a temporary that ends with this statement, so the fill is finished before
    // the image is returned.
    juce::Graphics (image).fillAll (juce::Colours::hotpink); // shows whatever is left unpainted
    return image;
}

/** The pop-up windows on the desktop of the given kind, newest last. */
template <typename Kind>
juce::Array<Kind*> onDesktop()
{
    juce::Array<Kind*> found;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* kind = dynamic_cast<Kind*> (desktop.getComponent (i)))
            found.add (kind);

    return found;
}

// JUCE keeps its menu window class private, so the window is recognised by its component name. One
// that is still on the desktop but hidden doesn't count, and null means no menu is showing.
juce::Component* menuWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent (i)->getName() == "menu" && desktop.getComponent (i)->isShowing())
            return desktop.getComponent (i);

    return nullptr;
}

/** The smallest rectangle holding every pixel of (nearly) the colour; empty when there is none. */
juce::Rectangle<int> extentOf (const juce::Image& image, juce::Colour colour)
{
    // Each matching pixel joins as a 1 by 1 rectangle, so right and bottom lie one past the last
    // match: hits at (12, 14) and (40, 50) give x 12, y 14, width 29, height 37.
    juce::Rectangle<int> extent;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (near (image.getPixelAt (x, y), colour, 8))
                extent = extent.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : extent.getUnion ({ x, y, 1, 1 });

    return extent;
}

/** The song's lyrics open and loaded, once the window is on its main screen. */
bool showsLyricsOf (editortest::SignedInWindow& window, const juce::String& songId)
{
    // The && matters: the editor is only used once the ready screen has been reached.
    return window.reaches (TarnEditor::Screen::ready) && editortest::openLyrics (*window.editor, songId);
}

} // namespace

TEST (PopupLook, MenuPartsArePaintedInThePalette)
{
    TarnLook look;

    struct Case
    {
        const char* name;
        std::function<void (juce::Graphics&, juce::Rectangle<int>)> paint;
        juce::Colour fill; // a pixel away from the text
        juce::Colour text;
    };

    const auto item = [&look] (bool highlighted, bool active)
    {
        return [&look, highlighted, active] (juce::Graphics& g, juce::Rectangle<int> area)
        {
            look.drawPopupMenuBackground (g, area.getWidth(), area.getHeight());
            // The flags are separator, active, highlighted, ticked and sub-menu, so the two item
            // cases differ in highlighting alone. The background goes down first, as in a real
            // menu, to cover whatever the item leaves unpainted.
            look.drawPopupMenuItem (g, area, false, active, highlighted, false, false, "Night drive, slower", {},
                                    nullptr, nullptr);
        };
    };

    for (auto& c : { Case { "item", item (false, true), tarn::coal, tarn::paper },
                     Case { "highlighted item", item (true, true), tarn::ash, tarn::paper },
                     Case { "section header",
                            [&look] (juce::Graphics&g, juce::Rectangle<int> area)
                            {
                                look.drawPopupMenuBackground (g, area.getWidth(), area.getHeight());
                                look.drawPopupMenuSectionHeader (g, area, "New takes on [Chorus]");
                            },
                            tarn::coal, tarn::dust } })
    {
        auto image = blank (300, 28);
        {
            // The inner block ends the Graphics before any pixel is read, so drawing it might
            // still hold back has reached the image.
            juce::Graphics g (image);
            c.paint (g, image.getBounds());
        }

        // In a 300 by 28 row this point is at mid-height, 10 pixels from the right edge and beyond
        // the end of these short texts. The text search allows a difference of 4 because of
        // smoothed edges; the search for pink allows none.
        EXPECT_EQ (image.getPixelAt (290, 14), c.fill) << c.name;
        EXPECT_TRUE (hasColour (image, image.getBounds().reduced (2), c.text, 4)) << c.name;
        EXPECT_FALSE (hasColour (image, image.getBounds(), juce::Colours::hotpink, 0)) << c.name;
    }

    auto background = blank (200, 100);
    {
        juce::Graphics g (background);
        look.drawPopupMenuBackground (g, 200, 100);
    }
    EXPECT_EQ (background.getPixelAt (0, 50), tarn::line) << "the menu's edge";

    // Rows 0 and 99 are left out as the menu's edge. The ASSERT stops at the first wrong row
    // instead of reporting up to 98 of them.
    for (int y = 1; y < 99; ++y)
        ASSERT_EQ (background.getPixelAt (100, y), tarn::coal) << "no stripes, row " << y;

    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 14.0f);
}

// A menu given the window's look, as the window's own menus are, shows in the palette on screen.
TEST (PopupLook, AMenuShownWithTheLookIsDrawnInThePalette)
{
    TarnLook look;
    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);
    menu.addSectionHeader ("New takes on [Chorus]: click one to use it");
    menu.addItem (1, "Lights on the water");
    menu.addItem (2, "We drive until the morning");

    // Looked at as it opens: on a display with no window manager the menu soon closes for want
    // of focus.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 100, 100, 10, 10 }));
    // Looked up without running the message loop, which relies on the menu's window being on the
    // desktop when showMenuAsync returns.
    auto* window = menuWindow();
    ASSERT_NE (window, nullptr);
    const auto shot = window->createComponentSnapshot (window->getLocalBounds());
    const auto w = shot.getWidth(), h = shot.getHeight();
    // Four pixels in from the right clears the edge line and stays to the right of the texts.
    EXPECT_EQ (shot.getPixelAt (w - 4, h / 2), tarn::coal);
    EXPECT_EQ (shot.getPixelAt (w - 4, h - 4), tarn::coal);
    EXPECT_TRUE (hasColour (shot, shot.getBounds(), tarn::paper, 4)) << "the items";
    EXPECT_TRUE (hasColour (shot, shot.getBounds(), tarn::dust, 4)) << "the header";

    juce::PopupMenu::dismissAllActiveMenus();
    // The menu draws with the local look, so it has to be gone before the test ends and the look
    // is destroyed.
    ASSERT_TRUE (waitFor ([] { return menuWindow() == nullptr; }, 3000));
}

// The lyrics conflict box: an AlertWindow for the window, shown the way the window shows it.
TEST (PopupLook, AlertBoxIsDrawnInThePaletteWithItsIconInside)
{
    editortest::OpenEditor open;
    // No button gives -1, so it can mean that the box is still unanswered.
    auto result = -1;

    // The editor is passed as the associated component, which is how the box comes by the window's
    // look.
    juce::AlertWindow::showAsync (compat::okCancelOptions (juce::MessageBoxIconType::WarningIcon,
                                                           "These lyrics changed in TARN",
                                                           "They were edited somewhere else. Keep your version here, "
                                                           "or load the one in TARN?",
                                                           "Keep mine", "Load from TARN", open.editor.get()),
                                  [&result] (int r) { result = r; });
    ASSERT_TRUE (waitFor ([] { return onDesktop<juce::AlertWindow>().size() == 1; }, 3000));
    auto* box = onDesktop<juce::AlertWindow>().getFirst();
    EXPECT_NE (dynamic_cast<TarnLook*> (&box->getLookAndFeel()), nullptr);

    const auto check = [box] (const char* when)
    {
        const auto shot = box->createComponentSnapshot (box->getLocalBounds());
        const auto w = shot.getWidth(), h = shot.getHeight();
        // The three points avoid text and icon: above the title, just inside the right edge, and
        // on the left edge line.
        EXPECT_EQ (shot.getPixelAt (w / 2, 12), tarn::coal) << when;
        EXPECT_EQ (shot.getPixelAt (w - 6, h / 2), tarn::coal) << when;
        EXPECT_EQ (shot.getPixelAt (0, h / 2), tarn::line) << when;
        // The searched area starts at x 80 and ends 10 short of the right edge; in a box 400 wide
        // it runs from 80 to 390. The icon must end at 80 or before, so the two can't overlap.
        EXPECT_TRUE (hasColour (shot, { 80, 28, w - 90, 60 }, tarn::paper, 4)) << when << ": title and message";

        // JUCE's own icon hangs over the box's top-left corner; this one sits whole inside it.
        const auto icon = extentOf (shot, tarn::flare);
        // Inside a lambda this leaves only the lambda, so the rest of the test still runs and the
        // box is still answered.
        ASSERT_FALSE (icon.isEmpty()) << when;
        EXPECT_GE (icon.getX(), 10) << when;
        EXPECT_GE (icon.getY(), 10) << when;
        EXPECT_LE (icon.getRight(), 80) << when << ": left of the text";
        // One pixel of slack on each side allows for rounding and smoothed edges.
        EXPECT_TRUE (TarnLook::alertIconArea().toNearestInt().expanded (1).contains (icon)) << when;
        // Shrinking by 4 looks only at the middle of the icon, so dark pixels around its rim can't
        // pass for the mark.
        EXPECT_TRUE (hasColour (shot, icon.reduced (4), tarn::ink, 4)) << when << ": the mark on the icon";
    };

    check ("with the window open");

    // The window may close while the box waits for an answer; the box keeps its look.
    open.editor.reset();
    // Lets work queued by the closing window finish, so the second snapshot shows the box as it
    // stays.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    check ("after the window closed");

    // The box must still answer with its window gone. The callback writes to a local by reference,
    // so the test waits for the result before it ends.
    auto* keep = editortest::buttonReading (*box, "Keep mine");
    ASSERT_NE (keep, nullptr);
    keep->triggerClick();
    ASSERT_TRUE (waitFor ([&result] { return result != -1; }, 3000));
    EXPECT_EQ (result, 1);
    EXPECT_TRUE (waitFor ([] { return onDesktop<juce::AlertWindow>().isEmpty(); }, 3000));
}

// The box the lyrics pane opens when the lyrics changed elsewhere gets the window's look.
TEST (PopupLook, TheLyricsConflictBoxIsDrawnInThePalette)
{
    editortest::SignedInWindow window;
    ASSERT_TRUE (showsLyricsOf (window, "paper-planes"));
    auto& e = *window.editor;

    // The order makes the conflict: an unsaved line here, then different lyrics on the service,
    // then a save that meets them.
    typeAtEnd (e, "\nmy new line");
    window.service.control ("lyrics", juce::JSON::parse (R"({ "song": "paper-planes",
        "sections": [ { "id": "pp-web", "name": "Verse 1", "text": "Written in the browser" } ] })"));
    e.getLyricsDocument().save (false, {});
    ASSERT_TRUE (waitFor ([] { return onDesktop<juce::AlertWindow>().size() == 1; }));

    auto* box = onDesktop<juce::AlertWindow>().getFirst();
    const auto shot = box->createComponentSnapshot (box->getLocalBounds());
    EXPECT_EQ (shot.getPixelAt (shot.getWidth() / 2, 12), tarn::coal);
    EXPECT_FALSE (extentOf (shot, tarn::flare).isEmpty()) << "the icon, in the accent";
    EXPECT_GE (extentOf (shot, tarn::flare).getY(), 10);

    auto* load = editortest::buttonReading (*box, "Load from TARN");
    ASSERT_NE (load, nullptr);
    load->triggerClick();
    // Waits for the box to close while the window that opened it still exists.
    EXPECT_TRUE (waitFor ([] { return onDesktop<juce::AlertWindow>().isEmpty(); }));
}

// The boxes answer as JUCE's own do: the first button 1, the second 2 of three, the last 0.
TEST (PopupLook, AlertBoxButtonsGiveJuceResults)
{
    TarnLook look;
    juce::Component owner;
    owner.setLookAndFeel (&look);

    struct Case
    {
        juce::StringArray buttons;
        juce::String clicked;
        int result;
    };

    // A lone "OK" is both first and last, and the last button's 0 wins. With three, Save would
    // give 1, Discard gives 2 and Cancel gives 0.
    for (auto& c : { Case { { "OK" }, "OK", 0 }, Case { { "Keep mine", "Load from TARN" }, "Keep mine", 1 },
                     Case { { "Keep mine", "Load from TARN" }, "Load from TARN", 0 },
                     Case { { "Save", "Discard", "Cancel" }, "Discard", 2 },
                     Case { { "Save", "Discard", "Cancel" }, "Cancel", 0 } })
    {
        auto options = juce::MessageBoxOptions()
                           .withIconType (juce::MessageBoxIconType::QuestionIcon)
                           .withTitle ("Title")
                           .withMessage ("Message")
                           .withAssociatedComponent (&owner);

        for (auto& b : c.buttons)
            options = options.withButton (b);

        auto result = -1;
        juce::AlertWindow::showAsync (options, [&result] (int r) { result = r; });
        ASSERT_TRUE (waitFor ([] { return onDesktop<juce::AlertWindow>().size() == 1; }, 3000)) << c.clicked;

        auto* box = onDesktop<juce::AlertWindow>().getFirst();
        auto* button = editortest::buttonReading (*box, c.clicked);
        ASSERT_NE (button, nullptr) << c.clicked;
        button->triggerClick();
        ASSERT_TRUE (waitFor ([&result] { return result != -1; }, 3000)) << c.clicked;
        EXPECT_EQ (result, c.result) << c.clicked << " of " << c.buttons.joinIntoString (", ");
        // Without this wait the next pass could count the old box, or find it first and click a
        // button on it.
        ASSERT_TRUE (waitFor ([] { return onDesktop<juce::AlertWindow>().isEmpty(); }, 3000));
    }

    // The component lets go of the look before the look is destroyed.
    owner.setLookAndFeel (nullptr);
}

TEST (PopupLook, TooltipsUseTheWindowsLook)
{
    TarnLook look;
    auto image = blank (200, 24);
    {
        juce::Graphics g (image);
        look.drawTooltip (g, "Drag every channel at once", 200, 24);
    }
    // One point above the line of text and one to its right, so both should be plain background.
    EXPECT_EQ (image.getPixelAt (100, 2), tarn::coal);
    EXPECT_EQ (image.getPixelAt (195, 12), tarn::coal);
    EXPECT_TRUE (hasColour (image, image.getBounds(), tarn::paper, 4));

    editortest::OpenEditor open;
    auto& tips = open.editor->getTooltipWindow();
    // Compares addresses: the tooltip window must use the very same look object as the editor, not
    // just one of the same type.
    EXPECT_EQ (&tips.getLookAndFeel(), &open.editor->getLookAndFeel());
    EXPECT_EQ (tips.findColour (juce::TooltipWindow::backgroundColourId), tarn::coal);
    EXPECT_EQ (tips.findColour (juce::TooltipWindow::textColourId), tarn::paper);
}

TEST (PopupLook, TheRewriteMenuIsDrawnInThePalette)
{
    editortest::SignedInWindow window;
    ASSERT_TRUE (showsLyricsOf (window, "paper-planes"));
    auto& e = *window.editor;

    auto& text = e.getLyricsPane().lyricsEditor();
    // "[Chorus]" has 8 characters, so 9 also steps over the line break: with the tag at 20, the
    // caret lands at 29, on the section's first line.
    text.setCaretPosition (text.getText().indexOf ("[Chorus]") + 9);
    e.getLyricsPane().runRewrite();

    // Caught as it opens: on a display with no window manager the menu soon closes for want of focus.
    juce::Image shot;
    // Steps of one millisecond catch the menu soon after it opens, and the snapshot is taken in
    // the same pass that finds it. The subtraction is unsigned, so the 20 second limit holds even
    // if the counter wraps.
    for (auto start = juce::Time::getMillisecondCounter();
         shot.isNull() && juce::Time::getMillisecondCounter() - start < 20000;)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        if (auto* menu = menuWindow())
            shot = menu->createComponentSnapshot (menu->getLocalBounds());
    }

    ASSERT_FALSE (shot.isNull());
    EXPECT_EQ (shot.getPixelAt (shot.getWidth() - 4, shot.getHeight() - 4), tarn::coal);
    juce::PopupMenu::dismissAllActiveMenus();
}
