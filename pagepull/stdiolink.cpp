/*
 * Carries frames over a pair of descriptors. The notifier calls readInput() when bytes arrive;
 * they go into m_reader, and complete frames leave through frameReceived. Sending blocks until the
 * whole frame is written. End of input, a failed write or a corrupt stream sets m_closed, after
 * which both directions do nothing.
 */
#include "pagepull/stdiolink.h"

#include <QPointer>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace pagepull {

namespace {

constexpr qsizetype ReadChunkBytes = 64 * 1024;

} // namespace

int StdioLink::claimFrameOutput()
{
    // Asks for a descriptor of 3 or above, clear of the three standard ones, and closed in any
    // program this one executes.
    const int frames = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (frames < 0)
        return -1;
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        ::close(frames);
        return -1;
    }
    return frames;
}

StdioLink::StdioLink(int inputFd, int outputFd, QObject *parent)
    : QObject(parent), m_inputFd(inputFd), m_outputFd(outputFd),
      m_notifier(inputFd, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &StdioLink::readInput);
}

bool StdioLink::send(const QByteArray &frame)
{
    if (m_closed)
        return false;
    const char *data = frame.constData();
    qsizetype left = frame.size();
    // A pipe may take part of a frame; the rest must follow before another frame starts.
    while (left > 0) {
        const ssize_t written = ::write(m_outputFd, data, size_t(left));
        if (written > 0) {
            data += written;
            left -= written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // mailtrawl reads from its event loop; wait until the pipe has room again.
            pollfd waitFor{m_outputFd, POLLOUT, 0};
            // Waits without a time limit. Any poll result, an error on the pipe included, leads
            // back to write(), which reports the actual failure.
            if (::poll(&waitFor, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        std::fprintf(stderr, "pagepull: lost the pipe to mailtrawl\n");
        // Closed before the signal, so a handler that calls send() gets false.
        stop();
        emit closed();
        return false;
    }
    return true;
}

void StdioLink::stop()
{
    m_closed = true;
    m_notifier.setEnabled(false);
}

void StdioLink::readInput()
{
    if (m_closed)
        return;
    char buffer[ReadChunkBytes];
    const ssize_t got = ::read(m_inputFd, buffer, sizeof buffer);
    if (got < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            return;
    }
    // Zero is the end of input; the remaining read errors end the link the same way.
    if (got <= 0) {
        stop();
        emit closed();
        return;
    }
    m_reader.append(QByteArrayView(buffer, got));

    // A handler may end the program's loop or close us; stop reading frames then.
    const QPointer<StdioLink> self(this);
    trawl::jobprotocol::Frame frame;
    for (;;) {
        switch (m_reader.next(frame)) {
        case trawl::jobprotocol::ReadStatus::NeedMore:
            return;
        case trawl::jobprotocol::ReadStatus::Ready:
            emit frameReceived(frame);
            // self comes first: m_closed can't be read once the link is deleted.
            if (!self || m_closed)
                return;
            break;
        // Costs one message and the loop reads on, whereas Corrupt ends the link.
        case trawl::jobprotocol::ReadStatus::Rejected:
            std::fprintf(stderr, "pagepull: skipped a message it does not take\n");
            break;
        case trawl::jobprotocol::ReadStatus::Corrupt:
            std::fprintf(stderr, "pagepull: unreadable input from mailtrawl\n");
            stop();
            emit corrupted();
            return;
        }
    }
}

} // namespace pagepull
