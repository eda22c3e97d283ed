#pragma once

#include <QLabel>

class QMouseEvent;

// A label that answers a mouse click, for the logos and the privacy link.
class TClickLabel : public QLabel {
    Q_OBJECT

  public:
    explicit TClickLabel(QWidget* parent = nullptr);

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
