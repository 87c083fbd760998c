#pragma once

#include "mailtrawl/ui/command.h"
#include "mailtrawl/ui/layout.h"
#include "mailtrawl/ui/skin.h"
#include "mailtrawl/ui/skinwidgets.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

namespace trawl::test {

/// What the window draws by design one thing on another.
struct PaintRules
{
    // Pages: each may cover what lies wholly beneath it, and the captions painted on it are
    // checked against its own controls only.
    QStringList pages;
    // Pairs of controls of which one is drawn on the other (a dial on its figure).
    std::vector<std::pair<QString, QString>> layered;
};

namespace paintcheck {

struct Painted
{
    QString name;
    QWidget *widget = nullptr;
    QRectF rect; // in the window's coordinates, clipped by the controls it lies in
};

inline QString describe(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Whether two rectangles share an area: touching edges do not count, nor do rounding dust.
inline bool overlap(const QRectF &a, const QRectF &b)
{
    const QRectF both = a.intersected(b);
    return both.width() > 0.5 && both.height() > 0.5;
}

inline bool inside(const QRectF &outer, const QRectF &inner)
{
    return outer.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inner);
}

inline std::optional<ui::Command> commandOf(const QWidget *w)
{
    for (ui::Command command : ui::allCommands) {
        if (ui::buttonName(command) == w->objectName())
            return command;
    }
    return std::nullopt;
}

// A caption that its box cuts: wider than the box, or taller than it.
inline bool clipped(const QString &text, const QFont &font, const QRectF &box)
{
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(text) > box.width() + 0.5 ||
           metrics.tightBoundingRect(text).height() > box.height() + 0.5;
}

// The controls that show something, each with the part of the window it paints: a list its
// rows' part (the arrows sit beside it), a skinned button its artwork, anything else its
// box. Invisible hotspots and bare frames paint nothing; Qt's parts of a control belong to it.
inline std::vector<Painted> paintedControls(QWidget *window, QStringList &faults)
{
    std::vector<Painted> painted;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || !w->isVisibleTo(window))
            continue;
        if (qobject_cast<ui::Hotspot *>(w) || w->metaObject() == &QWidget::staticMetaObject)
            continue;
        // Everything a control paints is cut by the controls it lies in.
        QRectF clip(QPointF(0, 0), w->size());
        for (QWidget *up = w->parentWidget(); up && up != window; up = up->parentWidget())
            clip &= QRectF(w->mapFrom(up, QPoint(0, 0)), up->size());
        QRectF area = clip;
        if (auto *scroll = qobject_cast<QAbstractScrollArea *>(w)) {
            area = QRectF(scroll->viewport()->geometry());
        } else if (const auto command = commandOf(w)) {
            QRectF art;
            for (const ui::skin::PaintedRegion &region :
                 ui::skin::buttonRegions(*command, w->size())) {
                art |= region.rect;
                if (!region.text.isEmpty() && clipped(region.text, region.font, region.rect))
                    faults << QStringLiteral("%1: its caption \"%2\" does not fit %3")
                                  .arg(name, region.text, describe(region.rect));
            }
            if (!art.isEmpty())
                area = art;
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            if (!label->text().contains(u'\n') &&
                clipped(label->text(), label->font(), label->contentsRect()))
                faults << QStringLiteral("%1: \"%2\" does not fit %3")
                              .arg(name, label->text(), describe(label->contentsRect()));
        }
        const QRectF shown = area & clip;
        if (shown.isEmpty())
            continue;
        painted.push_back({name, w, shown.translated(w->mapTo(window, QPoint(0, 0)))});
    }
    return painted;
}

inline bool related(const QWidget *a, const QWidget *b)
{
    return a->isAncestorOf(b) || b->isAncestorOf(a);
}

} // namespace paintcheck

// Everything the window paints that is clipped, reaches past the window's frame or lies over
// another control: its controls (as they are now shown or hidden) and the captions the skin
// paints on the window and its pages. Each fault is a line naming what and where; none means
// the window passes. Runs on whatever texts the window has, in any language.
inline QStringList paintFaults(QWidget *window, const PaintRules &rules)
{
    using namespace paintcheck;
    namespace layout = ui::layout;
    QStringList faults;
    const auto isPage = [&rules](const QString &name) {
        return rules.pages.contains(name);
    };
    // A page shown hides what lies wholly beneath it.
    std::vector<Painted> controls = paintedControls(window, faults);
    std::vector<Painted> pages;
    for (const Painted &c : controls) {
        if (isPage(c.name))
            pages.push_back(c);
    }
    std::erase_if(controls, [&pages](const Painted &c) {
        for (const Painted &page : pages) {
            if (c.widget != page.widget && !page.widget->isAncestorOf(c.widget) &&
                inside(page.rect, c.rect))
                return true;
        }
        return false;
    });
    // Inside the frame of the body; the top band has none.
    const QRectF inner(layout::frameWidth, 1, layout::windowSize.width() - 2 * layout::frameWidth,
                       layout::windowSize.height() - 1 - layout::frameWidth);
    const auto isLayered = [&rules](const QString &a, const QString &b) {
        for (const auto &[upper, lower] : rules.layered) {
            if ((upper == a && lower == b) || (upper == b && lower == a))
                return true;
        }
        return false;
    };

    for (size_t i = 0; i < controls.size(); ++i) {
        const Painted &a = controls[i];
        if (!inside(inner, a.rect))
            faults
                << QStringLiteral("%1 reaches past the window: %2").arg(a.name, describe(a.rect));
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const Painted &b = controls[j];
            if (related(a.widget, b.widget) || !overlap(a.rect, b.rect) ||
                isLayered(a.name, b.name))
                continue;
            if ((isPage(a.name) && inside(a.rect, b.rect)) ||
                (isPage(b.name) && inside(b.rect, a.rect)))
                continue;
            faults << QStringLiteral("%1 (%2) and %3 (%4) overlap")
                          .arg(a.name, describe(a.rect), b.name, describe(b.rect));
        }
    }

    // The captions of the window's background and of the pages.
    for (const ui::skin::PaintedRegion &caption : ui::skin::windowRegions()) {
        if (caption.text.isEmpty())
            continue;
        const QString what = QStringLiteral("caption \"%1\"").arg(caption.text);
        if (clipped(caption.text, caption.font, caption.rect))
            faults << QStringLiteral("%1 does not fit %2").arg(what, describe(caption.rect));
        if (!inside(inner, caption.rect))
            faults << QStringLiteral("%1 reaches past the window").arg(what);
        // Shown only with its page, or on the background where no page covers it.
        const Painted *page = nullptr;
        bool covered = false;
        for (const Painted &c : controls) {
            if (!isPage(c.name))
                continue;
            if (c.name == caption.surface)
                page = &c;
            else if (caption.surface.isEmpty() && inside(c.rect, caption.rect))
                covered = true;
        }
        if (covered || (!caption.surface.isEmpty() && !page))
            continue;
        for (const Painted &c : controls) {
            if (isPage(c.name) || !overlap(c.rect, caption.rect))
                continue;
            if (page && !page->widget->isAncestorOf(c.widget))
                continue;
            faults << QStringLiteral("%1 (%2) and %3 (%4) overlap")
                          .arg(what, describe(caption.rect), c.name, describe(c.rect));
        }
    }
    return faults;
}

} // namespace trawl::test
