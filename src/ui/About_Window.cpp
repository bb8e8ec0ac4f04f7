/*
 * Builds the about dialog as one column: title, a picture panel, the version, a fixed line, the
 * build environment and a centred close button, on a background palette. The version and build
 * labels start empty. They are filled on showing, once the remembered geometry's restore reports
 * true; the picture is then rendered and the dialog fixed to its content's size. The dialog
 * filters the picture panel's resize events to recentre the picture, and done() saves the geometry
 * before closing.
 */
#include "About_Window.h"

#include "Version_Info.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {
const QColor kBackground(0x64, 0x94, 0xB0);
const QColor kTitleText(Qt::white);
const QColor kText(0x0E, 0x24, 0x38);
constexpr int kSideMargin = 16;  // keeps long lines off the window's edges

// Sets the size in pixels rather than points; the style hint lets Qt fall back to some sans-serif
// face.
QFont sansFont(int pixelSize, bool bold = false) {
  QFont f(QStringLiteral("sans-serif"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  return f;
}

// Each label gets an object name so it can be found by name, centred text, and its colour in the
// palette's WindowText role, the role a QLabel draws its text with.
QLabel* centredLabel(const QString& text, const QFont& font, const QColor& colour, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  label->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, colour);
  label->setPalette(pal);
  return label;
}
}  // namespace

TAboutWindow::TAboutWindow(TSystemSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings), geometry_(*this, settings, "AboutWindow") {
  setWindowTitle(QStringLiteral("Über Tessaline ..."));
  setObjectName(QStringLiteral("AboutWindow"));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kBackground);
  setPalette(pal);
  setAutoFillBackground(true);
  setMinimumWidth(MinimumWidth);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  layout->addSpacing(8);
  layout->addWidget(
      centredLabel(QStringLiteral("Tessaline"), sansFont(27, true), kTitleText, "labelAboutAppName", this));

  // The picture is placed by hand, centred in its panel, so it stays in the
  // middle whatever width the window takes.
  layout->addSpacing(4);
  panelAboutImage_ = new QWidget(this);
  panelAboutImage_->setObjectName(QStringLiteral("panelAboutImage"));
  panelAboutImage_->setFixedHeight(ImageSize);
  panelAboutImage_->setMinimumWidth(ImageSize);
  // Lets eventFilter see this panel's resize events and recentre the picture each time.
  panelAboutImage_->installEventFilter(this);
  imageAbout_ = new QLabel(panelAboutImage_);
  imageAbout_->setObjectName(QStringLiteral("imageAbout"));
  imageAbout_->setFixedSize(ImageSize, ImageSize);
  imageAbout_->setAttribute(Qt::WA_TranslucentBackground);
  layout->addWidget(panelAboutImage_);

  layout->addSpacing(4);
  // Left empty here because showEvent sets the text just before it measures the dialog.
  labelVersion_ = centredLabel(QString(), sansFont(16), kText, "labelVersion", this);
  layout->addWidget(labelVersion_);

  layout->addSpacing(8);
  layout->addWidget(centredLabel(QStringLiteral("Emulator eines Z180-Einplatinenrechners"), sansFont(16), kText,
                                 "labelAboutText", this));
  layout->addSpacing(8);

  labelProgSystem_ = centredLabel(QString(), sansFont(13), kText, "labelProgSystem", this);
  layout->addWidget(labelProgSystem_);

  auto* panelClose = new QWidget(this);
  panelClose->setObjectName(QStringLiteral("panelClose"));
  auto* closeLayout = new QHBoxLayout(panelClose);
  closeLayout->setContentsMargins(0, 12, 0, 12);
  buttonClose_ = new QPushButton(QStringLiteral("Schließen"), panelClose);
  buttonClose_->setObjectName(QStringLiteral("buttonClose"));
  buttonClose_->setDefault(true);
  closeLayout->addStretch();
  closeLayout->addWidget(buttonClose_);
  closeLayout->addStretch();
  layout->addWidget(panelClose);

  connect(buttonClose_, &QPushButton::clicked, this, &QDialog::accept);  // buttonCloseClick
}

// FormShow
void TAboutWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // When restore reports false, the labels, picture and size are left as they are.
  if (!geometry_.restore(*event)) return;
  labelVersion_->setText(QStringLiteral("Version: ") + versioninfo::fileVersionText());
  labelProgSystem_->setText(versioninfo::targetPlatformText() + QLatin1Char(' ') + versioninfo::guiLibraryText() +
                            QStringLiteral(" & ") + versioninfo::buildToolText());
  renderImage();
  // The content's own size, not adjustSize(): that would cap a window at
  // two thirds of a small screen and cut the text lines.
  layout()->activate();
  // activate() runs first so sizeHint includes the texts just set. The width is at least
  // MinimumWidth, and setFixedSize also stops the user resizing.
  setFixedSize(sizeHint().expandedTo(QSize(MinimumWidth, 0)));
}

void TAboutWindow::done(int result) {
  geometry_.save();
  QDialog::done(result);
}

bool TAboutWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panelAboutImage_ && event->type() == QEvent::Resize) panelAboutImageResize();
  return QDialog::eventFilter(watched, event);
}

void TAboutWindow::panelAboutImageResize() {
  // Halves the free space: a 320-pixel-wide panel and the 180-pixel picture give left 70. The
  // panel's fixed height equals the picture's, so top is 0.
  const int left = (panelAboutImage_->width() - imageAbout_->width()) / 2;
  const int top = (panelAboutImage_->height() - imageAbout_->height()) / 2;
  imageAbout_->move(left, top);
}

// The picture is drawn for the screen's pixel density, so it is sharp on
// high-density screens too.
void TAboutWindow::renderImage() {
  const qreal dpr = devicePixelRatioF();
  // At a device pixel ratio of 1.5 this gives 270 by 270 physical pixels; setting the same ratio
  // on the pixmap below makes it lay out as 180 by 180.
  const int side = qRound(ImageSize * dpr);
  QPixmap picture(side, side);
  // Clears to transparent so areas the SVG leaves undrawn show the dialog's background through the
  // translucent label.
  picture.fill(Qt::transparent);
  QSvgRenderer renderer(QStringLiteral(":/images/about.svg"));
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, side, side));
  painter.end();
  picture.setDevicePixelRatio(dpr);
  imageAbout_->setPixmap(picture);
}
