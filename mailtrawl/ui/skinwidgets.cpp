#include "mailtrawl/ui/skinwidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleOption>

namespace trawl::ui {

namespace {

class CheckBoxStyle final : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)
            return 13;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const bool on = option->state & State_On;
        const bool enabled = option->state & State_Enabled;
        // A 13-pixel indicator at the origin gives a box from 1.5 to 11.5. The 1-wide pen is
        // centred on that edge, so its stroke covers whole pixels at ratio 1.
        const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor(on ? 0x2a5fae : 0x6b7c93), 1));
        // Disabled is tested first, so it decides the fill even for a checked box.
        painter->setBrush(QColor(!enabled ? 0xe4e8ee : on ? 0x2f6fd0 : 0xfafafa));
        painter->drawRoundedRect(box, 2, 2);
        if (on) {
            QPainterPath tick;
            // The tick is in fractions of the box and scales with it: for that 10-wide box it runs
            // (3.7, 6.7), (5.7, 8.7), (9.3, 4.3).
            tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
            tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
            tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.28);
            painter->setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        }
        painter->restore();
    }
};

} // namespace

void useSkinCheckBox(QCheckBox *box)
{
    // One style serves every box, because setStyle() does not take ownership. It is made on the
    // first call, so the application object must already exist.
    static auto *style = [] {
        auto *made = new CheckBoxStyle;
        made->setParent(qApp); // goes with the application
        return made;
    }();
    box->setStyle(style);
}

SkinButton::SkinButton(Command command, QWidget *parent) : QWidget(parent), m_command(command)
{
    setObjectName(buttonName(command));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(skin::handCursor());
}

SkinButton::~SkinButton()
{
    letGo();
}

QString SkinButton::pictureName() const
{
    switch (m_look) {
    case skin::Look::Normal:
        return QStringLiteral("normal");
    case skin::Look::Hover:
        return QStringLiteral("hover");
    case skin::Look::Pressed:
        return QStringLiteral("pressed");
    }
    return {};
}

void SkinButton::setPicture(skin::Look look)
{
    if (m_look == look)
        return;
    m_look = look;
    update();
}

// The far edges count as inside: a button 20 wide accepts x from 0 to 20.
bool SkinButton::isInside(const QPoint &pos) const
{
    return pos.x() >= 0 && pos.x() <= width() && pos.y() >= 0 && pos.y() <= height();
}

// m_holding pairs each grab with one release; repeated hover moves therefore grab only once.
void SkinButton::hold()
{
    if (m_holding)
        return;
    m_holding = true;
    grabMouse();
}

void SkinButton::letGo()
{
    if (!m_holding)
        return;
    m_holding = false;
    releaseMouse();
}

void SkinButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Disabled: the button's own look, faded. The hover look it is given then is pale on the
    // panel and faded all but vanished.
    skin::Look look = m_look;
    if (!isEnabled()) {
        painter.setOpacity(0.5);
        look = skin::Look::Normal;
    }
    painter.drawPixmap(0, 0, skin::button(m_command, size(), look, devicePixelRatioF()));
}

void SkinButton::mousePressEvent(QMouseEvent *event)
{
    // A press away from the button reaches it only because it held the mouse for the hover:
    // it belongs to the control under the pointer.
    if (m_holding && !isInside(event->position().toPoint())) {
        // The grab goes first, so the receiver of the forwarded press can take the mouse itself.
        letGo();
        setPicture(skin::Look::Normal);
        forward(event);
        return;
    }
    // Set for whichever mouse button went down; the release handler filters for the left one.
    m_pressedInside = true;
    setPicture(skin::Look::Pressed);
}

// Re-sends the event to the deepest child at the global position, or to the window itself if no
// child is there. Delivery is synchronous, so a target equal to this button would re-enter the
// handler and is dropped.
void SkinButton::forward(QMouseEvent *event)
{
    QWidget *top = window();
    QWidget *target = top->childAt(top->mapFromGlobal(event->globalPosition().toPoint()));
    if (!target)
        target = top;
    if (target == this)
        return;
    QMouseEvent forwarded(event->type(), target->mapFromGlobal(event->globalPosition()),
                          event->scenePosition(), event->globalPosition(), event->button(),
                          event->buttons(), event->modifiers(), event->pointingDevice());
    QApplication::sendEvent(target, &forwarded);
}

void SkinButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressedInside && event->button() == Qt::LeftButton &&
                       isInside(event->position().toPoint());
    // Computed after click has read the old value. While another mouse button is still down the
    // press stays alive, so releasing right and then left inside still clicks.
    m_pressedInside = event->buttons() != Qt::NoButton;
    setPicture(skin::Look::Normal);
    // The command may open a dialog, which must get the mouse; the next move takes it back.
    letGo();
    if (click)
        emit clicked(m_command);
}

void SkinButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!isInside(event->position().toPoint())) {
        setPicture(skin::Look::Normal);
        // Read before letGo() clears it, since only a move that came through the grab needs
        // passing on.
        const bool wasHolding = m_holding;
        letGo();
        emit mouseMoved(m_command);
        // The move that ends the hover is also the first move over whatever lies there.
        if (wasHolding && event->buttons() == Qt::NoButton)
            forward(event);
        return;
    } else {
        // Dragging back in with only the left button down shows Pressed again; other combinations
        // show Hover. No grab is needed then, as Qt keeps sending moves to the pressed widget.
        setPicture(event->buttons() == Qt::LeftButton ? skin::Look::Pressed : skin::Look::Hover);
        if (event->buttons() == Qt::NoButton)
            hold();
    }
    emit mouseMoved(m_command);
}

void SkinButton::leaveEvent(QEvent *)
{
    // Without the mouse held (another grab, a pop-up) the leave still ends the hover.
    if (!m_holding && m_look != skin::Look::Normal && !m_pressedInside)
        setPicture(skin::Look::Normal);
}

void SkinButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        letGo();
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            // Forgetting the press means a release that arrives after re-enabling is no click. The
            // repaint below is needed because the opacity depends on the enabled state.
            letGo();
            m_pressedInside = false;
        }
        update();
    }
    QWidget::changeEvent(event);
}

// A hidden button that kept the grab would go on swallowing the window's mouse input.
void SkinButton::hideEvent(QHideEvent *event)
{
    letGo();
    QWidget::hideEvent(event);
}

Hotspot::Hotspot(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

void Hotspot::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button while left is down clears the flag, so that left release emits no
    // click.
    m_pressed = event->button() == Qt::LeftButton;
    emit pressed(event->button());
}

void Hotspot::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        emit clicked();
}

void Hotspot::mouseMoveEvent(QMouseEvent *)
{
    emit mouseMoved();
}

SkinPicture::SkinPicture(QWidget *parent, Painter painter)
    : QWidget(parent), m_painter(std::move(painter))
{
    setMouseTracking(true);
}

SkinPicture::~SkinPicture() = default;

// Repaints on every call, without comparing old and new painter. The painter runs at each paint
// with the current size and pixel ratio, so whatever it refers to must outlive its use here.
void SkinPicture::setPainter(Painter painter, int picture)
{
    m_painter = std::move(painter);
    m_picture = picture;
    update();
}

void SkinPicture::paintEvent(QPaintEvent *)
{
    if (!m_painter)
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_painter(size(), devicePixelRatioF()));
}

void SkinPicture::mousePressEvent(QMouseEvent *event)
{
    emit pressed(event->button());
}

void SkinPicture::mouseReleaseEvent(QMouseEvent *)
{
    emit released();
}

void SkinPicture::mouseMoveEvent(QMouseEvent *)
{
    emit mouseMoved();
}

} // namespace trawl::ui
