#include "editor/TypefaceProvider.h"

#include <typeinfo>

// Where JUCE draws text with FreeType. Elsewhere the system's own typefaces are used as they are.
#if JUCE_LINUX || JUCE_BSD

#include <ft2build.h>
#include FT_FREETYPE_H

#include <future>
#include <map>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace
{
/** A face in one of the font files. */
struct FontFace
{
    juce::File file;
    int index = 0;
    juce::String family, style;
    bool monospaced = false;
};

/** A FreeType library, shared by the faces opened with it: a typeface may outlive its provider
    in JUCE's typeface cache. */
class FreeTypeLibrary : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FreeTypeLibrary>;

    FreeTypeLibrary()
    {
        if (FT_Init_FreeType (&library) != 0)
            library = nullptr;
    }

    ~FreeTypeLibrary() override
    {
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    /** The face, its character map the Unicode one where it has one; null when it can't be read. */
    FT_Face openFace (const juce::File& file, int index) const
    {
        FT_Face face = nullptr;

        if (library == nullptr || FT_New_Face (library, file.getFullPathName().toRawUTF8(), index, &face) != 0)
            return nullptr;

        if (FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0)
            FT_Set_Charmap (face, face->charmaps[0]);

        return face;
    }

private:
    FT_Library library = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FreeTypeLibrary)
};

/** The outline of a loaded glyph as a path in units of the font's height, point for point and
    rounding for rounding as JUCE builds it, so that both draw the same pixels. False for an
    outline JUCE would refuse. */
bool outlineToPath (const FT_Outline& outline, float scale, juce::Path& path)
{
    const auto* tags = outline.tags;
    const auto* points = outline.points;
    const auto x = [&] (int p) { return scale * (float) points[p].x; };
    const auto y = [&] (int p) { return -scale * (float) points[p].y; };
    const auto tag = [&] (int p) { return FT_CURVE_TAG (tags[p]); };

    for (int c = 0; c < outline.n_contours; ++c)
    {
        const int first = c == 0 ? 0 : outline.contours[c - 1] + 1;
        const int last = outline.contours[c];

        for (int p = first; p <= last; ++p)
        {
            if (p == first)
            {
                // A contour that starts off the curve starts at its last point, or halfway to it.
                if (tag (p) == FT_CURVE_TAG_CONIC)
                {
                    auto startX = x (last), startY = y (last);

                    if (tag (last) != FT_CURVE_TAG_ON)
                    {
                        startX = (x (p) + startX) * 0.5f;
                        startY = (y (p) + startY) * 0.5f;
                    }

                    path.startNewSubPath (startX, startY);
                }
                else
                {
                    path.startNewSubPath (x (p), y (p));
                }
            }

            if (tag (p) == FT_CURVE_TAG_ON)
            {
                if (p != first)
                    path.lineTo (x (p), y (p));
            }
            else if (tag (p) == FT_CURVE_TAG_CONIC)
            {
                const auto controlX = x (p), controlY = y (p);
                const int next = p == last ? first : p + 1;
                auto endX = x (next), endY = y (next);

                // Two control points in a row imply the point on the curve halfway between them.
                if (tag (next) == FT_CURVE_TAG_CONIC)
                {
                    endX = (controlX + endX) * 0.5f;
                    endY = (controlY + endY) * 0.5f;
                }
                else
                {
                    ++p;
                }

                path.quadraticTo (controlX, controlY, endX, endY);
            }
            else if (tag (p) == FT_CURVE_TAG_CUBIC)
            {
                const int control2 = p + 1;
                const int end = p == last - 1 ? first : p + 2;

                if (p >= last || tag (control2) != FT_CURVE_TAG_CUBIC || tag (end) != FT_CURVE_TAG_ON)
                    return false;

                path.cubicTo (x (p), y (p), x (control2), y (control2), x (end), y (end));
                p += 2;
            }
        }

        path.closeSubPath();
    }

    return true;
}

