#include "ApiRig.h"
#include "api/LocalFiles.h"

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const uid_t nobody = 65534;

void linkTo (const juce::File& file, const char* target)
{
    ASSERT_EQ (::symlink (target, file.getFullPathName().toRawUTF8()), 0);
}

void makeFifo (const juce::File& file)
{
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
}

void fillWith (const juce::File& file, char c, int count)
{
    file.replaceWithText (juce::String::repeatedString (juce::String::charToString (c), count));
}

// Root reads a file whatever its mode. While one of these lives, the calling thread (and the
// threads it starts) takes the file identity of another user, which also drops root's power to
// override file modes; the profile is opened up so that this user reaches the app folder, owns it,
// and meets the file that nobody may read.
class UnreadableForThisThread
{
public:
    UnreadableForThisThread (const TestProfile& profile, const juce::File& file)
    {
        ::chmod (file.getFullPathName().toRawUTF8(), 0);

        if (::geteuid() != 0)
        {
            works = true;
            return;
        }

        ::chmod (profile.home().getFullPathName().toRawUTF8(), 0711);

        if (::chown (file.getParentDirectory().getFullPathName().toRawUTF8(), nobody, nobody) == 0)
        {
            ::setfsuid (nobody);
            switched = works = ::setfsuid ((uid_t) -1) == nobody;
        }
    }

    ~UnreadableForThisThread()
    {
        if (switched)
            ::setfsuid (0);
    }

    bool works = false;

private:
    bool switched = false;
};
} // namespace

// The client reads its two files while a DAW scans its plug-ins: whatever is found there must
// neither hang nor exhaust the host, and only a small regular file counts.
TEST (LocalFiles, ServerFileCountsOnlyWhenItIsASmallReadableFile)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& server)> make;
        juce::String base;
    };

    const juce::String standard (TARN_DEFAULT_BASE_URL);
    const Case cases[] = {
        { "missing", [] (const juce::File&) {}, standard },
        { "a FIFO", makeFifo, standard },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, standard },
        { "a 1 MB file", [] (const juce::File& f) { fillWith (f, 'h', 1 << 20); }, standard },
        { "a link to /dev/zero", [] (const juce::File& f) { linkTo (f, "/dev/zero"); }, standard },
        { "a file with a NUL byte",
          [] (const juce::File& f) { f.replaceWithData ("https://a.example\0https://b.example", 35); }, standard },
        { "empty", [] (const juce::File& f) { f.replaceWithText ({}); }, {} },
        // A user may keep the file elsewhere and link it.
        { "a link to a small file",
          [] (const juce::File& f)
          {
              const auto real = f.getSiblingFile ("real.txt");
              real.replaceWithText ("https://linked.example/\n");
              linkTo (f, real.getFullPathName().toRawUTF8());
          },
          "https://linked.example" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestProfile profile;
        c.make (profile.appDir().getChildFile ("server.txt"));

        EXPECT_EQ (TarnApi().getBaseUrl(), c.base); // returns at all: a FIFO is not waited on
    }
}

TEST (LocalFiles, UnreadableServerFileGivesTheDefaultAddress)
{
    TestProfile profile;
    const auto server = profile.appDir().getChildFile ("server.txt");
    server.replaceWithText ("https://unreadable.example");

    juce::String base;
    {
        const UnreadableForThisThread unreadable (profile, server);

        if (! unreadable.works)
            GTEST_SKIP() << "this thread can't take another user's file identity, so root reads every file";

        base = TarnApi().getBaseUrl();
    }

    EXPECT_EQ (base, TARN_DEFAULT_BASE_URL);
}

// A stored token that can't travel in a header as it is counts as no token: nothing of it
// reaches the service, and no header can be smuggled in with it.
TEST (LocalFiles, StoredTokenIsSentOnlyWhenItIsUsable)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& tokenFile)> make;
        juce::String token;
    };

    const auto storing = [] (juce::String text) { return [text] (const juce::File& f) { f.replaceWithText (text); }; };
    const Case cases[] = {
        { "usable, with a line break after it", storing ("good-token_1.2~\n"), "good-token_1.2~" },
        { "a FIFO", makeFifo, {} },
        { "a link to /dev/zero", [] (const juce::File& f) { linkTo (f, "/dev/zero"); }, {} },
        { "300 KB", [] (const juce::File& f) { fillWith (f, 't', 300 * 1024); }, {} },
        { "CR LF inside", storing ("abc\r\nX-Injected: yes"), {} },
        { "a space inside", storing ("abc def"), {} },
        { "not ASCII", storing (juce::String::fromUTF8 ("t\xc3\xb6ken")), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ApiRig rig;
        c.make (rig.profile.appDir().getChildFile ("plugin.token"));
        rig.api = std::make_unique<TarnApi>();

        EXPECT_EQ (rig.api->currentToken(), c.token);
        rig.call ("/api/desktop/me", "GET");
        const auto headers = rig.requestsTo ("/api/desktop/me").getLast()["headers"];

        if (c.token.isEmpty())
            EXPECT_FALSE (headers.hasProperty ("Authorization"));
        else
            EXPECT_EQ (headers["Authorization"].toString(), "Bearer " + c.token);

        EXPECT_FALSE (headers.hasProperty ("X-Injected"));
    }
}

// The sign-in refuses a token it can't use: setToken keeps nothing of one, in memory or on disk.
TEST (LocalFiles, SetTokenKeepsOnlyUsableTokens)
{
    struct Case
    {
        const char* name;
        juce::String token;
        bool usable;
    };

    const Case cases[] = {
        { "the printable ends", "!~", true },
        { "4096 characters", juce::String::repeatedString ("a", maxTokenLength), true },
        { "4097 characters", juce::String::repeatedString ("a", maxTokenLength + 1), false },
        { "CR LF inside", "abc\r\nX-Injected: yes", false },
        { "a space inside", "abc def", false },
        { "a space after", "abc ", false },
        { "a tab inside", "abc\tdef", false },
        { "DEL inside",
          "abc\x7f"
          "def",
          false },
        { "not ASCII", juce::String::fromUTF8 ("t\xc3\xb6ken"), false },
        { "300 KB", juce::String::repeatedString ("t", 300 * 1024), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (isAcceptableToken (c.token), c.usable);

        TestProfile profile;
        const auto tokenFile = profile.appDir().getChildFile ("plugin.token");
        TarnApi signedOut;
        signedOut.setToken (c.token);
        EXPECT_EQ (signedOut.isSignedIn(), c.usable);
        EXPECT_EQ (tokenFile.existsAsFile(), c.usable);

        TarnApi signedIn;
        signedIn.setToken ("good-token");
        signedIn.setToken (c.token);
        const auto kept = c.usable ? c.token : juce::String ("good-token");
        EXPECT_EQ (signedIn.currentToken(), kept);
        EXPECT_EQ (tokenFile.loadFileAsString(), kept);
        EXPECT_EQ (TarnApi().currentToken(), kept);
    }
}
