#pragma once

#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/filechooser.h"
#include "mailtrawl/engine/prompter.h"
#include "mailtrawl/engine/searchstate.h"

#include "crawl/testjobs.h"
#include "results/fakechooser.h"
#include "support/manualclock.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <ostream>
#include <sys/resource.h>

// Failure messages show texts as texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace trawl::test {

// A state and a crawl over it that never starts a page job, for the commands that act on
// both.
class CrawlFixture : public ::testing::Test
{
protected:
    ManualClock clock;
    SearchState state;
    RecordingPrompter prompter;
    CrawlEngine crawl{state, clock, prompter, [] {
                          return std::unique_ptr<PageJob>();
                      }};
};

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// While it lives, no file of this process may grow beyond `bytes`: a write past the limit
// fails (EFBIG), also for root, as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace trawl::test
