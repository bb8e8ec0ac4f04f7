/*
 * Lays out a window of the CPU's I/O registers in coloured panels, each group a titled grid of
 * register items. Each shown item is recorded in items_ under its internal address. On showing,
 * once the remembered geometry's restore reports true, refreshIoRegisters takes one snapshot from
 * the machine's CPU and passes each value to the item at its address. On close the geometry is
 * saved, and the window then deletes itself.
 */
#include "Machine.h"
#include "Z180_CPU.h"

#include "Cpu_Io_Register.h"

#include "Register_Item.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// A register by name and internal address; an empty name is a place holder.
struct TCell {
  const char* name;
  int address;
};
// The negative address marks a filler; group hides that item but keeps its grid cell.
constexpr TCell kEmpty{"", -1};

const QColor kGreen(0xCA, 0xE1, 0xD3);
const QColor kYellow(0xE2, 0xE4, 0xCA);
const QColor kBlue(0xB6, 0xB9, 0xD2);

QWidget* panel(const QColor& colour, QWidget* parent) {
  auto* w = new QWidget(parent);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, colour);
  w->setPalette(pal);
  w->setAutoFillBackground(true);
  return w;
}
}  // namespace

TCpuIoRegister::TCpuIoRegister(TMachine& machine, TSystemSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window),
      machine_(machine),
      settings_(settings),
      geometry_(*this, settings, "CpuIoRegister", TRememberedGeometry::TSizing::FixedToContent) {
  // Closing deletes the window, so closeEvent is the last point where it can save its geometry.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("CPU I/O-Register"));
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(15);
  setFont(f);

  // A titled group of items, perRow to a row.
  auto group = [this](QWidget* parentPanel, const char* title, int perRow, std::initializer_list<TCell> cells) {
    auto* box = new QWidget(parentPanel);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QString::fromLatin1(title), box);
    caption->setAlignment(Qt::AlignCenter);
    v->addWidget(caption);
    auto* grid = new QGridLayout;
    grid->setSpacing(3);
    // n counts every cell, fillers included, so cell n lands at row n / perRow, column n % perRow.
    int n = 0;
    for (const TCell& c : cells) {
      auto* item = new TRegisterItem(QString::fromLatin1(c.name), 2, box);
      if (c.address < 0) {
        // Keeps the place of an item without showing one.
        QSizePolicy sp = item->sizePolicy();
        // Without this, a hidden filler would give up its space and the items after it would move
        // into its place.
        sp.setRetainSizeWhenHidden(true);
        item->setSizePolicy(sp);
        item->hide();
      } else {
        // Only real registers are indexed. The tables' addresses all lie in 0x00 to 0x3F, the
        // range refreshIoRegisters masks to.
        items_[size_t(c.address)] = item;
      }
      grid->addWidget(item, n / perRow, n % perRow);
      ++n;
    }
    v->addLayout(grid);
    v->addStretch();
    return box;
  };

  auto* columns = new QHBoxLayout(this);
  columns->setContentsMargins(4, 4, 4, 4);
  columns->setSpacing(4);

  QWidget* left = panel(kGreen, this);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->addWidget(group(left, "ASCI", 5,
                              {{"CNTLA0", 0x00},
                               {"CNTLB0", 0x02},
                               {"STAT0", 0x04},
                               {"TDR0", 0x06},
                               {"RDR0", 0x08},
                               {"CNTLA1", 0x01},
                               {"CNTLB1", 0x03},
                               {"STAT1", 0x05},
                               {"TDR1", 0x07},
                               {"RDR1", 0x09}}));
  // One register, then three fillers: TCR sits alone on the first row, so TMDR0H, at n = 4, starts
  // row 1 of this four-wide grid.
  leftLayout->addWidget(group(left, "PRT", 4,
                              {{"TCR", 0x10},
                               kEmpty,
                               kEmpty,
                               kEmpty,
                               {"TMDR0H", 0x0D},
                               {"TMDR0L", 0x0C},
                               {"TMDR1H", 0x15},
                               {"TMDR1L", 0x14},
                               {"RLDR0H", 0x0F},
                               {"RLDR0L", 0x0E},
                               {"RLDR1H", 0x17},
                               {"RLDR1L", 0x16}}));
  leftLayout->addStretch();
  columns->addWidget(left);

  auto* right = new QVBoxLayout;
  right->setSpacing(4);
  QWidget* dma = panel(kYellow, this);
  auto* dmaLayout = new QVBoxLayout(dma);
  // Eight to a row: DMODE, DCNTL and DSTAT fill columns 0 to 2 and five fillers pad the row, so
  // SAR0B, at n = 8, starts row 1. The last filler completes the third row.
  dmaLayout->addWidget(
      group(dma, "DMA", 8,
            {{"DMODE", 0x31}, {"DCNTL", 0x32}, {"DSTAT", 0x30}, kEmpty,          kEmpty,          kEmpty,
             kEmpty,          kEmpty,          {"SAR0B", 0x22}, {"SAR0H", 0x21}, {"SAR0L", 0x20}, {"DAR0B", 0x25},
             {"DAR0H", 0x24}, {"DAR0L", 0x23}, {"BCR0H", 0x27}, {"BCR0L", 0x26}, {"MAR1B", 0x2A}, {"MAR1H", 0x29},
             {"MAR1L", 0x28}, {"IAR1H", 0x2C}, {"IAR1L", 0x2B}, {"BCR1H", 0x2F}, {"BCR1L", 0x2E}, kEmpty}));
  right->addWidget(dma);
  QWidget* cpu = panel(kBlue, this);
  auto* cpuLayout = new QVBoxLayout(cpu);
  cpuLayout->addWidget(
      group(cpu, "CPU", 6, {{"OMCR", 0x3E}, {"ICR", 0x3F}, {"FRC", 0x18}, {"RCR", 0x36}, {"ITC", 0x34}, {"IL", 0x33}}));
  auto* lower = new QHBoxLayout;
  lower->addWidget(group(cpu, "MMU", 3, {{"CBAR", 0x3A}, {"BBR", 0x39}, {"CBR", 0x38}}));
  lower->addWidget(group(cpu, "CSI/O", 3, {{"CNTR", 0x0A}, {"TRD", 0x0B}, kEmpty}));
  cpuLayout->addLayout(lower);
  right->addWidget(cpu);
  right->addStretch();
  columns->addLayout(right);
}

void TCpuIoRegister::refreshIoRegisters() {
  // Reads one snapshot, then routes each of its kCount entries by its index to the item at that
  // address.
  const TIoSnapshot s = machine_.cpu().ioSnapshot();
  for (int i = 0; i < TIoSnapshot::kCount; ++i) {
    // Masking with 0x3F keeps the index within 0 to 63; only a non-null slot receives the value.
    if (TRegisterItem* it = items_[s.index[size_t(i)] & 0x3F]) it->setValue(s.value[size_t(i)]);
  }
}

void TCpuIoRegister::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Values are refreshed only when restore reports true.
  if (!geometry_.restore(*event)) return;
  refreshIoRegisters();
}

void TCpuIoRegister::closeEvent(QCloseEvent* event) {
  // Saves the geometry before the base handler runs, since the window is deleted once it has
  // closed.
  geometry_.save();
  QWidget::closeEvent(event);
}
