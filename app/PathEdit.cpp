/*
 * Draws the path elided in the middle while the edit has no focus and the text is wider than its
 * box; otherwise the base class draws it.
 */
#include "PathEdit.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

PathEdit::PathEdit(QWidget* parent) : QLineEdit(parent) {
    // The tool tip follows every change of the text, including setText from code.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& path) { setToolTip(path); });
}

void PathEdit::paintEvent(QPaintEvent* event) {
    // Being edited, or short enough: the toolkit's own drawing, with its
    // cursor and selection.
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The style's contents rectangle, narrowed by 2 pixels on each side, is the width the text
    // must fit.
    const QRect room =
        style()->subElementRect(QStyle::SE_LineEditContents, &option, this).adjusted(2, 0, -2, 0);
    const QFontMetrics metrics = fontMetrics();
    if (hasFocus() || metrics.horizontalAdvance(text()) <= room.width()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // The frame comes from the style, then the elided text is drawn in the palette's text colour,
    // using the disabled colour when the edit is disabled.
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(room, Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(text(), Qt::ElideMiddle, room.width()));
}
