#include "Image_List.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <array>

namespace imagelist {
namespace {
// The pictures are drawn on a 24-unit grid, so they stay sharp at every whole
// multiple of 24 pixels. Unused entries have no file.
constexpr std::array<const char*, Count> kFiles{
    nullptr,                 // 0
    "core-registers.svg",    // 1  CPU core registers
    "blank-sheet.svg",       // 2  load binary into RAM
    nullptr,                 // 3
    "diskette.svg",          // 4  floppy drive settings
    "hard-disk.svg",         // 5  hard disk
    "about.svg",             // 6  about
    "io-registers.svg",      // 7  CPU I/O registers
    "memory-module.svg",     // 8  memory settings
    "memory-table.svg",      // 9  memory editor
    nullptr,                 // 10
    "exit.svg",              // 11 close
    "reset.svg",             // 12 Reset
    "run.svg",               // 13 Run
    "single-step.svg",       // 14 Single Step
    "slow-run.svg",          // 15 Slow Run
    "stop.svg",              // 16 Stop
    nullptr,                 // 17
    "terminal.svg",          // 18 terminal settings
    nullptr,                 // 19
    "diskette-0.svg",        // 20 drive 0 with an image
    "diskette-1.svg",        // 21 drive 1 with an image
    "diskette-0-empty.svg",  // 22 drive 0 without an image
    "diskette-1-empty.svg",  // 23 drive 1 without an image
};

// Sizes the icon carries ready-made: menus, the tool bar, large views.
constexpr std::array<int, 5> kIconSizes{16, 24, 32, 48, 96};

bool used(int index) { return index >= 0 && index < Count && kFiles[size_t(index)] != nullptr; }

// Renders the picture into a square of side pixels; transparent where the
// picture leaves it.
QImage render(int index, int side) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  if (!used(index)) return image;
  QSvgRenderer renderer(QStringLiteral(":/icons/") + QLatin1String(kFiles[size_t(index)]));
  QPainter painter(&image);
  renderer.render(&painter, QRectF(0, 0, side, side));
  return image;
}

// Rendered pictures, kept until the application ends (pixmaps must not
// outlive it).
struct TCache {
  QHash<int, QIcon> icons;
  QHash<quint64, QPixmap> pixmaps;
};
TCache& cache() {
  static TCache* instance = nullptr;
  if (!instance) {
    instance = new TCache;
    qAddPostRoutine([] {
      delete instance;
      instance = nullptr;
    });
  }
  return *instance;
}
}  // namespace

QIcon icon(int index) {
  if (!used(index)) return {};
  auto& icons = cache().icons;
  auto it = icons.find(index);
  if (it == icons.end()) {
    QIcon made;
    for (int side : kIconSizes) made.addPixmap(QPixmap::fromImage(render(index, side)));
    it = icons.insert(index, made);
  }
  return *it;
}

QPixmap pixmap(int index, qreal devicePixelRatio) {
  if (!(devicePixelRatio > 0)) devicePixelRatio = 1.0;
  const int side = qRound(IconSize * devicePixelRatio);
  // The drive lamps repaint often while a sector moves: keep what was drawn.
  auto& pixmaps = cache().pixmaps;
  const quint64 key = (quint64(quint32(index)) << 32) | quint32(side);
  auto it = pixmaps.find(key);
  if (it == pixmaps.end()) {
    QPixmap made = QPixmap::fromImage(render(index, side));
    made.setDevicePixelRatio(devicePixelRatio);
    it = pixmaps.insert(key, made);
  }
  return *it;
}
}  // namespace imagelist