/** A typeface over a font file that loads each glyph when it is first needed and kerns it against
    the glyphs loaded before it (each pair once, whichever of the two came first), instead of
    against every character of the font. Measuring a text loads all its glyphs first, so every
    pair it asks for is there. */
class OnDemandTypeface : public juce::CustomTypeface
{
public:
    OnDemandTypeface (FreeTypeLibrary::Ptr libraryToUse, FT_Face faceToUse, const juce::String& typefaceName,
                      const juce::String& typefaceStyle)
        : library (std::move (libraryToUse))
        , face (faceToUse)
        , height ((float) (face->ascender - face->descender))
        , kerned ((face->face_flags & FT_FACE_FLAG_KERNING) != 0)
    {
        setCharacteristics (typefaceName, typefaceStyle, (float) face->ascender / height, L' ');
    }

    ~OnDemandTypeface() override { FT_Done_Face (face); }

    float getStringWidth (const juce::String& text) override
    {
        loadGlyphsOf (text);
        return CustomTypeface::getStringWidth (text);
    }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& resultGlyphs,
                            juce::Array<float>& xOffsets) override
    {
        loadGlyphsOf (text);
        CustomTypeface::getGlyphPositions (text, resultGlyphs, xOffsets);
    }

    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                           float fontHeight) override
    {
        if (auto* hinted = hintedEdgeTable ((juce::juce_wchar) glyphNumber, transform))
            return hinted;

        return CustomTypeface::getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
    }

