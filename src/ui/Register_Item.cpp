/*
 * Draws a register as a caption above a value box. The value box and the item itself are both
 * painted by paintRoundedPanel: the box in cream, the item in its palette's background colour.
 * setValue shows two hexadecimal digits for items with two or fewer, and four otherwise.
 */
#include "Register_Item.h"

#include "Hex_Text.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
const QColor kOutline(0x80, 0x80, 0x80);
const QColor kCream(0xFF, 0xFB, 0xF0);

// The panel is painted first and QLabel's own painting follows, so the text lies on top of the
// cream.
class TValueBox : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override {
    paintRoundedPanel(*this, kCream);
    QLabel::paintEvent(event);
  }
};
}  // namespace

// A half-pixel inset puts the antialiased one-pixel outline on pixel centres inside the widget, so
// its edge is not clipped.
void paintRoundedPanel(QWidget& widget, const QColor& fill) {
  QPainter p(&widget);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(kOutline);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

TRegisterItem::TRegisterItem(const QString& caption, int digits, QWidget* parent) : QWidget(parent), digits_(digits) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 4);
  layout->setSpacing(2);
  caption_ = new QLabel(caption, this);
  caption_->setAlignment(Qt::AlignCenter);
  caption_->setTextFormat(Qt::PlainText);
  // Starting with all-F digits and a width measured on "FFFF" plus 12 gives two- and four-digit
  // items the same minimum width.
  value_ = new TValueBox(QString(digits, QLatin1Char('F')), this);
  value_->setAlignment(Qt::AlignCenter);
  value_->setMinimumWidth(value_->fontMetrics().horizontalAdvance(QStringLiteral("FFFF")) + 12);
  value_->setMinimumHeight(value_->fontMetrics().height() + 4);
  layout->addWidget(caption_);
  layout->addWidget(value_);
}

void TRegisterItem::setValue(unsigned value) {
  // The casts drop any higher bits: 0x1234 in a two-digit item shows the low byte 0x34.
  value_->setText(QString::fromLatin1(digits_ <= 2 ? hex2(uint8_t(value)) : hex4(uint16_t(value))));
}

// Replaces the widget's default painting with the outlined panel in the palette's background
// colour.
void TRegisterItem::paintEvent(QPaintEvent*) { paintRoundedPanel(*this, palette().color(backgroundRole())); }
