#pragma once

#include "mailtrawl/ui/command.h"
#include "mailtrawl/ui/skin.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

class QCheckBox;

namespace trawl::ui {

// Gives a check box the window's own box: 11 by 11 points in a 13-point frame, blue with a
// white tick when checked, painted at any pixel ratio.
void useSkinCheckBox(QCheckBox *box);

/// A button that runs one command: paints one of its three pictures and changes
/// them with the mouse. While the pointer is over the button the button holds the mouse, so
/// that the move that leaves it reaches it; a point on the right or bottom edge is inside.
class SkinButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SkinButton)
    // Which picture shows: "normal", "hover" (also the disabled look of the command column),
    // "pressed".
    Q_PROPERTY(QString picture READ pictureName)

public:
    SkinButton(Command command, QWidget *parent);
    ~SkinButton() override;

    QString pictureName() const;
    // Assigns a picture; repaints only when it differs from the one shown.
    void setPicture(skin::Look look);

    // Inside by the button's own rule: 0 <= x <= width, 0 <= y <= height.
    bool isInside(const QPoint &pos) const;

signals:
    void clicked(Command command);
    // Every mouse move the button receives, inside or outside it.
    void mouseMoved(Command command);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void hold();
    void letGo();
    void forward(QMouseEvent *event);

    Command m_command;
    skin::Look m_look = skin::Look::Normal;
    bool m_holding = false;
    bool m_pressedInside = false;
};

/// An invisible control that reacts to the mouse: a caption hotspot, a page tab, a selector
/// mark, the drag band, the free space of the window.
class Hotspot final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Hotspot)

public:
    explicit Hotspot(QWidget *parent);

signals:
    void clicked();
    void pressed(Qt::MouseButton button);
    void mouseMoved();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};

/// A control that shows one picture: pages, the marker, the busy figure and animation, the
/// scroll arrows, the progress bar. The picture is drawn for the screen it is on.
class SkinPicture final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SkinPicture)
    // Which of its pictures shows, where it has several: a scroll arrow's look (0 up, 1 up
    // pressed, 2 down, 3 down pressed), the busy dial's frame.
    Q_PROPERTY(int picture READ picture)

public:
    using Painter = std::function<QPixmap(QSize size, qreal dpr)>;

    explicit SkinPicture(QWidget *parent, Painter painter = {});
    ~SkinPicture() override;

    void setPainter(Painter painter, int picture = 0);
    int picture() const { return m_picture; }

signals:
    void pressed(Qt::MouseButton button);
    void released();
    void mouseMoved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    Painter m_painter;
    int m_picture = 0;
};

} // namespace trawl::ui
