#pragma once
// The reader's fields over the window's edit boxes and labels. The reader
// hands over 8-bit text; on this platform that is UTF-8.

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QString>

#include "x509/read/field.h"

namespace qtfield {

// Text colours go through the palette, as the window's own coloured labels do.
inline void paint(QWidget* widget, QPalette::ColorRole role, FieldColour colour) {
    QPalette palette = widget->palette();
    if (colour == FieldColour::Plain)
        palette.setColor(role, QPalette().color(role));
    else
        palette.setColor(role, QColor::fromRgba(static_cast<QRgb>(colour)));
    widget->setPalette(palette);
}

} // namespace qtfield

class QtLineField : public Field {
  public:
    explicit QtLineField(QLineEdit* edit) : edit_(edit) {}
    void setText(std::string_view text) override {
        edit_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        // Long values (modulus, serial) are read from their start.
        edit_->setCursorPosition(0);
    }
    std::string text() const override { return edit_->text().toUtf8().toStdString(); }
    void setColour(FieldColour colour) override { qtfield::paint(edit_, QPalette::Text, colour); }

  private:
    QLineEdit* edit_;
};

class QtLabelField : public Field {
  public:
    explicit QtLabelField(QLabel* label) : label_(label) {}
    void setText(std::string_view text) override {
        label_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    std::string text() const override { return label_->text().toUtf8().toStdString(); }
    void setColour(FieldColour colour) override {
        qtfield::paint(label_, QPalette::WindowText, colour);
    }

  private:
    QLabel* label_;
};
