#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace trawl::test {

// What a run of the mailtrawl program gave: its exit status (-1 when it crashed or hung) and
// its two output streams.
struct ProcessResult
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Waits for a started mailtrawl, at most 30 s; a hung one is killed.
inline ProcessResult finishRun(QProcess &process)
{
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// Runs the mailtrawl program with arguments, standard input and environment. Its messages are
// the English ones unless the environment names a locale.
inline ProcessResult
runMailtrawl(const QStringList &arguments, const QByteArray &input = {},
             QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    if (!environment.contains(QStringLiteral("LC_ALL")))
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TRAWL_MAILTRAWL_BIN), arguments);
    if (!process.waitForStarted(10000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    return finishRun(process);
}

// Runs mailtrawl with its own data folder, so the state file is the test's.
inline ProcessResult runMailtrawlIn(const QString &dataHome, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    return runMailtrawl(arguments, {}, environment);
}

// A file's bytes, or none when it cannot be read.
inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace trawl::test
