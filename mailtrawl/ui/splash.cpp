#include "mailtrawl/ui/splash.h"

#include "common/buildinfo.h"
#include "common/clock.h"
#include "mailtrawl/ui/layout.h"
#include "mailtrawl/ui/mainwindow.h"
#include "mailtrawl/ui/uitexts.h"
#include "mailtrawl/ui/windowapp.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>

#include <algorithm>

namespace trawl::ui {

namespace {

// Both orders name the same two families. The first one that has a glyph draws it, so cjk decides
// which font supplies the Latin letters and digits in a line.
QFont splashFont(qreal points, int weight, bool cjk)
{
    QFont font;
    if (cjk)
        font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("DejaVu Sans")});
    else
        font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSizeF(points);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// An envelope caught in a sweep of net lines: the product's mark.
void paintMark(QPainter &p, const QRectF &box)
{
    // Paired with the restore() at the end, so the caller's pen and brush survive the ones set
    // here.
    p.save();
    QPainterPath tile;
    tile.addRoundedRect(box, box.width() * 0.22, box.width() * 0.22);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, QColor(0x5e9dff));
    fill.setColorAt(1, QColor(0x1e54c2));
    p.fillPath(tile, fill);
    p.setPen(QPen(QColor(255, 255, 255, 70), 1.2));
    p.drawPath(tile);

    // Sizes are fractions of the box, so the mark scales as a whole: a 72-point box gives an
    // envelope of 43.2 by 28.8 and a pen 4.32 wide.
    const QRectF env = box.adjusted(box.width() * 0.2, box.height() * 0.3, -box.width() * 0.2,
                                    -box.height() * 0.3);
    QPen pen(Qt::white, box.width() * 0.06);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(env, env.width() * 0.08, env.width() * 0.08);
    p.drawPolyline(QPolygonF{env.topLeft() + QPointF(env.width() * 0.04, env.height() * 0.08),
                             QPointF(env.center().x(), env.top() + env.height() * 0.58),
                             env.topRight() + QPointF(-env.width() * 0.04, env.height() * 0.08)});
    p.restore();
}

QPixmap splashPicture(QSize size, qreal dpr)
{
    static QHash<qint64, QPixmap> cache;
    const qint64 key = qint64(dpr * 100);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(size));

    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0, QColor(0x17385f));
    sky.setColorAt(1, QColor(0x0b1b34));
    p.fillRect(area, sky);
    QRadialGradient glow(QPointF(area.width() * 0.78, area.height() * 0.2), area.width() * 0.6);
    glow.setColorAt(0, QColor(94, 157, 255, 90));
    glow.setColorAt(1, QColor(94, 157, 255, 0));
    p.fillRect(area, glow);

    // A net of fine lines sweeping across the right half.
    p.setPen(QPen(QColor(94, 157, 255, 46), 1));
    for (int i = 0; i < 14; ++i) {
        QPainterPath line;
        const qreal y = 40 + i * 22;
        line.moveTo(250, y + 60);
        line.cubicTo(380, y - 30, 470, y + 40, 620, y - 20);
        p.drawPath(line);
    }
    for (int i = 0; i < 12; ++i) {
        QPainterPath line;
        const qreal x = 300 + i * 28;
        line.moveTo(x, -10);
        line.cubicTo(x + 30, 120, x - 20, 220, x + 20, 350);
        p.drawPath(line);
    }

    paintMark(p, QRectF(48, 92, 72, 72));
    p.setPen(Qt::white);
    p.setFont(splashFont(30, QFont::Bold, false));
    p.drawText(QRectF(140, 88, 400, 50), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromLatin1(build::product));
    p.setPen(QColor(0xc3d2e7));
    p.setFont(splashFont(12, QFont::Normal, true));
    p.drawText(QRectF(142, 136, 420, 30), Qt::AlignLeft | Qt::AlignVCenter, texts().splashTagline);

    p.setPen(QPen(QColor(94, 157, 255, 140), 2));
    p.drawLine(QPointF(48, 196), QPointF(160, 196));
    p.setPen(QColor(0x9fb3cf));
    p.setFont(splashFont(9, QFont::Normal, true));
    p.drawText(QRectF(48, 206, 400, 20), Qt::AlignLeft | Qt::AlignVCenter, texts().splashFeatures);

    // A thin frame, so the borderless window has an edge on any background.
    p.setPen(QPen(QColor(0x06101f), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
    p.end();
    cache.insert(key, pixmap);
    return pixmap;
}

} // namespace

// The main window is kept by reference and must outlive the splash.
Splash::Splash(MainWindow &main, Clock &clock, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_main(main),
      m_giveWayTimer(clock.createTimer(this))
{
    setObjectName(QStringLiteral("splash"));
    setWindowTitle(texts().appTitle);
    setAccessibleName(texts().appTitle);
    setFixedSize(layout::splash.size());
    auto *version = new QLabel(versionText(), this);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setGeometry(layout::splashVersion);
    // The box is small: the font gives way until both lines fit.
    QFont font = splashFont(9, QFont::Normal, false);
    // Tries 9, 8.5 and so on down to 6.5 points and stops at the first size that fits; if none
    // does, 6.5 stays. The factor 2 below stands for the two lines of versionText(), so a third
    // line there needs a change here.
    for (qreal points = 9; points > 6; points -= 0.5) {
        font.setPointSizeF(points);
        const QFontMetrics metrics(font);
        const QStringList lines = versionText().split(u'\n');
        const bool fits = std::all_of(lines.begin(), lines.end(), [&](const QString &line) {
            return metrics.horizontalAdvance(line) <= layout::splashVersion.width();
        });
        if (fits && metrics.lineSpacing() * 2 <= layout::splashVersion.height())
            break;
    }
    version->setFont(font);
    version->setStyleSheet(QStringLiteral("QLabel { color: #ffffff; background: transparent; }"));
    version->setAccessibleName(versionText());
    m_giveWayTimer->setObjectName(QStringLiteral("giveWayTimer"));
    m_giveWayTimer->setSingleShot(true);
    connect(m_giveWayTimer.get(), &Timer::timeout, this, &Splash::giveWay);
}

// Defined here because the header only declares Timer, and the unique_ptr needs the full type to
// delete it.
Splash::~Splash() = default;

QString Splash::versionText()
{
    const QString date = QString::fromLatin1(build::releaseDate).replace(u'-', u'.');
    return QStringLiteral("VERSION: ") + QString::fromLatin1(build::version) + u'\n' + date;
}

void Splash::loadMainWindow()
{
    m_giveWayTimer->start(ShowMs);
    m_main.load();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(placeOnScreen(size(), available));
        m_main.move(placeOnScreen(m_main.size(), available));
    }
}

void Splash::giveWay()
{
    // A click and the timer can both arrive; the flag lets the first one through, so finished() is
    // emitted once.
    if (m_done)
        return;
    m_done = true;
    m_giveWayTimer->stop();
    hide();
    m_main.show();
    m_main.raise();
    m_main.activateWindow();
    emit finished();
}

void Splash::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, splashPicture(size(), devicePixelRatioF()));
}

void Splash::mousePressEvent(QMouseEvent *)
{
    giveWay();
}

} // namespace trawl::ui
