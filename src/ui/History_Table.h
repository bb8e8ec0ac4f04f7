// The debugger's history as a table model: one row per instruction, oldest
// first (logical address, physical address, instruction, registers as it
// left them). The entries are copied when the history is read again; a row
// is decoded only when the view asks for it, so a history of 100 000
// instructions costs no more to show than one of 64.
#pragma once

#include "Z180_Debug.h"

#include <QAbstractTableModel>

#include <vector>

class TSymbolTable;
class TSystemMemory;

class THistoryTable : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColumn { AddressColumn, PhysicalColumn, InstructionColumn, RegistersColumn, ColumnCount };

  explicit THistoryTable(const TSystemMemory& memory, QObject* parent = nullptr);

  // Shows these entries, decoding with these symbols (or none).
  void setEntries(std::vector<THistoryEntry> entries, const TSymbolTable* symbols);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  const TSystemMemory& memory_;
  std::vector<THistoryEntry> entries_;
  const TSymbolTable* symbols_ = nullptr;
};
