#include "RootHelperChannel.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace RootHelperChannel
{
namespace
{
    constexpr std::uint64_t longestCommand = 64u << 20;
    constexpr char cancelledTag = 'c';
    constexpr char ranTag = 'r';

    bool writeAll (int fd, const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const char*> (data);

        while (size > 0)
        {
            const auto written = send (fd, bytes, size, MSG_NOSIGNAL);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return false;

            bytes += written;
            size -= static_cast<std::size_t> (written);
        }

        return true;
    }

    bool readAll (int fd, void* data, std::size_t size)
    {
        auto* bytes = static_cast<char*> (data);

        while (size > 0)
        {
            const auto got = read (fd, bytes, size);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                return false;

            bytes += got;
            size -= static_cast<std::size_t> (got);
        }

        return true;
    }

    std::string failure (const char* what)
    {
        return std::string (what) + ": " + std::strerror (errno);
    }

    /** The caller's standard streams and working folder, as the helper receives them.
    A stream the caller lacks is /dev/null; a working folder it cannot open is /.
*/
    class PassedDescriptors
    {
    public:
        PassedDescriptors()
        {
            const int flags[] = { O_RDONLY, O_WRONLY, O_WRONLY };

            for (int fd = 0; fd < 3; ++fd)
                descriptors[static_cast<std::size_t> (fd)] = fcntl (fd, F_GETFD) >= 0 ? fd : opened (open ("/dev/null", flags[fd] | O_CLOEXEC));

            auto folder = open (".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            descriptors[3] = opened (folder >= 0 ? folder : open ("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }

        ~PassedDescriptors()
        {
            for (const auto fd : owned)
                close (fd);
        }

        PassedDescriptors (const PassedDescriptors&) = delete;
        PassedDescriptors& operator= (const PassedDescriptors&) = delete;

        bool complete() const { return std::find (descriptors.begin(), descriptors.end(), -1) == descriptors.end(); }

        std::array<int, 4> descriptors { -1, -1, -1, -1 };

    private:
        int opened (int fd)
        {
            if (fd >= 0)
                owned.push_back (fd);

            return fd;
        }

        std::vector<int> owned;
    };

    bool sendRequest (int connection, const std::string& command, std::string& error)
    {
        const PassedDescriptors passed;

        if (! passed.complete())
            return (error = failure ("cannot open the descriptors to pass"), false);

        std::uint64_t length = command.size();
        iovec part { &length, sizeof (length) };
        alignas (cmsghdr) char control[CMSG_SPACE (sizeof (passed.descriptors))] {};
        msghdr message {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof (control);

        auto* header = CMSG_FIRSTHDR (&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN (sizeof (passed.descriptors));
        std::memcpy (CMSG_DATA (header), passed.descriptors.data(), sizeof (passed.descriptors));

        if (sendmsg (connection, &message, MSG_NOSIGNAL) != static_cast<ssize_t> (sizeof (length)))
            return (error = failure ("cannot send to the root helper"), false);

        if (! writeAll (connection, command.data(), command.size()))
            return (error = failure ("cannot send the command to the root helper"), false);

        return true;
    }
} // namespace

bool helperPresent()
{
    struct stat info
    {
    };

    return lstat (socketPath, &info) == 0 && S_ISSOCK (info.st_mode);
}

Reply runAsRoot (const std::string& command)
{
    Reply reply;
    const auto connection = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (connection < 0)
    {
        reply.error = failure ("cannot make a socket");
        return reply;
    }

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, socketPath, sizeof (address.sun_path) - 1);

    if (connect (connection, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
        reply.error = failure ("cannot reach the root helper");
    else if (sendRequest (connection, command, reply.error))
    {
        char tag = 0;
        std::int32_t status = 0;

        if (! readAll (connection, &tag, 1) || (tag != cancelledTag && tag != ranTag))
            reply.error = "the root helper gave no answer";
        else if (tag == ranTag && ! readAll (connection, &status, sizeof (status)))
            reply.error = "the root helper gave no status";
        else
        {
            reply.reached = true;
            reply.cancelled = tag == cancelledTag;
            reply.waitStatus = status;
        }
    }

    close (connection);
    return reply;
}

bool receive (int connection, Request& request, std::string& error)
{
    std::uint64_t length = 0;
    iovec part { &length, sizeof (length) };
    alignas (cmsghdr) char control[CMSG_SPACE (sizeof (request.descriptors))] {};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof (control);

    ssize_t got = 0;

    do
        got = recvmsg (connection, &message, MSG_CMSG_CLOEXEC | MSG_WAITALL);
    while (got < 0 && errno == EINTR);

    for (auto* header = CMSG_FIRSTHDR (&message); header != nullptr; header = CMSG_NXTHDR (&message, header))
    {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;

        const auto count = (header->cmsg_len - CMSG_LEN (0)) / sizeof (int);

        for (std::size_t i = 0; i < count; ++i)
        {
            int fd = -1;
            std::memcpy (&fd, CMSG_DATA (header) + i * sizeof (int), sizeof (int));

            if (i < request.descriptors.size())
                request.descriptors[i] = fd;
            else
                close (fd);
        }
    }

    if (got != static_cast<ssize_t> (sizeof (length)) || (message.msg_flags & MSG_CTRUNC) != 0)
        return (error = "a request without its header", false);

    if (std::find (request.descriptors.begin(), request.descriptors.end(), -1) != request.descriptors.end())
        return (error = "a request without its four descriptors", false);

    if (length > longestCommand)
        return (error = "a command longer than " + std::to_string (longestCommand) + " bytes", false);

    request.command.resize (static_cast<std::size_t> (length));

    if (! readAll (connection, request.command.data(), request.command.size()))
        return (error = "a request cut short", false);

    return true;
}

bool answerCancelled (int connection)
{
    return writeAll (connection, &cancelledTag, 1);
}

bool answerRan (int connection, int waitStatus)
{
    const auto status = static_cast<std::int32_t> (waitStatus);
    return writeAll (connection, &ranTag, 1) && writeAll (connection, &status, sizeof (status));
}
} // namespace RootHelperChannel
