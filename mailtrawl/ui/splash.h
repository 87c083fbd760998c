#pragma once

#include <QWidget>

#include <memory>

class QLabel;

namespace trawl {
class Clock;
class Timer;
} // namespace trawl

namespace trawl::ui {

class MainWindow;

/// The splash Form2: a borderless 600 x 340 picture in the middle of the screen that loads the
/// main window behind itself and gives way to it after two seconds, or at once on a click.
class Form2 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form2)

public:
    static constexpr int ShowMs = 2000;

    Form2(MainWindow &main, Clock &clock, QWidget *parent = nullptr);
    ~Form2() override;

    // Loads the main window (its load restores the saved state) without showing it.
    void Form_Load();
    void Timer1_Timer();
    void Form_Click();

    // "VERSION: " and the version, a line break, the release date as yyyy.mm.dd.
    static QString versionText();

    QLabel *Label1 = nullptr;
    Timer &Timer1() const { return *m_timer1; }

signals:
    // The splash is gone and the main window shows.
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void giveWay();

    MainWindow &m_main;
    std::unique_ptr<Timer> m_timer1;
    bool m_done = false;
};

} // namespace trawl::ui