protected:
    bool loadGlyphIfPossible (juce::juce_wchar character) override
    {
        const juce::ScopedLock hold (faceLock);

        // A character is tried once: one that failed fails again.
        if (! markTried (character))
            return false;

        const auto glyph = FT_Get_Char_Index (face, (FT_ULong) character);

        if (FT_Load_Glyph (face, glyph,
                           FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING)
                != 0
            || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return false;

        const auto scale = 1.0f / height;
        juce::Path shape;

        if (! outlineToPath (face->glyph->outline, scale, shape))
            return false;

        addGlyph (character, shape, (float) face->glyph->metrics.horiAdvance * scale);

        if (kerned)
            kernAgainstLoaded (character, glyph);

        loaded.push_back ({ character, glyph });
        return true;
    }

private:
    /** The glyph as the font's own hinting shapes it for the pixel size it is drawn at, on a
        baseline at a whole pixel. FreeType's TrueType interpreter moves points only up and down,
        onto the pixel grid (the top of a stem, the dot of an "i"), so that small text keeps the
        gaps that tell its letters apart, while every width and position, and so the layout,
        stays as unhinted. Null for text that is rotated, sheared or mirrored, and for a glyph
        the font lacks or that has no outline: those are drawn from the unhinted outline. */
    juce::EdgeTable* hintedEdgeTable (juce::juce_wchar character, const juce::AffineTransform& t)
    {
        if (t.mat01 != 0.0f || t.mat10 != 0.0f || t.mat00 <= 0.0f || t.mat11 <= 0.0f || face->units_per_EM == 0)
            return nullptr;

        const auto emInPixels = [this] (float pixelsPerHeight)
        { return (FT_F26Dot6) std::lround (pixelsPerHeight * (float) face->units_per_EM / height * 64.0f); };

        auto shape = hintedShape ({ character, emInPixels (t.mat00), emInPixels (t.mat11) });

        if (shape.isEmpty())
            return nullptr;

        shape.applyTransform (
            juce::AffineTransform::translation (t.getTranslationX(), std::round (t.getTranslationY())));
        return new juce::EdgeTable (shape.getBounds().getSmallestIntegerContainer().expanded (1, 0), shape, {});
    }

    struct HintedKey
    {
        juce::juce_wchar character;
        FT_F26Dot6 emWidth, emHeight; // in 64ths of a pixel

        bool operator<(const HintedKey& other) const
        {
            return std::tie (character, emWidth, emHeight) < std::tie (other.character, other.emWidth, other.emHeight);
        }
    };

    /** The hinted outline in pixels, from the baseline's origin; empty when there is none. Kept,
        since hinting runs the font's programs (and a new size its set-up program too), which
        would otherwise cost every repaint of a text far more than drawing it. */
    juce::Path hintedShape (const HintedKey& key)
    {
        const juce::ScopedLock hold (faceLock);

        if (const auto known = hintedShapes.find (key); known != hintedShapes.end())
            return known->second;

        // A bound far above what a window draws, for a host that draws text at every size.
        if (hintedShapes.size() >= 8192)
            hintedShapes.clear();

        juce::Path shape;
        const auto glyph = FT_Get_Char_Index (face, (FT_ULong) key.character);

        if (glyph == 0 || FT_Set_Char_Size (face, key.emWidth, key.emHeight, 72, 72) != 0
            || FT_Load_Glyph (face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM) != 0
            || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE
            || ! outlineToPath (face->glyph->outline, 1.0f / 64.0f, shape))
            shape.clear();

        return hintedShapes.emplace (key, std::move (shape)).first->second;
    }

    struct Loaded
    {
        juce::juce_wchar character;
        FT_UInt glyph;
    };

    void loadGlyphsOf (const juce::String& text)
    {
        for (auto t = text.getCharPointer(); ! t.isEmpty();)
        {
            const auto c = t.getAndAdvance();

            if (! wasTried (c))
                loadGlyphIfPossible (c);
        }
    }

    // Texts are measured far more often than glyphs are loaded, and almost all their characters
    // are in the first plane, which a bit per character covers.
    bool wasTried (juce::juce_wchar c) const
    {
        return (juce::uint32) c < triedInFirstPlane.size() ? triedInFirstPlane[(size_t) c] : triedBeyond.count (c) > 0;
    }

    /** False when it had been tried before. */
    bool markTried (juce::juce_wchar c)
    {
        if ((juce::uint32) c >= triedInFirstPlane.size())
            return triedBeyond.insert (c).second;

        if (triedInFirstPlane[(size_t) c])
            return false;

        triedInFirstPlane[(size_t) c] = true;
        return true;
    }

    /** A character missing from the font (glyph 0) is kerned on its left only, as it is never
        among the characters of the font that could follow another. */
    void kernAgainstLoaded (juce::juce_wchar character, FT_UInt glyph)
    {
        if (glyph != 0)
            addKerning (character, glyph, character, glyph);

        for (const auto& other : loaded)
        {
            if (other.glyph != 0)
                addKerning (character, glyph, other.character, other.glyph);

            if (glyph != 0)
                addKerning (other.character, other.glyph, character, glyph);
        }
    }

    void addKerning (juce::juce_wchar left, FT_UInt leftGlyph, juce::juce_wchar right, FT_UInt rightGlyph)
    {
        FT_Vector kerning;

        if (FT_Get_Kerning (face, leftGlyph, rightGlyph, FT_KERNING_UNSCALED, &kerning) == 0 && kerning.x != 0)
            addKerningPair (left, right, (float) kerning.x / height);
    }

    FreeTypeLibrary::Ptr library;
    juce::CriticalSection faceLock; // a face is for one thread at a time, and windows may paint on others
    FT_Face face;
    const float height; // font units from the lowest descender to the highest ascender
    const bool kerned;
    std::vector<Loaded> loaded;
    std::vector<bool> triedInFirstPlane = std::vector<bool> (0x10000);
    std::unordered_set<juce::juce_wchar> triedBeyond;
    std::map<HintedKey, juce::Path> hintedShapes;

    JUCE_DECLARE_NON_COPYABLE (OnDemandTypeface)
};

FreeTypeLibrary::Ptr sharedLibrary()
{
    // Held by every typeface opened, so it lasts as long as the last of them.
    static FreeTypeLibrary::Ptr library { new FreeTypeLibrary() };
    return library;
}

std::unique_ptr<juce::XmlElement> fontsConf()
{
    for (const auto* path : { "/etc/fonts/fonts.conf", "/usr/share/fonts/fonts.conf", "/usr/local/etc/fonts/fonts.conf",
                              "/usr/share/defaults/fonts/fonts.conf" })
        if (auto xml = juce::parseXML (juce::File (path)))
            return xml;

    return {};
}

