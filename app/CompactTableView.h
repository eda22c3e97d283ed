#pragma once

#include <QTableView>

// A table that asks for the height of a few rows rather than the toolkit's
// fixed 192 pixels, so that a laptop screen keeps room for the controls
// around it; the layout still gives it every spare pixel.
class CompactTableView : public QTableView {
    Q_OBJECT

  public:
    using QTableView::QTableView;

    QSize sizeHint() const override;
};
