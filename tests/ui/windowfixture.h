#pragma once

#include "mailtrawl/engine/filechooser.h"
#include "mailtrawl/engine/messages.h"
#include "mailtrawl/engine/pagepulljob.h"
#include "mailtrawl/engine/pagepulllink.h"
#include "mailtrawl/ui/language.h"
#include "mailtrawl/ui/mainwindow.h"
#include "mailtrawl/ui/uitexts.h"

#include "ui/sessionprobe.h"

#include "crawl/testjobs.h"
#include "results/fakechooser.h"
#include "support/manualclock.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace trawl::test {

// The window's language as the program starts it: the locale's unless the settings say
// otherwise. Called once the test's settings folder is set, before the first window text;
// returns "en" or "zh" (for the screenshots' folders).
inline QString startWindowLanguage()
{
    return ui::installWindowLanguage() ? QStringLiteral("en") : QStringLiteral("zh");
}

// A window test's start: its data and settings in data's folder, the window's language started
// as the program starts it. Returns the folder made for its screenshots, by language and pixel
// ratio; empty when data or the folder is not there.
inline QString startWindowTest(const QTemporaryDir &data)
{
    if (!data.isValid())
        return {};
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(data.filePath(QStringLiteral("config"))));
    const QString language = startWindowLanguage();
    const qreal dpr = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QString shots = QStringLiteral(TRAWL_SCREENSHOT_DIR "/%1/dpr%2").arg(language).arg(dpr);
    return QDir().mkpath(shots) ? shots : QString();
}

// The hint that counts the addresses found.
inline QString countHint(int addresses)
{
    return Messages::tr("已经找到的邮件地址，当前数量为") + QString::number(addresses);
}

// Which stored picture a command button shows ("normal", "hover", "pressed").
inline QString pictureOf(QWidget *button)
{
    return button->property("picture").toString();
}

/// A window over its own session, as the program composes it, with the user's answers and
/// file choices given by the test and a clock the test moves. The state file lives in a
/// temporary folder.
struct WindowFixture
{
    explicit WindowFixture(bool withFetchServer = false, bool load = true)
    {
        PageJobFactory jobs;
        if (withFetchServer) {
            PagePullLink::Options options;
            options.executable = QStringLiteral(TRAWL_PAGEPULL_BIN);
            link = std::make_unique<PagePullLink>(options);
            jobs = [this] {
                return std::make_unique<PagePullJob>(*link);
            };
        } else {
            jobs = [] {
                return std::unique_ptr<PageJob>();
            };
        }
        session = std::make_unique<Session>(clock, prompter, chooser, jobs);
        window = std::make_unique<ui::MainWindow>(*session, clock);
        if (load)
            window->load();
    }

    ~WindowFixture()
    {
        window.reset();
        session.reset();
        link.reset();
    }

    template<typename T = QWidget> T *find(const QString &name) const
    {
        return window->findChild<T *>(name);
    }

    // The text of the hint line at the window's foot.
    QString hint() const { return find<QLabel>(QStringLiteral("hintLine"))->text(); }

    // One of the window's timers, by its object name ("markerTimer", "exitTimer").
    Timer *timer(const QString &name) const { return window->findChild<Timer *>(name); }

    // A tick of a timer of the window's clock.
    void advance(qint64 ms) { clock.advance(ms); }

    ManualClock clock;
    RecordingPrompter prompter;
    FakeChooser chooser;
    std::unique_ptr<PagePullLink> link;
    std::unique_ptr<Session> session;
    std::unique_ptr<ui::MainWindow> window;
};

// The advanced settings, opened from the menu.
inline QDialog *openSettings(const WindowFixture &f)
{
    QTest::mouseClick(f.find("settingsItem"), Qt::LeftButton);
    auto *dialog = f.find<QDialog>("SettingsDialog");
    if (dialog && !QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    return dialog;
}

} // namespace trawl::test