/** The folders JUCE looks for fonts in: those of $JUCE_FONT_PATH, else those fontconfig lists. */
juce::StringArray fontFolders()
{
    juce::StringArray folders;
    folders.addTokens (juce::SystemStats::getEnvironmentVariable ("JUCE_FONT_PATH", {}), ";,", "");
    folders.removeEmptyStrings (true);

    if (folders.isEmpty())
    {
        if (const auto conf = fontsConf())
        {
            for (const auto* dir : conf->getChildWithTagNameIterator ("dir"))
            {
                auto folder = dir->getAllSubText().trim();

                if (folder.isEmpty())
                    continue;

                if (dir->getStringAttribute ("prefix") == "xdg")
                {
                    auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

                    if (dataHome.trimStart().isEmpty())
                        dataHome = "~/.local/share";

                    folder = juce::File (dataHome).getChildFile (folder).getFullPathName();
                }

                folders.add (folder);
            }
        }
    }

    if (folders.isEmpty())
        folders.add ("/usr/X11R6/lib/X11/fonts");

    folders.removeDuplicates (false);
    return folders;
}

void addScalableFaces (const FreeTypeLibrary& library, const juce::File& file, std::vector<FontFace>& faces)
{
    int count = 1;

    for (int index = 0; index < count; ++index)
    {
        auto* face = library.openFace (file, index);

        if (face == nullptr)
            continue;

        if (index == 0)
            count = (int) face->num_faces;

        if ((face->face_flags & FT_FACE_FLAG_SCALABLE) != 0)
            faces.push_back ({ file, index, face->family_name, face->style_name,
                               (face->face_flags & FT_FACE_FLAG_FIXED_WIDTH) != 0 });

        FT_Done_Face (face);
    }
}

/** Regular styles before bold, bold before italic, and the rest after. */
int styleRank (const juce::String& style)
{
    if (style == "Regular")
        return 0;

    if (style == "Roman")
        return 1;

    if (style == "Book")
        return 2;

    if (style.containsIgnoreCase ("Bold"))
        return 3;

    if (style.containsIgnoreCase ("Italic"))
        return 4;

    return 5;
}

/** Every scalable face in the font folders, in the order JUCE prefers them. */
std::vector<FontFace> scanFontFolders (const FreeTypeLibrary& library)
{
    std::vector<FontFace> faces;

    for (const auto& folder : fontFolders())
        for (const auto& entry :
             juce::RangedDirectoryIterator (juce::File::getCurrentWorkingDirectory().getChildFile (folder), true))
            if (entry.getFile().hasFileExtension ("ttf;pfb;pcf;otf"))
                addScalableFaces (library, entry.getFile(), faces);

    const auto key = [] (const FontFace& f)
    { return std::make_tuple (f.family, styleRank (f.style), f.style, f.monospaced, f.index, f.file); };

    std::sort (faces.begin(), faces.end(), [&key] (const auto& a, const auto& b) { return key (a) < key (b); });
    return faces;
}

bool isSansSerifFamily (const juce::String& family)
{
    for (const auto* word : { "Sans", "Verdana", "Arial", "Ubuntu" })
        if (family.containsIgnoreCase (word))
            return true;

    return false;
}

/** The family JUCE takes for its default sans-serif font: the first of its favourites installed,
    else a sans-serif family whose name starts with one of them, or has one in it. */
juce::String defaultSansFamily (const std::vector<FontFace>& faces)
{
    juce::StringArray sans;

    for (const auto& face : faces)
        if (isSansSerifFamily (face.family))
            sans.addIfNotAlreadyThere (face.family);

    const char* const favourites[] { "Verdana",         "Bitstream Vera Sans", "Luxi Sans",
                                     "Liberation Sans", "DejaVu Sans",         "Sans" };

    for (const auto* favourite : favourites)
        if (sans.contains (favourite, true))
            return favourite;

    for (const auto matches : { &juce::String::startsWithIgnoreCase, &juce::String::containsIgnoreCase })
        for (const auto* favourite : favourites)
            for (const auto& family : sans)
                if ((family.*matches) (favourite))
                    return family;

    return sans[0];
}

