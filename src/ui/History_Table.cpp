/*
 * Serves the history entries as a flat table with four columns. setEntries swaps the whole list
 * inside a model reset, so views drop every row and ask again. data fills a cell only when a view
 * asks for it, decoding the instruction column from the memory given at construction and the
 * symbols given with the entries.
 */
#include "History_Table.h"

#include "Debugger_Model.h"
#include "Hex_Text.h"
#include "Instruction_Trace.h"

THistoryTable::THistoryTable(const TSystemMemory& memory, QObject* parent)
    : QAbstractTableModel(parent), memory_(memory) {}

void THistoryTable::setEntries(std::vector<THistoryEntry> entries, const TSymbolTable* symbols) {
  beginResetModel();
  entries_ = std::move(entries);
  // The symbol table is only pointed to, not owned; it must stay alive until the next setEntries.
  // A null pointer decodes without names.
  symbols_ = symbols;
  endResetModel();
}

// A flat table: any valid parent index (a request for child rows) gets no rows and no columns.
int THistoryTable::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(entries_.size()); }

int THistoryTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant THistoryTable::data(const QModelIndex& index, int role) const {
  // Only display text is served. A row at or past the end of the list gives an empty value rather
  // than reading outside the vector.
  if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= entries_.size()) return {};
  const THistoryEntry& e = entries_[size_t(index.row())];
  switch (index.column()) {
    case AddressColumn: return QString::fromStdString(hex4(e.pc));
    case PhysicalColumn: return QString::fromStdString(hex5(e.physicalPc));
    case InstructionColumn:
      // The instruction is decoded at call time for this one row, which is what keeps a long
      // history cheap to show.
      return QString::fromStdString(TDebuggerModel::historyRow(e, memory_, symbols_).instruction.text);
    case RegistersColumn: return QString::fromStdString(TInstructionTrace::registersText(e));
    default: return {};
  }
}

QVariant THistoryTable::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  switch (section) {
    case AddressColumn: return QStringLiteral("Adresse");
    case PhysicalColumn: return QStringLiteral("Phys.");
    case InstructionColumn: return QStringLiteral("Befehl");
    case RegistersColumn: return QStringLiteral("Register danach");
    default: return {};
  }
}
