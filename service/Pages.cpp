/*
 * Puts together complete HTML pages as strings, with no templates and no state. The functions in
 * the pages namespace write a body and hand it to page, which adds the head, the styles and the
 * closing tags. Titles are escaped inside page, but bodies are inserted as they are, so each
 * function has to pass outside text through escaped before joining it in.
 */
#include "Pages.h"

// The ampersand has to go first: replaced later, it would turn a finished "&lt;" into "&amp;lt;".
// Both kinds of quotes are covered, so the result also fits inside an attribute.
static juce::String escaped (const juce::String& text)
{
    return text.replace ("&", "&amp;")
        .replace ("<", "&lt;")
        .replace (">", "&gt;")
        .replace ("\"", "&quot;")
        .replace ("'", "&#39;");
}

static juce::String page (const juce::String& title, const juce::String& body)
{
    return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + escaped (title)
           + " · TARN</title><style>"
             "body{font-family:sans-serif;background:#111;color:#eee;max-width:32em;margin:4em auto;padding:0 1em}"
             ".code{font-size:2.4em;letter-spacing:.15em;font-weight:bold;margin:.6em 0}"
             "button{font-size:1.1em;padding:.6em 1.4em;background:#ff5a1f;color:#fff;border:0;border-radius:6px}"
             "input{font-size:1em;padding:.4em;margin:.2em 0 .8em;width:100%}a{color:#ff8a50}"
             "</style></head><body>"
           + body + "</body></html>\n";
}

namespace pages
{
juce::String approval (const juce::String& code)
{
    // The form names no action, so the browser posts it back to the address of this page, which
    // carries the code.
    return page ("Connect the app", "<h1>Connect the TARN plug-in</h1>"
                                    "<p>Check that the plug-in shows this code:</p><div class=\"code\">"
                                        + escaped (code)
                                        + "</div><form method=\"post\"><button type=\"submit\">Connect the app</button>"
                                          "</form><p>Signed in as Demo Artist.</p>");
}

juce::String approved()
{
    return page ("Connected", "<h1>Connected</h1><p>The plug-in is signed in. You can go back to your DAW.</p>");
}

juce::String linkGone()
{
    return page ("Code not found", "<h1>This code isn't waiting any more</h1>"
                                   "<p>It expired or was used already. Start connecting again in the plug-in.</p>");
}

juce::String registration (const juce::String& next)
{
    // The hidden field carries next through the sign-up, so that the POST handler can redirect
    // there afterwards.
    return page ("Create your account", "<h1>Create your TARN account</h1><form method=\"post\" action=\"/register\">"
                                        "<input type=\"hidden\" name=\"next\" value=\""
                                            + escaped (next)
                                            + "\"><label>Artist name<input name=\"name\" required></label>"
                                              "<label>Email<input name=\"email\" type=\"email\" required></label>"
                                              "<button type=\"submit\">Sign up and continue</button></form>");
}

juce::String song (const juce::var& s)
{
    juce::String takes;

    // The song must have a "takes" array. A take without tempo reads as 0 and one without key as
    // empty, and those parts are skipped. Take 3 of the demo song shows "122 BPM" for 121.5.
    for (auto& t : *s["takes"].getArray())
    {
        takes << "<li>Take " << escaped (t["number"].toString());

        if ((double) t["bpm"] > 0)
            takes << " · " << juce::roundToInt ((double) t["bpm"]) << " BPM";

        if (t["key"].toString().isNotEmpty())
            takes << " · " << escaped (t["key"].toString());

        takes << " · " << t["files"].size() << " files</li>";
    }

    return page (s["title"].toString(), "<h1>" + escaped (s["title"].toString()) + "</h1><p>"
                                            + escaped (s["genre"].toString()) + "</p><ul>" + takes + "</ul>");
}

juce::String notFound()
{
    return page ("Not found", "<h1>Not found</h1><p>There is nothing at this address.</p>");
}

bool isLocalPath (const juce::String& path)
{
    // One leading slash means a path on this host, while "//name" would lead to another host.
    // Backslashes are refused because browsers read them as slashes.
    return path.startsWithChar ('/') && ! path.startsWith ("//") && ! path.containsChar ('\\');
}
} // namespace pages
