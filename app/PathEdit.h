#pragma once

#include <QLineEdit>

class QPaintEvent;

// A line edit for a file or folder path. While it is not being edited, a
// path too long for the box shows its beginning and its end with an
// ellipsis between, where the folder and the file name are; the whole path
// is its tool tip. text() is always the whole path.
class PathEdit : public QLineEdit {
    Q_OBJECT

  public:
    explicit PathEdit(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
