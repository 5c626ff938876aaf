/*
 * Builds a catalogue's JSON text in memory from three counts alone, so equal counts give equal
 * text and a benchmark can read any size without asking a service.
 */
#pragma once

#include <string>

// A catalogue in the service's shape: songs with takes, each take with files (a mix, then stems).
inline std::string catalogueOf (int songs, int takesPerSong, int filesPerTake)
{
    static const char* const names[] = { "Mix", "Vocals", "Drums", "Bass", "Guitar", "Piano", "Other" };
    std::string text = "[";

    for (int s = 0; s < songs; ++s)
    {
        // Counting from 100000 keeps the number at six digits for up to 900000 songs.
        const auto songId = "song-" + std::to_string (100000 + s);
        // The comma precedes every item but the first, so none trails and zero songs give "[]".
        text += (s > 0 ? ",{\"id\":\"" : "{\"id\":\"") + songId + "\",\"title\":\"Song number " + std::to_string (s)
                + "\",\"genre\":\"Synthwave\",\"access\":\"owner\",\"takes\":[";

        for (int t = 0; t < takesPerSong; ++t)
        {
            const auto takeId = songId + "-take-" + std::to_string (t + 1);
            text += (t > 0 ? ",{\"id\":\"" : "{\"id\":\"") + takeId + "\",\"number\":" + std::to_string (t + 1)
                    + ",\"bpm\":121.5,\"key\":\"A minor\",\"files\":[";

            for (int f = 0; f < filesPerTake; ++f)
            {
                // Names start over after seven files: f = 7 is "Mix" again, of kind "mix".
                const std::string name = names[f % 7];
                text += (f > 0 ? ",{\"name\":\"" : "{\"name\":\"") + name + "\",\"kind\":\""
                        + (f % 7 == 0 ? "mix" : "stem") + "\",\"file\":\"" + takeId + "-" + name + "\"}";
            }

            text += "]}";
        }

        text += "]}";
    }

    return text + "]";
}
