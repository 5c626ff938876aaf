/*
 * Points three environment variables at a new directory for as long as the object lives, then puts
 * the old values back and deletes the directory. The environment belongs to the whole process, so
 * objects that overlap must be destroyed in reverse order of creation.
 */
#pragma once

#include <JuceHeader.h>

#include <cstdlib>

// Stand-in for TestProfile until it is available: a fresh HOME, XDG_CONFIG_HOME and TMPDIR.
class TempHome
{
public:
    TempHome()
    {
        root = juce::File (juce::String (std::getenv ("TMPDIR") != nullptr ? std::getenv ("TMPDIR") : "/tmp"))
                   .getNonexistentChildFile ("tarn-test-", "", false);
        root.createDirectory();
        remember ("HOME", root);
        remember ("XDG_CONFIG_HOME", root.getChildFile (".config"));
        remember ("TMPDIR", root.getChildFile ("tmp"));
    }

    ~TempHome()
    {
        for (int i = 0; i < names.size(); ++i)
        {
            // A variable that was unset is removed again, since an empty value is not the same as
            // none.
            if (hadValue[i])
                setenv (names[i].toRawUTF8(), oldValues[i].toRawUTF8(), 1);
            else
                unsetenv (names[i].toRawUTF8());
        }

        root.deleteRecursively();
    }

    juce::File home() const { return root; }
    juce::File musicDir() const { return root.getChildFile ("Music"); }

private:
    void remember (const char* name, const juce::File& dir)
    {
        dir.createDirectory();
        names.add (name);
        hadValue.add (std::getenv (name) != nullptr);
        // Copied before setenv(), which may invalidate the pointer getenv() returned.
        oldValues.add (hadValue.getLast() ? juce::String (std::getenv (name)) : juce::String());
        setenv (name, dir.getFullPathName().toRawUTF8(), 1);
    }

    juce::File root;
    juce::StringArray names, oldValues;
    juce::Array<bool> hadValue;
};
