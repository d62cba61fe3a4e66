/*
 * Tests how a second running instance passes a file to the first one through a Unix socket in a
 * shared folder, and how OpenRequests holds such files until the window is ready. The instance
 * that starts first serves; a later one on the same folder sends its command line, reports
 * handedOver and is destroyed. The tests then run the message loop until the file shows up in the
 * fixture's list. Because messages are served in order, a later file that has arrived proves that
 * the earlier messages were dealt with.
 */
#include "app/InstanceHandOver.h"
#include "app/OpenRequests.h"
#include "foundation/FileNameText.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

using namespace plakoris::test;

namespace
{
struct HandOverTest : public ::testing::Test
{
    // Neither this folder nor its parent is created by the fixture, so a plain startFirst() also
    // shows that start() creates them.
    juce::File handOverFolder() const { return folder.getChildFile ("settings/instance"); }

    /** Starts the first instance, collecting what it receives. */
    std::unique_ptr<InstanceHandOver> startFirst()
    {
        // The callback writes to the fixture's `received`, so the instance must not outlive the
        // fixture; as a local of the test body it goes first.
        auto first = std::make_unique<InstanceHandOver> (handOverFolder());
        EXPECT_EQ (first->start ("", [this] (const juce::String& file) { received.add (file); }),
                   InstanceHandOver::Result::serving);
        return first;
    }

    InstanceHandOver::Result startSecond (const juce::String& commandLine)
    {
        // This instance lives only for the call. Its callback fails the test, since an instance
        // that hands its file over must receive nothing.
        InstanceHandOver second (handOverFolder());
        return second.start (commandLine, [] (const juce::String&) { ADD_FAILURE() << "second instance received"; });
    }

    TemporaryFolder folder;
    juce::StringArray received;
};
} // namespace

TEST_F (HandOverTest, SecondInstanceHandsItsFileToTheFirst)
{
    const auto first = startFirst();

    struct stat info {};
    ASSERT_EQ (::stat (handOverFolder().getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: 0700 gives access to the owner
    // alone.
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    EXPECT_EQ (startSecond ("-someOption \"/home/u/my show.plakor\""), InstanceHandOver::Result::handedOver);
    EXPECT_EQ (startSecond ("-onlyOptions"), InstanceHandOver::Result::handedOver);
    // Hand-overs are served in order: once a later one arrives, the options-only one is done.
    EXPECT_EQ (startSecond ("/tmp/later.plakor"), InstanceHandOver::Result::handedOver);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return received.size() >= 2; }));
    // Three hand-overs give two entries: the quotes keep the name with a blank in one piece, and a
    // command line of options alone adds nothing.
    EXPECT_EQ (received, juce::StringArray ({ "/home/u/my show.plakor", "/tmp/later.plakor" }));
}

TEST_F (HandOverTest, ARelativeFileIsTheOneInTheSecondInstancesFolder)
{
    const auto first = startFirst();
    const auto elsewhere = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());

    // The working directory belongs to the whole process, and here both instances share one
    // process, so the change may cover only the start of the second.
    const auto ownFolder = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (elsewhere.setAsCurrentWorkingDirectory());
    const auto result = startSecond ("second.plakor");
    // The first instance resolves names in its own folder.
    ASSERT_TRUE (ownFolder.setAsCurrentWorkingDirectory());

    EXPECT_EQ (result, InstanceHandOver::Result::handedOver);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return received.size() >= 1; }));
    EXPECT_EQ (received.joinIntoString ("|"), elsewhere.getChildFile ("second.plakor").getFullPathName());
}

TEST_F (HandOverTest, GarbageAndOversizedMessagesChangeNothing)
{
    const auto first = startFirst();
    // Never started, so it does not serve; it only sends bytes to the instance that does.
    const InstanceHandOver client (handOverFolder());

    const juce::String prefix (InstanceHandOver::messagePrefix);
    juce::MemoryBlock oversized;
    // A correct prefix comes first, so that this message is not dropped merely for lacking one;
    // setSize() keeps it and fills the rest with zeros.
    oversized.append (prefix.toRawUTF8(), prefix.getNumBytesAsUTF8());
    oversized.setSize (InstanceHandOver::maxMessageBytes + 100, true);
    juce::MemoryBlock noPrefix ("/etc/passwd", 11);
    juce::MemoryBlock embeddedZero (prefix.toRawUTF8(), prefix.getNumBytesAsUTF8());
    // The length is given because a C string would end at the zero: 6 bytes before it, the zero
    // itself and 9 after make 16.
    embeddedZero.append ("/tmp/a\0/b.plakor", 16);

    for (auto* message : { &oversized, &noPrefix, &embeddedZero })
        client.sendRaw (*message);

    // Still serving, and served in order: once the later hand-over arrives, the garbage
    // has been read and dropped.
    EXPECT_EQ (startSecond ("/tmp/after.plakor"), InstanceHandOver::Result::handedOver);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return received.contains ("/tmp/after.plakor"); }));
    EXPECT_EQ (received, juce::StringArray ({ "/tmp/after.plakor" })) << received.joinIntoString ("|");
}

