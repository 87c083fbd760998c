#pragma once

#include "common/jobprotocol.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

namespace pagepull {

/// The server's side of the pipe to mailtrawl: frames in on standard input, frames out on
/// the standard output that claimFrameOutput() set aside.
class StdioLink final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StdioLink)

public:
    // Takes standard output for frames alone and points descriptor 1 at standard error, so
    // that no stray print can break the framing. Call before anything is printed; returns
    // the descriptor frames go to, or -1.
    static int claimFrameOutput();

    StdioLink(int inputFd, int outputFd, QObject *parent = nullptr);

    // Writes a whole frame; false when mailtrawl has gone.
    bool send(const QByteArray &frame);

signals:
    void frameReceived(const trawl::jobprotocol::Frame &frame);
    // Standard input ended (mailtrawl closed it or died), or a write failed.
    void closed();
    // Input that cannot be framed: the stream cannot be trusted any more.
    void corrupted();

private:
    void readInput();
    // Nothing more is read or written.
    void stop();

    int m_inputFd;
    int m_outputFd;
    QSocketNotifier m_notifier;
    trawl::jobprotocol::FrameReader m_reader{trawl::jobprotocol::Direction::ToServer};
    bool m_closed = false;
};

} // namespace pagepull
