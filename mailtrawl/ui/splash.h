#pragma once

#include <QWidget>

#include <memory>

namespace trawl {
class Clock;
class Timer;
} // namespace trawl

namespace trawl::ui {

class MainWindow;

/// The splash: a borderless 600 x 340 picture in the middle of the screen that loads the
/// main window behind itself and gives way to it after two seconds, or at once on a click.
class Splash final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Splash)

public:
    static constexpr int ShowMs = 2000;

    Splash(MainWindow &main, Clock &clock, QWidget *parent = nullptr);
    ~Splash() override;

    // Loads the main window (its load restores the saved state) without showing it.
    void loadMainWindow();

    // "VERSION: " and the version, a line break, the release date as yyyy.mm.dd.
    static QString versionText();

signals:
    // The splash is gone and the main window shows.
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void giveWay();

    MainWindow &m_main;
    std::unique_ptr<Timer> m_giveWayTimer;
    bool m_done = false;
};

} // namespace trawl::ui
