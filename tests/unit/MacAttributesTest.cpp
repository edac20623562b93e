#include "dialog/run/PresetCopy.h"

#include <gtest/gtest.h>

#include "TemporaryFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#if defined(__APPLE__)
    #include <sys/xattr.h>
#endif

namespace
{
/** One of the extended attributes a preset saved on a Mac may carry, as its bytes. */
struct MacAttribute
{
    const char* description;
    const char* name;
    std::string value;
};

std::string finderInfo()
{
    // Type 'TEXT', creator 'ttxt', then Finder's flags with a colour label; 32 bytes.
    std::string info ("TEXTttxt\x00\x0c", 10);
    info.resize (32, '\0');
    return info;
}

std::string userTags()
{
    // A binary property list of the tags "Red" (colour 6) and "Presets" (no colour), as Finder writes them.
    static const unsigned char plist[] = {
        0x62,
        0x70,
        0x6c,
        0x69,
        0x73,
        0x74,
        0x30,
        0x30,
        0xa2,
        0x01,
        0x02,
        0x55,
        0x52,
        0x65,
        0x64,
        0x0a,
        0x36,
        0x59,
        0x50,
        0x72,
        0x65,
        0x73,
        0x65,
        0x74,
        0x73,
        0x0a,
        0x30,
        0x08,
        0x0b,
        0x11,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x01,
        0x01,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x03,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x1b
    };
    return std::string (reinterpret_cast<const char*> (plist), sizeof (plist));
}

std::string resourceFork()
{
    // 100 KB of bytes that change along the fork, so a fork cut short or shifted differs.
    std::string fork (100 * 1024, '\0');

    for (std::size_t i = 0; i < fork.size(); ++i)
        fork[i] = static_cast<char> ((i * 31 + i / 251) & 0xff);

    return fork;
}

const std::vector<MacAttribute>& macAttributes()
{
    static const std::vector<MacAttribute> attributes {
        { "Finder info", "com.apple.FinderInfo", finderInfo() },
        { "Finder tags", "com.apple.metadata:_kMDItemUserTags", userTags() },
        { "a resource fork of 100 KB", "com.apple.ResourceFork", resourceFork() },
        { "the quarantine of a download", "com.apple.quarantine", "0083;5e5d3c80;Safari;8C2F4B0E-6D1A-4F3B-9A57-2E1C0D9B7A11" },
    };
    return attributes;
}

#if defined(__APPLE__)
std::string attributeOf (const std::string& path, const char* name)
{
    const auto size = getxattr (path.c_str(), name, nullptr, 0, 0, XATTR_NOFOLLOW);

    if (size < 0)
        return std::string ("(none: ") + std::strerror (errno) + ")";

    std::string value (static_cast<std::size_t> (size), '\0');
    return getxattr (path.c_str(), name, value.data(), value.size(), 0, XATTR_NOFOLLOW) == size ? value : "(changed while read)";
}

std::string contentOf (const std::string& path)
{
    std::string content;
    const auto fd = open (path.c_str(), O_RDONLY | O_NOFOLLOW);

    if (fd < 0)
        return "(cannot be opened)";

    char buffer[4096];

    for (ssize_t got; (got = read (fd, buffer, sizeof (buffer))) > 0;)
        content.append (buffer, static_cast<std::size_t> (got));

    close (fd);
    return content;
}

bool operator== (const timespec& one, const timespec& other) { return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec; }
#endif

TEST (MacAttributes, EachArrivesWithAnOldPresetByteForByteWithItsModeAndTimes)
{
#if ! defined(__APPLE__)
    std::string names;

    for (const auto& attribute : macAttributes())
        names += (names.empty() ? "" : ", ") + std::string (attribute.name);

    GTEST_SKIP() << "these are a Mac's own extended attributes (" << names
                 << "), which no other system has; here the copy keeps the user.* attributes instead";
#else
    const TestSupport::TemporaryFolder folder ("uninstaller-mac-attributes");
    const auto source = folder / "old", target = folder / "new";
    ASSERT_EQ (mkdir (source.c_str(), 0755), 0);

    const auto from = source + "/Warm Pad.preset";
    const std::string content (5000, 'p');
    {
        const auto fd = open (from.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE (fd, 0) << std::strerror (errno);
        ASSERT_EQ (write (fd, content.data(), content.size()), static_cast<ssize_t> (content.size()));
        close (fd);
    }

    for (const auto& attribute : macAttributes())
        ASSERT_EQ (setxattr (from.c_str(), attribute.name, attribute.value.data(), attribute.value.size(), 0, XATTR_NOFOLLOW), 0)
            << attribute.description << " cannot be set here: " << std::strerror (errno);

    // An old preset: saved years ago, readable by its owner's group. The times
    // last, since writing an attribute may change them.
    ASSERT_EQ (chmod (from.c_str(), 0640), 0);
    const timespec times[] = { { 1325419200, 123456789 }, { 1262347200, 987654321 } }; // read 2012, saved 2010
    ASSERT_EQ (utimensat (AT_FDCWD, from.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << std::strerror (errno);

    const juce::File sourceFolder (juce::String (source.c_str())), targetFolder (juce::String (target.c_str()));
    PresetCopy transfer (sourceFolder, targetFolder);
    transfer.run();
    ASSERT_EQ (transfer.getFailures(), juce::StringArray()) << transfer.getFailureReasons().joinIntoString ("; ");
    ASSERT_EQ (transfer.getCopied(), juce::StringArray ("Warm Pad.preset"));

    // Its times first: reading the copy would change when it was last read.
    const auto to = target + "/Warm Pad.preset";
    struct stat info;
    ASSERT_EQ (lstat (to.c_str(), &info), 0);
    EXPECT_TRUE (S_ISREG (info.st_mode));
    EXPECT_EQ (info.st_mode & 07777, 0640u);
    EXPECT_TRUE (info.st_mtimespec == times[1]) << "modified at " << info.st_mtimespec.tv_sec << "." << info.st_mtimespec.tv_nsec;
    EXPECT_TRUE (info.st_atimespec == times[0]) << "read at " << info.st_atimespec.tv_sec << "." << info.st_atimespec.tv_nsec;

    for (const auto& attribute : macAttributes())
    {
        const auto copied = attributeOf (to, attribute.name);
        EXPECT_EQ (copied.size(), attribute.value.size()) << attribute.description;
        EXPECT_TRUE (copied == attribute.value) << attribute.description << " did not arrive byte for byte";
    }

    EXPECT_TRUE (contentOf (to) == content) << "the preset's bytes did not arrive as they were";
#endif
}
} // namespace