struct FontFolders
{
    std::vector<FontFace> faces; // in JUCE's order of preference
    juce::String defaultSans;
};

/** The font folders, scanned once per process as JUCE scans them. The scan runs on a thread of
    its own, begun by the first provider: it needs nothing of JUCE's that is unsafe there, and the
    window meanwhile starts its desktop, which takes longer. It has a FreeType library of its own,
    as typefaces opened before may be loading glyphs meanwhile. */
const std::shared_future<FontFolders>& fontFolderScan()
{
    static const auto scan = std::async (std::launch::async,
                                         []
                                         {
                                             auto faces = scanFontFolders (FreeTypeLibrary());
                                             auto defaultSans = defaultSansFamily (faces);
                                             return FontFolders { std::move (faces), std::move (defaultSans) };
                                         })
                                 .share();
    return scan;
}

const std::vector<FontFace>& allFaces()
{
    return fontFolderScan().get().faces;
}

/** The family a font's name means: JUCE's default sans-serif family for its placeholder. */
juce::String familyMeant (const juce::String& name)
{
    return name == juce::Font::getDefaultSansSerifFontName() ? fontFolderScan().get().defaultSans : name;
}

/** The style JUCE takes for a font of this family: the one asked for where the family has it,
    else the family's first; empty for a family not installed. */
juce::String styleMeant (const juce::String& family, const juce::String& style)
{
    const FontFace* first = nullptr;

    for (const auto& face : allFaces())
    {
        if (face.family != family)
            continue;

        if (face.style == style)
            return style;

        if (first == nullptr)
            first = &face;
    }

    return first != nullptr ? first->style : juce::String();
}

/** The face JUCE would open for this family and style. */
const FontFace* findFace (const juce::String& family, const juce::String& style)
{
    const auto match = [&family] (const juce::String& wanted) -> const FontFace*
    {
        for (const auto& face : allFaces())
            if (face.family == family && (wanted.isEmpty() || face.style.equalsIgnoreCase (wanted)))
                return &face;

        return nullptr;
    };

    for (const auto& wanted : { style, juce::String ("Regular"), juce::String() })
        if (const auto* face = match (wanted))
            return face;

    return nullptr;
}
} // namespace

TypefaceProvider::TypefaceProvider()
{
    fontFolderScan();

    // Another look and feel made the default by the host application is left in place.
    if (typeid (getDefaultLookAndFeel()) != typeid (juce::LookAndFeel_V4))
        return;

    setDefaultLookAndFeel (this);

    // Typefaces JUCE opened before the first provider are opened again from here when next asked
    // for. Those opened here stay in JUCE's cache for the windows to come, so it is cleared once.
    static bool cacheCleared = false;

    if (! std::exchange (cacheCleared, true))
        juce::Typeface::clearTypefaceCache();
}

TypefaceProvider::~TypefaceProvider()
{
    if (&getDefaultLookAndFeel() == this)
        setDefaultLookAndFeel (nullptr);
}

juce::Typeface::Ptr TypefaceProvider::getTypefaceForFont (const juce::Font& font)
{
    // Resolved as JUCE resolves it, without asking JUCE: that would scan the font folders a second
    // time and open a face of its own for each font.
    const auto family = familyMeant (font.getTypefaceName());
    const auto style = styleMeant (family, font.getTypefaceStyle());
    const auto* found = style.isNotEmpty() ? findFace (family, style) : nullptr;
    auto library = sharedLibrary();
    auto* face = found != nullptr ? library->openFace (found->file, found->index) : nullptr;

    if (face == nullptr)
        return juce::LookAndFeel_V4::getTypefaceForFont (font);

    return new OnDemandTypeface (library, face, family, style);
}

#else

TypefaceProvider::TypefaceProvider() = default;
TypefaceProvider::~TypefaceProvider() = default;

juce::Typeface::Ptr TypefaceProvider::getTypefaceForFont (const juce::Font& font)
{
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

#endif