TEST_F (HandOverTest, AFileNameThatIsNotUtf8ArrivesWithItsBytes)
{
    const auto first = startFirst();
    const auto bytesOf = [] (const juce::String& s) { return std::string (s.toRawUTF8()); };

    // Latin-1 names: the receiver opens or refuses them by name, so they must not be lost
    // or changed on the way.
    const std::string names[] = { "/tmp/caf\xe9.plakor", "/tmp/my \xff\xfe show.plakor" };

    for (const auto& name : names)
    {
        // Put together as bytes and converted in one go, as the names are no valid UTF-8.
        const auto commandLine = "-option \"" + name + "\"";
        EXPECT_EQ (startSecond (VxLib::FileNameText::fromRawBytes (commandLine.data(), commandLine.size())),
                   InstanceHandOver::Result::handedOver);
    }

    ASSERT_TRUE (runMessageLoopUntil ([this] { return received.size() >= 2; }));
    EXPECT_EQ (bytesOf (received[0]), names[0]);
    EXPECT_EQ (bytesOf (received[1]), names[1]);
}

TEST_F (HandOverTest, StaleSocketIsReplacedAndFolderIsClosed)
{
    // An instance that died left its socket: bound, never served.
    handOverFolder().createDirectory();
    ::chmod (handOverFolder().getFullPathName().toRawUTF8(), 0755);
    const auto socketPath = handOverFolder().getChildFile (InstanceHandOver::socketName).getFullPathName();
    // Closing a bound Unix socket leaves its file on disk, and a new bind() to that path fails
    // while the file is there. The first instance therefore has to clear it away before it can
    // serve.
    const int stale = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy (address.sun_path, socketPath.toRawUTF8());
    ASSERT_EQ (::bind (stale, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    ::close (stale);

    const auto first = startFirst();
    struct stat info {};
    ASSERT_EQ (::stat (handOverFolder().getFullPathName().toRawUTF8(), &info), 0);
    // The folder existed with 0755, so this shows that start() also narrows a folder it did not
    // create.
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    EXPECT_EQ (startSecond ("/tmp/x.plakor"), InstanceHandOver::Result::handedOver);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return received.contains ("/tmp/x.plakor"); }));
}

TEST_F (HandOverTest, FolderThatIsALinkIsRefused)
{
    const auto target = folder.getChildFile ("elsewhere");
    target.createDirectory();
    // symlink() needs the parent folder, while the hand-over folder itself must not exist yet,
    // because the link takes its name.
    handOverFolder().getParentDirectory().createDirectory();
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), handOverFolder().getFullPathName().toRawUTF8()), 0);

    InstanceHandOver instance (handOverFolder());
    // The link's target is an ordinary folder that could be used, so the refusal is due to the
    // link.
    EXPECT_EQ (instance.start ("", [] (const juce::String&) {}), InstanceHandOver::Result::failed);
}

TEST (OpenRequests, FileHandedOverBeforeTheWindowWins)
{
    juce::StringArray opened;
    auto opener = [&opened] (const juce::String& file, bool discard) { opened.add (file + (discard ? " discard" : " ask")); };

    {
        OpenRequests requests;
        requests.handOver ("/handed/over.plakor");
        EXPECT_EQ (requests.getPendingFile(), "/handed/over.plakor");
        // Both a pending file and one from the command line are present now; the check below shows
        // that only the pending one is opened.
        requests.windowReady (opener, "/command/line.plakor");
        EXPECT_TRUE (opened.isEmpty()); // posted, after start-up has returned
        runMessageLoopFor (20);
        EXPECT_EQ (opened, juce::StringArray ({ "/handed/over.plakor discard" }));

        // Once the window exists, a hand-over asks about unsaved changes.
        requests.handOver ("/later.plakor");
        requests.handOver ("");
        // No message loop ran since the last check, so a hand-over to a ready window calls the
        // opener at once. The empty name added nothing.
        EXPECT_EQ (opened, juce::StringArray ({ "/handed/over.plakor discard", "/later.plakor ask" }));
    }

    opened.clear();
    {
        OpenRequests requests;
        // The block ends before the loop runs, so the request is still queued when its owner is
        // destroyed. `opener` and `opened` live on and would show a late call.
        requests.windowReady (opener, "/command/line.plakor");
    }
    // The posted request finds its owner gone.
    runMessageLoopFor (20);
    EXPECT_TRUE (opened.isEmpty());
}
