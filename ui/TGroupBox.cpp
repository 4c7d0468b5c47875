#include "TGroupBox.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegion>
#include <QStyle>

namespace {

constexpr int kCaptionLeft = 8; // from the box's left edge to the caption's gap
constexpr int kCaptionGap = 2;  // blank on either side of the caption

} // namespace

void TGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const QRect caption(kCaptionLeft, 0, metrics.horizontalAdvance(title()) + 2 * kCaptionGap, metrics.height());

    // An etched frame, a dark line with a light one inside it, whose top edge
    // runs through the middle of the caption and breaks for it. Styles draw
    // their own group-box frames at offsets of their choosing, which would
    // not match the fixed positions of the controls inside.
    painter.save();
    if (!title().isEmpty()) painter.setClipRegion(QRegion(rect()).subtracted(caption));
    const QRect frame = rect().adjusted(0, metrics.height() / 2, -2, -2);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.translated(1, 1));
    painter.restore();

    style()->drawItemText(&painter, caption.adjusted(kCaptionGap, 0, -kCaptionGap, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextHideMnemonic, palette(), isEnabled(), title(),
                          QPalette::WindowText);
}
