/*
 * Shows a data controller's rows as a list of columns with sortable headers, moves the focus by
 * keyboard, mouse or typed text, and asks its owner to close when the user accepts or dismisses.
 * Changes of data, columns and options meet in LayoutChanged, which waits while an update lock is
 * held and otherwise has Calculate measure widths, row height and visible rows for painting and
 * hit testing. A column's index doubles as its item index in the controller. Sorted text indexes
 * answer prefix searches by row and by record. In grid mode the rows are a window onto the
 * dataset, and scrolling past its edge moves it.
 */
#include "editors-extended/kcLookupGrid.h"

#include <algorithm>

#include "controls/kcClasses.h"
#include "controls/kcGraphics.h"
#include "data/kcDataStorage.h"
#include "editors-extended/kcEditDataRegisteredRepositoryItems.h"
#include "editors-extended/kcEditRegisteredRepositoryItems.h"
#include "editors/kcEditViewInfo.h"
#include "editors/kcTextEditViewInfo.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Utf8.h"

namespace {
// The last cursor position any list saw: a list opening under a resting mouse keeps its focus.
TPoint gLastCursorPos{-1, -1};
// Timer interval between steps while a pressed mouse is held above or below the rows; a tick moves
// the focus by one row.
constexpr int kAutoScrollInterval = 50;
}  // namespace

// ---- Column ---------------------------------------------------------------------------------

TkcLookupGridColumn::TkcLookupGridColumn(TCollection* ACollection) : TCollectionItem(ACollection) {
  fListener.Column = this;
  if (TkcCustomLookupGrid* grid = Grid()) {
    grid->BeginUpdate();
    // The controller knows the item by the column's address, while later calls address it by
    // Index(), so the controller's items must stay in the same order as the collection.
    grid->fDataController->AddItem(this);
    grid->InitializeColumnItem(Index());
    grid->EndUpdate();
  }
}

TkcLookupGridColumn::~TkcLookupGridColumn() {
  // The repository item may outlive the column and would be left holding a pointer to a dead
  // listener.
  if (fRepositoryItem) fRepositoryItem->RemoveListener(&fListener);
  TkcCustomLookupGrid* grid = Grid();
  // While the grid itself is being destroyed its controller is going too, so neither the items nor
  // the focused column are tidied up.
  if (grid && !grid->fDestroying) {
    grid->BeginUpdate();
    grid->fDataController->RemoveItem(this);
    // Key handling and painting ask the focused column for its index, so the pointer must not
    // outlast the column.
    if (grid->fFocusedColumn == this) grid->fFocusedColumn = nullptr;
    grid->EndUpdate();
  }
}

TkcCustomLookupGrid* TkcLookupGridColumn::Grid() const {
  auto* columns = dynamic_cast<TkcLookupGridColumns*>(Collection());
  return columns ? columns->Grid() : nullptr;
}

void TkcLookupGridColumn::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TkcLookupGridColumn*>(Source);
  if (!source) return TCollectionItem::Assign(Source);
  if (Collection()) Collection()->BeginUpdate();
  // Starting from the defaults leaves caption and width unassigned, so they stay automatic here
  // unless the source had them assigned. The collection's update lock folds the many change
  // notices into one.
  RestoreDefaults();
  if (source->fCaptionAssigned) SetCaption(source->fCaption);
  fHeaderAlignment = source->fHeaderAlignment;
  SetMinWidth(source->fMinWidth);
  fFixed = source->fFixed;
  Sorting = source->Sorting;
  SetSortOrder(source->SortOrder());
  // The repository item is shared with the source, not copied; this column registers its own
  // listener on it.
  SetRepositoryItem(source->fRepositoryItem);
  if (source->fWidthAssigned) SetWidth(source->fWidth);
  if (Collection()) Collection()->EndUpdate();
}

String TkcLookupGridColumn::Caption() const { return fCaptionAssigned ? fCaption : GetDefaultCaption(); }

void TkcLookupGridColumn::SetCaption(const String& Value) {
  fCaption = Value;
  // Assigning an empty text counts as assigned too: the column then shows no caption instead of
  // the default one.
  fCaptionAssigned = true;
  Changed(false);
}

void TkcLookupGridColumn::SetFixed(bool Value) {
  if (fFixed == Value) return;
  fFixed = Value;
  Changed(false);
}

void TkcLookupGridColumn::SetHeaderAlignment(TAlignment Value) {
  if (fHeaderAlignment == Value) return;
  fHeaderAlignment = Value;
  Changed(false);
}

void TkcLookupGridColumn::SetMinWidth(int Value) {
  Value = std::max(Value, 0);
  if (fMinWidth == Value) return;
  fMinWidth = Value;
  // A width below the new minimum is raised to it, which also marks the width as assigned: with a
  // width of 30, a minimum of 50 gives an assigned width of 50.
  if (Width() < fMinWidth) SetWidth(fMinWidth);
  Changed(false);
}

void TkcLookupGridColumn::SetWidth(int Value) {
  fWidth = std::max(Value, fMinWidth);
  fWidthAssigned = true;
  Changed(false);
}

// The sort order lives in the controller, not in the column, so a column without a grid answers
// soNone and setting an order on it does nothing.
TkcDataSortOrder TkcLookupGridColumn::SortOrder() const {
  TkcCustomLookupGrid* grid = Grid();
  return grid ? grid->fDataController->GetItemSortOrder(Index()) : soNone;
}

void TkcLookupGridColumn::SetSortOrder(TkcDataSortOrder Value) {
  if (TkcCustomLookupGrid* grid = Grid()) grid->fDataController->SetItemSortOrder(Index(), Value);
}

void TkcLookupGridColumn::SetRepositoryItem(TkcEditRepositoryItem* Value) {
  if (fRepositoryItem == Value) return;
  // The listener moves from the old item to the new one, so that a later change of the old item no
  // longer reaches this column.
  if (fRepositoryItem) fRepositoryItem->RemoveListener(&fListener);
  fRepositoryItem = Value;
  if (fRepositoryItem) fRepositoryItem->AddListener(&fListener);
  Changed(false);
}

// The sort order and the repository item are left as they are; Assign overwrites both itself after
// calling this.
void TkcLookupGridColumn::RestoreDefaults() {
  fCaptionAssigned = fWidthAssigned = false;
  fHeaderAlignment = taLeftJustify;
  fMinWidth = 20;
  fFixed = false;
  Sorting = true;
  Changed(false);
}

TkcValueTypeClass TkcLookupGridColumn::ValueTypeClass() const {
  TkcCustomLookupGrid* grid = Grid();
  return grid ? grid->fDataController->GetItemValueTypeClass(Index()) : nullptr;
}

void TkcLookupGridColumn::SetValueTypeClass(TkcValueTypeClass Value) {
  if (TkcCustomLookupGrid* grid = Grid()) grid->fDataController->ChangeValueTypeClass(Index(), Value);
}

TkcEditRepositoryItem* TkcLookupGridColumn::GetDefaultRepositoryItem() {
  return GetEditDataRegisteredRepositoryItems()->FindDefaultItem();
}

// Prefers the column's own item, then the registered default, then a private text item made on
// first need. The result is therefore never null, and GetActualProperties relies on that.
TkcEditRepositoryItem* TkcLookupGridColumn::GetActualRepositoryItem() {
  if (fRepositoryItem) return fRepositoryItem;
  if (TkcEditRepositoryItem* item = GetDefaultRepositoryItem()) return item;
  if (!fInternalItem) fInternalItem = std::make_unique<TkcEditRepositoryTextItem>(nullptr);
  return fInternalItem.get();
}

TkcCustomEditProperties* TkcLookupGridColumn::GetActualProperties() { return GetActualRepositoryItem()->Properties(); }

bool TkcLookupGridColumn::IsDisplayTextKept() const {
  TkcCustomLookupGrid* grid = Grid();
  return grid && grid->fDataController->GetItemTextStored(Index());
}

std::unique_ptr<TkcCustomEditDefaultValuesProvider> TkcLookupGridColumn::CreateDefaultValuesProvider() {
  return std::make_unique<TkcLookupGridDefaultValuesProvider>(this);
}

TkcCustomEditDefaultValuesProvider* TkcLookupGridColumn::DefaultValuesProvider() {
  // Made on first use: a descendant column's kind of provider is not known in the constructor.
  if (!fProvider) {
    fProvider = CreateDefaultValuesProvider();
    BindProviderToField();
  }
  return fProvider.get();
}

TkcLookupGridDefaultValuesProvider::TkcLookupGridDefaultValuesProvider(TkcLookupGridColumn* AColumn)
    : TkcCustomEditDefaultValuesProvider(AColumn), fColumn(AColumn) {}

TkcEditStyle* TkcLookupGridColumn::EditStyle() {
  if (!fEditStyle) {
    fEditStyle = std::make_unique<TkcEditStyle>(nullptr, true, nullptr, cssNormal);
    fEditStyle->SetButtonTransparency(ebtHideInactive);
  }
  // The font is set again on each call because the style is kept while the grid's font may change.
  // The colours are those of the cell PaintRows drew last.
  if (TkcCustomLookupGrid* grid = Grid()) fEditStyle->SetFont(grid->Font());
  return fEditStyle.get();
}

int TkcLookupGridColumn::CalculateCellHeight(TkcCanvas* ACanvas) {
  TkcLookupGridColumnProperties properties(this);
  // The editor is measured for an empty value. The 2 pixels are the one-pixel frame above and
  // below, which PaintRows takes off again before laying out the cell's content.
  return properties->GetEditSize(ACanvas, EditStyle(), true, Variant(), TkcEditSizeProperties{}).cy + 2;
}

bool TkcLookupGridDefaultValuesProvider::HasDisplayFormat(bool) { return fColumn->IsDisplayTextKept(); }

TkcLookupGridColumnProperties::TkcLookupGridColumnProperties(TkcLookupGridColumn* AColumn)
    : fProperties(AColumn->GetActualProperties()) {
  // Lending the provider is no change of the properties: their listeners are not told.
  fProperties->LockChanged(true);
  fProperties->SetDefaultValuesProvider(AColumn->DefaultValuesProvider());
  fProperties->LockChanged(false);
}

// Clears the provider instead of putting back an earlier one, so two of these objects must not be
// alive at once over the same properties: the end of the inner one would leave the outer one
// without a provider.
TkcLookupGridColumnProperties::~TkcLookupGridColumnProperties() {
  fProperties->LockChanged(true);
  fProperties->SetDefaultValuesProvider(nullptr);
  fProperties->LockChanged(false);
}

// ---- Columns and options --------------------------------------------------------------------

TkcLookupGridColumns::TkcLookupGridColumns(TkcCustomLookupGrid* AGrid, TCollectionItemClass AItemClass)
    : TCollection(AItemClass), fGrid(AGrid) {}

TPersistent* TkcLookupGridColumns::GetOwner() { return fGrid; }

void TkcLookupGridColumns::Update(TCollectionItem*) {
  // Columns arriving while the form is loading, or leaving while the grid is being destroyed, must
  // not cause a layout.
  if (!fGrid->fDestroying && !fGrid->ComponentState().Contains(csLoading)) fGrid->LayoutChanged();
}

void TkcLookupGridColumns::RestoreDefaults() {
  BeginUpdate();
  for (int i = 0; i < Count(); ++i) Items(i)->RestoreDefaults();
  EndUpdate();
}

void TkcLookupGridOptions::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TkcLookupGridOptions*>(Source);
  if (!source) return TPersistent::Assign(Source);
  // The lock joins the layouts of the setters below into one. OnChanged is not held back by it and
  // still fires for each of the grid line and header settings that differs.
  fGrid->BeginUpdate();
  AnsiSort = source->AnsiSort;
  CaseInsensitive = source->CaseInsensitive;
  ColumnSorting = source->ColumnSorting;
  FocusRowOnMouseMove = source->FocusRowOnMouseMove;
  SetGridLines(source->fGridLines);
  SetRowSelect(source->fRowSelect);
  SetShowHeader(source->fShowHeader);
  fGrid->EndUpdate();
}

void TkcLookupGridOptions::Changed() {
  fGrid->LayoutChanged();
  if (OnChanged) OnChanged(this);
}

void TkcLookupGridOptions::SetGridLines(TkcGridLines Value) {
  if (fGridLines == Value) return;
  fGridLines = Value;
  Changed();
}

void TkcLookupGridOptions::SetRowSelect(bool Value) {
  if (fRowSelect == Value) return;
  fRowSelect = Value;
  // With whole rows selected there is no focused column. fRowSelect is already set here, and
  // SetFocusedColumn would turn any other column into null as well.
  if (Value) fGrid->SetFocusedColumn(nullptr);
  fGrid->LayoutChanged();
}

void TkcLookupGridOptions::SetShowHeader(bool Value) {
  if (fShowHeader == Value) return;
  fShowHeader = Value;
  Changed();
}

// ---- Text index -----------------------------------------------------------------------------

void TkcLookupTextIndex::Build(TkcCustomDataController* AController, int AItemIndex) {
  // Collects (upper-case text, row) pairs and sorts them, so equal texts stand in row order. Above
  // them it lays a tree of minimum rows. The cost is paid once, and later searches take
  // logarithmic time.
  const int rows = AController->GetRowCount();
  fEntries.clear();
  fEntries.reserve(static_cast<std::size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    const int record = AController->GetRowInfo(row).RecordIndex;
    // Rows that stand for no record have no text to find. The stored row number still counts them,
    // so it stays a valid row index.
    if (record < 0) continue;
    fEntries.emplace_back(AnsiUpperCase(AController->GetDisplayText(record, AItemIndex)), row);
  }
  std::sort(fEntries.begin(), fEntries.end());
  fSize = fEntries.size();
  // The leaves start at fSize and node i covers nodes 2i and 2i+1. INT_MAX is neutral for the
  // minimum, and an empty list still gets two harmless entries.
  fTree.assign(2 * std::max<std::size_t>(fSize, 1), INT_MAX);
  for (std::size_t i = 0; i < fSize; ++i) fTree[fSize + i] = fEntries[i].second;
  for (std::size_t i = fSize; i-- > 1;) fTree[i] = std::min(fTree[2 * i], fTree[2 * i + 1]);
  fItemIndex = AItemIndex;
  fBuilt = true;
}

// Smallest row among the sorted entries ALo up to but not including AHi, climbing the tree from
// both ends. An odd lower bound is a right child whose parent reaches too far left, so it is taken
// alone; an odd upper bound likewise gives up its left neighbour. An empty range yields INT_MAX.
int TkcLookupTextIndex::MinRow(std::size_t ALo, std::size_t AHi) const {
  int result = INT_MAX;
  for (ALo += fSize, AHi += fSize; ALo < AHi; ALo /= 2, AHi /= 2) {
    if (ALo & 1) result = std::min(result, fTree[ALo++]);
    if (AHi & 1) result = std::min(result, fTree[--AHi]);
  }
  return result;
}

// Takes rows Beta, Bern, Alpha as 0, 1, 2: sorted they are (ALPHA,2), (BERN,1), (BETA,0). The
// prefix "be" covers entries 1 and 2, whose smallest row is 0, so Beta is found although Bern
// sorts first. The exact text "bern" gives row 1.
int TkcLookupTextIndex::FindRow(const String& AText, bool APartial) const {
  if (!fBuilt || fSize == 0) return -1;
  const String key = AnsiUpperCase(AText);
  // Paired with INT_MIN, the key sorts before any entry of the same text, so the search lands on
  // the smallest row among equal texts.
  auto lo = std::lower_bound(fEntries.begin(), fEntries.end(), std::make_pair(key, INT_MIN));
  if (lo == fEntries.end()) return -1;
  // An empty text begins every text and would match everything, so it is compared for equality
  // even in a partial search and finds just a row with an empty text.
  if (!APartial || key.empty()) return lo->first == key ? lo->second : -1;
  // The texts beginning with the key follow each other from the first one not below it.
  auto hi = std::partition_point(lo, fEntries.end(),
                                 [&](const auto& e) { return e.first.compare(0, key.size(), key) == 0; });
  if (hi == lo) return -1;
  return MinRow(static_cast<std::size_t>(lo - fEntries.begin()), static_cast<std::size_t>(hi - fEntries.begin()));
}

// ---- Record ranks ---------------------------------------------------------------------------

void TkcLookupRecordRanks::Prepare(TkcCustomDataController* AController, int AItemIndex) {
  // Ranks cover the controller's records, not its rows, so they do not depend on which rows a
  // filter leaves. Records Cat, Ant, Bee sort to ANT, BEE, CAT and get the ranks 2, 0, 1.
  const int records = AController->GetRecordCount();
  if (fBuilt && fItemIndex == AItemIndex && static_cast<int>(fRanks.size()) == records) return;
  std::vector<std::pair<String, int>> entries;
  entries.reserve(static_cast<std::size_t>(records));
  for (int record = 0; record < records; ++record)
    entries.emplace_back(AnsiUpperCase(AController->GetDisplayText(record, AItemIndex)), record);
  std::sort(entries.begin(), entries.end());
  fTexts.resize(entries.size());
  fRanks.assign(entries.size(), 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    fRanks[static_cast<std::size_t>(entries[i].second)] = static_cast<int>(i);
    fTexts[i] = std::move(entries[i].first);
  }
  fItemIndex = AItemIndex;
  fBuilt = true;
}

// Turns a prefix into a range of ranks, so that testing a record is two integer comparisons
// instead of a text comparison. With ANT, BEE, CAT the prefix "b" gives fLo 1 and fHi 2. An empty
// prefix spans the whole list and accepts all ranked records.
void TkcLookupRecordRanks::SetPrefix(const String& AText) {
  const String key = AnsiUpperCase(AText);
  const auto lo = std::lower_bound(fTexts.begin(), fTexts.end(), key);
  const auto hi =
      std::partition_point(lo, fTexts.end(), [&](const String& t) { return t.compare(0, key.size(), key) == 0; });
  fLo = static_cast<std::size_t>(lo - fTexts.begin());
  fHi = static_cast<std::size_t>(hi - fTexts.begin());
  fActive = true;
}

// Three answers: 1 for a match, 0 for none, and -1 when the ranks cannot tell, because no prefix
// is set, nothing is built or the record lies outside the ranked ones. Callers must not read -1 as
// a rejection.
int TkcLookupRecordRanks::Accepts(int ARecordIndex) const {
  if (!fActive || !fBuilt || ARecordIndex < 0 || ARecordIndex >= static_cast<int>(fRanks.size())) return -1;
  const auto rank = static_cast<std::size_t>(fRanks[static_cast<std::size_t>(ARecordIndex)]);
  return rank >= fLo && rank < fHi ? 1 : 0;
}

// ---- Grid -----------------------------------------------------------------------------------

TkcCustomLookupGrid::TkcCustomLookupGrid(TComponent* AOwner)
    : TkcCustomLookupGrid(AOwner, std::make_unique<TkcDataController>(nullptr),
                          TCollectionItemClass::Of<TkcLookupGridColumn>()) {}

TkcCustomLookupGrid::TkcCustomLookupGrid(TComponent* AOwner, std::unique_ptr<TkcCustomDataController> AController,
                                         TCollectionItemClass AColumnClass)
    : TkcControl(AOwner), fDataController(std::move(AController)) {
  // The grid owns the controller handed to it and is told of its changes through this handler,
  // which the destructor detaches again.
  fDataController->OnUpdateControl = [this](TkcUpdateControlInfo* AInfo) { DataControllerNotification(AInfo); };
  // Calculate reads both columns and options, so they must exist before the property calls below,
  // which may lead to a layout.
  fColumns = std::make_unique<TkcLookupGridColumns>(this, AColumnClass);
  fOptions = std::make_unique<TkcLookupGridOptions>(this);
  fAutoScrollTimer = std::make_unique<TkcTimer>(nullptr);
  fAutoScrollTimer->SetEnabled(false);
  fAutoScrollTimer->SetInterval(kAutoScrollInterval);
  fAutoScrollTimer->SetOnTimer(TNotifyEvent(this, &TkcCustomLookupGrid::AutoScrollTimer));
  SetParentColor(false);
  SetColor(clWindow);
  SetKeys({kArrows});
  SetBounds(Left(), Top(), 250, 200);
}

TkcCustomLookupGrid::~TkcCustomLookupGrid() {
  // Set first, because the column destructors, the notifications and LayoutChanged test it to keep
  // away from a grid that is half gone.
  fDestroying = true;
  fAutoScrollTimer->SetEnabled(false);
  fDataController->OnUpdateControl = nullptr;
  // Cleared by hand while the grid's members are still alive, since a column's destructor looks at
  // its grid.
  fColumns->Clear();
}

void TkcCustomLookupGrid::InitializeColumnItem(int AItemIndex) {
  // Any value, until the owner names the type.
  fDataController->ChangeValueTypeClass(AItemIndex, TkcVariantValueType::Class());
}

void TkcCustomLookupGrid::BeginUpdate() {
  ++fLockCount;
  fDataController->BeginUpdate();
}

void TkcCustomLookupGrid::EndUpdate() {
  // The controller is released while the grid's own lock still holds, so layouts caused by
  // notifications it sends now are merely noted and end in the single refresh below.
  fDataController->EndUpdate();
  if (fLockCount > 0) --fLockCount;
  if (fLockCount == 0 && fPendingLayout) {
    fPendingLayout = false;
    FullRefresh();
  }
}

void TkcCustomLookupGrid::LayoutChanged() {
  // Dropped even when the layout is postponed, so that a search made inside an update lock does
  // not use rows that have since moved.
  fTextIndex.Invalidate();
  if (fDestroying) return;
  if (fLockCount > 0) {
    fPendingLayout = true;
    return;
  }
  FullRefresh();
}

void TkcCustomLookupGrid::SetPopupMode(bool Value) {
  if (fPopupMode == Value) return;
  fPopupMode = Value;
  LayoutChanged();
}

void TkcCustomLookupGrid::SetFocusedColumn(TkcLookupGridColumn* Value) {
  // Checked here so that callers such as CellPressed can pass a column without knowing whether
  // whole rows are selected.
  if (fOptions->RowSelect()) Value = nullptr;
  if (fFocusedColumn == Value) return;
  fFocusedColumn = Value;
  LayoutChanged();
}

// Sorts the controller's notices by how much they invalidate: moved focus or selection needs at
// most a scroll and a repaint, while anything else drops the text index and lays the list out
// again. OnDataChanged fires just for changes of the data.
void TkcCustomLookupGrid::DataControllerNotification(TkcUpdateControlInfo* AInfo) {
  if (fDestroying) return;
  if (auto* focused = dynamic_cast<TkcFocusedRowChangedInfo*>(AInfo)) {
    (void)focused;
    MakeFocusedRowVisible();
    Invalidate();
    return;
  }
  // The rows stay as they are: the text index holds (focus moved with a typed text).
  if (dynamic_cast<TkcSelectionChangedInfo*>(AInfo) || dynamic_cast<TkcFocusedRecordChangedInfo*>(AInfo) ||
      dynamic_cast<TkcBookmarkChangedInfo*>(AInfo) || dynamic_cast<TkcSearchChangedInfo*>(AInfo)) {
    Invalidate();
    return;
  }
  fTextIndex.Invalidate();
  if (dynamic_cast<TkcDataChangedInfo*>(AInfo))
    DataChanged();
  else
    DataLayoutChanged();
}

void TkcCustomLookupGrid::DataChanged() {
  LayoutChanged();
  if (OnDataChanged) OnDataChanged(this);
}

void TkcCustomLookupGrid::DataLayoutChanged() { LayoutChanged(); }

int TkcCustomLookupGrid::RowPitch() const {
  const TkcGridLines lines = fOptions->GridLines();
  // The distance from one row's top to the next: a horizontal grid line takes one pixel below the
  // row, outside fRowHeight.
  return fRowHeight + (lines == glBoth || lines == glHorizontal ? 1 : 0);
}

void TkcCustomLookupGrid::Calculate() {
  // Measures everything painting and hit testing use, for the present fTopRowIndex. It must run
  // again whenever the top row, the client size, the font or the columns change.
  const TRect client = GetClientBounds();
  TkcScreenCanvas canvas;
  canvas.SetFont(Font());
  const int fontHeight = canvas.TextHeight("Wg");
  TkcLookAndFeelPainterClass painter = LookAndFeel()->Painter();
  // Headers and column widths, spread over the client width.
  fHeaderArea = TRect{};
  fColumnBounds.clear();
  const int count = fColumns->Count();
  if (count > 0) {
    fHeaderArea = client;
    // With the header hidden this area has no height but keeps its left and right edges, which
    // PaintRows uses for the row lines and the focus rectangle.
    fHeaderArea.bottom = fHeaderArea.top + (fOptions->ShowHeader() ? painter->GetHeaderHeight(fontHeight) : 0);
    TkcAutoWidthObject widths(count);
    widths.AvailableWidth = client.right - client.left;
    for (int i = 0; i < count; ++i) {
      TkcAutoWidthItem* item = widths.NewItem();
      item->MinWidth = fColumns->Items(i)->MinWidth();
      item->Width = fColumns->Items(i)->Width();
      item->Fixed = fColumns->Items(i)->Fixed();
    }
    widths.Calculate();
    int x = client.left;
    for (int i = 0; i < count; ++i) {
      const int w = widths.ItemByIndex(i)->AutoWidth;
      fColumnBounds.push_back(TRect{x, fHeaderArea.top, x + w, fHeaderArea.bottom});
      x += w;
    }
    fHeaderArea.right = std::min<int>(fHeaderArea.right, x);
  }
  // Every row has the height of the tallest cell of an empty value.
  fRowHeight = 0;
  for (int i = 0; i < count; ++i) fRowHeight = std::max(fRowHeight, fColumns->Items(i)->CalculateCellHeight(&canvas));
  fRowArea = client;
  fRowArea.top = fHeaderArea.bottom;
  const int rows = count > 0 ? fDataController->GetRowCount() : 0;
  const int pitch = RowPitch();
  fPartialRowCount = fVisibleRowCount = 0;
  // fPartialRowCount includes a row cut off at the bottom, fVisibleRowCount does not. With rows
  // from 20 to 100, height 17 and pitch 18, rows start at 20, 38, 56, 74 and 92: five are painted
  // and four are fully visible.
  for (int row = fTopRowIndex, y = fRowArea.top; row < rows && y < client.bottom; ++row, y += pitch) {
    ++fPartialRowCount;
    if (y + fRowHeight <= client.bottom) ++fVisibleRowCount;
  }
  // A window too low for a single row still counts one, so that paging and bringing the focus into
  // view keep working.
  if (rows > 0 && fVisibleRowCount == 0) fVisibleRowCount = 1;
}

int TkcCustomLookupGrid::NearestTopRowIndex(int AIndex) {
  // Rows from AIndex that leave room below are laid out backwards from the last row instead,
  // so the list stays full.
  const int rows = fDataController->GetRowCount();
  const int pitch = std::max(RowPitch(), 1);
  // Rows fully visible: the last one's grid line may be cut.
  const int height = fRowArea.bottom - fRowArea.top;
  // The last row needs its height but not its grid line. For a height of 100, row height 17 and
  // pitch 18 this is 83 / 18 + 1 = 5 rows, so in a list of 20 a top row of 18 becomes 15.
  const int fit = height < fRowHeight ? 1 : (height - fRowHeight) / pitch + 1;
  if (AIndex + fit > rows) AIndex = rows - fit;
  return std::max(AIndex, 0);
}

void TkcCustomLookupGrid::FullRefresh() {
  if (fDestroying) return;
  // The first pass supplies the row height and row area NearestTopRowIndex needs; the second
  // counts the visible rows from the corrected top row.
  Calculate();
  fTopRowIndex = NearestTopRowIndex(fTopRowIndex);
  Calculate();
  // The scroll bar may come or go with the rows, changing the width the columns share.
  const bool barVisible = GetVScrollBarVisible();
  UpdateScrollBars();
  if (GetVScrollBarVisible() != barVisible) Calculate();
  Invalidate();
}

void TkcCustomLookupGrid::InitScrollBarsParameters() {
  const int rows = fColumns->Count() > 0 ? fDataController->GetRowCount() : 0;
  const int above = GetRowsAboveBuffer();
  SetScrollBarInfo(sbHorizontal, 0, 0, 1, 1, 0, false, true);
  // In grid mode one extra position stands for the records beyond each end of the buffer. Ten
  // buffered rows with records on both sides give the range 0 to 11, with the first buffered row
  // at 1, so the thumb can still be moved past the buffer.
  SetScrollBarInfo(sbVertical, 0, above + rows + GetRowsBelowBuffer() - 1, 1, std::max(fVisibleRowCount, 1),
                   above + fTopRowIndex, true, true);
}

void TkcCustomLookupGrid::Scroll(TScrollBarKind AKind, TScrollCode ACode, int& APosition) {
  if (AKind != sbVertical) return;
  const int page = std::max(fVisibleRowCount - 1, 1);
  const bool gridMode = fDataController->IsGridMode();
  switch (ACode) {
    case scLineUp: SetTopRowIndex(fTopRowIndex - 1); break;
    case scLineDown: SetTopRowIndex(fTopRowIndex + 1); break;
    case scPageUp: SetTopRowIndex(fTopRowIndex - page); break;
    case scPageDown: SetTopRowIndex(fTopRowIndex + page); break;
    case scPosition:
      if (gridMode) SetTopRowIndex(APosition - GetRowsAboveBuffer());
      else SetTopRowIndex(APosition);
      break;
    // In grid mode the buffer moves only when the thumb is let go.
    case scTrack:
      if (!gridMode) SetTopRowIndex(APosition);
      break;
    default: break;
  }
  // Hands back the position actually reached, which may differ from the one asked for after
  // clamping or a move of the buffer.
  APosition = GetRowsAboveBuffer() + fTopRowIndex;
}

int TkcCustomLookupGrid::GetRowsAboveBuffer() {
  return fDataController->IsGridMode() && !fDataController->Provider()->IsBOF() ? 1 : 0;
}

int TkcCustomLookupGrid::GetRowsBelowBuffer() {
  return fDataController->IsGridMode() && !fDataController->Provider()->IsEOF() ? 1 : 0;
}

// Tells whether the dataset was asked to move. MoveFocusVertically falls back to an ordinary focus
// move on false, which is the answer outside grid mode and at the matching end of the dataset.
bool TkcCustomLookupGrid::ScrollGridModeBuffer(int ADistance) {
  if (!fDataController->IsGridMode() || ADistance == 0) return false;
  TkcCustomDataProvider* provider = fDataController->Provider();
  if (ADistance > 0 ? provider->IsEOF() : provider->IsBOF()) return false;
  provider->Scroll(ADistance);
  return true;
}

TRect TkcCustomLookupGrid::ColumnBounds(int AColumnIndex) const {
  if (AColumnIndex < 0 || AColumnIndex >= static_cast<int>(fColumnBounds.size())) return TRect{};
  return fColumnBounds[static_cast<std::size_t>(AColumnIndex)];
}

// Gives an empty rectangle for a row that is not on screen. The grid line below the row is not
// part of the result.
TRect TkcCustomLookupGrid::RowBounds(int ARowIndex) const {
  const int offset = ARowIndex - fTopRowIndex;
  if (offset < 0 || offset >= fPartialRowCount) return TRect{};
  const int top = fRowArea.top + offset * RowPitch();
  return TRect{fRowArea.left, top, fRowArea.right, top + fRowHeight};
}

TkcLookupGridHitTest TkcCustomLookupGrid::HitTest(TPoint P) {
  TkcLookupGridHitTest result;
  const TRect client = GetClientBounds();
  if (!PtInRect(&client, P)) return result;
  if (PtInRect(&fHeaderArea, P)) {
    for (int i = 0; i < static_cast<int>(fColumnBounds.size()); ++i)
      if (PtInRect(&fColumnBounds[static_cast<std::size_t>(i)], P)) {
        result.Kind = lghtHeader;
        result.ColumnIndex = i;
        return result;
      }
    return result;
  }
  for (int row = fTopRowIndex; row < fTopRowIndex + fPartialRowCount; ++row) {
    const TRect r = RowBounds(row);
    // The grid line below a row counts as part of it, so there is no dead pixel between two rows.
    if (P.y < r.top || P.y >= r.bottom + (RowPitch() - fRowHeight)) continue;
    // Set before a column is found: a point to the right of the last column reports its row but
    // not the kind lghtCell.
    result.RowIndex = row;
    for (int i = 0; i < static_cast<int>(fColumnBounds.size()); ++i) {
      const TRect& c = fColumnBounds[static_cast<std::size_t>(i)];
      if (P.x >= c.left && P.x < c.right) {
        result.Kind = lghtCell;
        result.ColumnIndex = i;
        break;
      }
    }
    break;
  }
  return result;
}

int TkcCustomLookupGrid::HeightForRows(int ARowCount) { return HeaderHeight() + ARowCount * RowPitch(); }

int TkcCustomLookupGrid::SnapHeight(int AHeight) {
  const int pitch = std::max(RowPitch(), 1);
  int n = (AHeight - HeaderHeight()) / pitch;
  // At least one row and otherwise no more than exist. With a header of 20 and a pitch of 18, a
  // height of 100 holds 4 rows and becomes 92; with just 3 rows in the list it becomes 74. An
  // empty list keeps room for one row.
  n = std::min(std::max(n, 1), fDataController->GetRowCount());
  return HeaderHeight() + std::max(n, 1) * pitch;
}

void TkcCustomLookupGrid::SetTopRowIndex(int AIndex) {
  int rows = fDataController->GetRowCount();
  if (fDataController->IsGridMode()) {
    // The rows are the dataset's buffer: an index outside it moves the buffer instead.
    const int lastPageTop = std::max(rows - fVisibleRowCount, 0);
    if (AIndex < 0) {
      ScrollGridModeBuffer(AIndex);
      AIndex = 0;
    } else if (AIndex > lastPageTop) {
      ScrollGridModeBuffer(AIndex - lastPageTop);
      AIndex = lastPageTop;
    }
    // Counted again because moving the buffer may have changed the number of rows in it.
    rows = fDataController->GetRowCount();
  }
  AIndex = std::clamp(AIndex, 0, std::max(rows - 1, 0));
  AIndex = NearestTopRowIndex(AIndex);
  if (AIndex == fTopRowIndex) {
    // A moved buffer shows other records under the same top row.
    UpdateScrollBars();
    return;
  }
  fTopRowIndex = AIndex;
  Calculate();
  UpdateScrollBars();
  Invalidate();
}

void TkcCustomLookupGrid::MakeFocusedRowVisible() {
  const int row = FocusedRowIndex();
  // Nothing is focused, or no row has been laid out. Otherwise the list scrolls just far enough:
  // with 5 rows visible from 0, focusing row 7 makes 3 the top row.
  if (row < 0 || fVisibleRowCount == 0) return;
  if (row < fTopRowIndex)
    SetTopRowIndex(row);
  else if (row > fTopRowIndex + fVisibleRowCount - 1)
    SetTopRowIndex(row - fVisibleRowCount + 1);
}

void TkcCustomLookupGrid::FocusRow(int ARowIndex) {
  const int rows = fDataController->GetRowCount();
  if (rows == 0) return;
  fDataController->FocusRow(std::clamp(ARowIndex, 0, rows - 1));
  MakeFocusedRowVisible();
  Invalidate();
}

int TkcCustomLookupGrid::FindRowByText(int AItemIndex, const String& AText, bool APartial) {
  if (AItemIndex < 0 || AItemIndex >= fColumns->Count()) return -1;
  // Built on the first search after a change of the rows. Focus moves leave it alone, so typing
  // letter after letter reuses one index.
  if (!fTextIndex.IsBuiltFor(AItemIndex)) fTextIndex.Build(fDataController.get(), AItemIndex);
  return fTextIndex.FindRow(AText, APartial);
}

bool TkcCustomLookupGrid::LocateByPrefix(int AItemIndex, const String& AText) {
  const int row = FindRowByText(AItemIndex, AText, true);
  if (row < 0) return false;
  FocusRow(row);
  return true;
}

void TkcCustomLookupGrid::DoCloseRequest(bool AAccept) {
  if (OnCloseRequest) OnCloseRequest(this, AAccept);
}

// Stores the position MouseMove compares against, so that mouse messages arriving without real
// movement do not shift the focus.
void TkcCustomLookupGrid::RememberCursorPos() {
  POINT p;
  GetCursorPos(&p);
  gLastCursorPos = TPoint{p.x, p.y};
}

// ---- Keys and mouse -------------------------------------------------------------------------

void TkcCustomLookupGrid::MoveFocusVertically(int ADelta) {
  const int rows = fDataController->GetRowCount();
  if (rows == 0) return;
  // At the buffer's edge the dataset moves on by a record and the focus follows it.
  const int row = FocusedRowIndex();
  // Applies to single steps alone; longer moves are clamped to the rows in the buffer.
  if ((ADelta == 1 || ADelta == -1) && row == (ADelta > 0 ? rows - 1 : 0) && ScrollGridModeBuffer(ADelta > 0 ? 1 : -1)) {
    MakeFocusedRowVisible();
    fDataController->ChangeRowSelection(FocusedRowIndex(), true);
    return;
  }
  FocusRow(std::clamp(FocusedRowIndex() + ADelta, 0, rows - 1));
  fDataController->ChangeRowSelection(FocusedRowIndex(), true);
}

void TkcCustomLookupGrid::PageUp() {
  MakeFocusedRowVisible();
  // The focus first goes to the top row, and a further press turns the page, less one row so that
  // one stays in view for context. With 5 rows visible from 10, the top becomes 6.
  if (FocusedRowIndex() == fTopRowIndex) SetTopRowIndex(fTopRowIndex - std::max(fVisibleRowCount - 1, 1));
  FocusRow(fTopRowIndex);
}

void TkcCustomLookupGrid::PageDown() {
  MakeFocusedRowVisible();
  const int last = fTopRowIndex + fVisibleRowCount - 1;
  // With 5 rows visible from 0 and the focus on row 4, the top becomes 4 and the focus goes to row
  // 8. Near the end FocusRow clamps to the last row.
  if (FocusedRowIndex() == last) SetTopRowIndex(fTopRowIndex + std::max(fVisibleRowCount - 1, 1));
  FocusRow(fTopRowIndex + fVisibleRowCount - 1);
}

void TkcCustomLookupGrid::KeyDown(WORD& Key, TShiftState Shift) {
  TkcControl::KeyDown(Key, Shift);
  // Home and End move through the rows when Ctrl is held or whole rows are selected, and through
  // the columns otherwise.
  const bool rows = Shift.Contains(ssCtrl) || fOptions->RowSelect();
  const int columns = fColumns->Count();
  const int column = fFocusedColumn ? fFocusedColumn->Index() : -1;
  switch (Key) {
    case VK_RETURN: DoCloseRequest(FocusedRowIndex() != -1); break;
    case VK_PRIOR: PageUp(); break;
    case VK_NEXT: PageDown(); break;
    case VK_HOME:
      if (rows)
        MoveFocusVertically(-FocusedRowIndex());
      else if (columns > 0)
        SetFocusedColumn(fColumns->Items(0));
      break;
    case VK_END:
      if (rows)
        MoveFocusVertically(fDataController->GetRowCount());
      else if (columns > 0)
        SetFocusedColumn(fColumns->Items(columns - 1));
      break;
    case VK_LEFT:
    case VK_RIGHT:
      // Without a focused column the index is -1, and clamping makes either arrow choose the first
      // column.
      if (columns > 0 && !fOptions->RowSelect())
        SetFocusedColumn(fColumns->Items(std::clamp(column + (Key == VK_LEFT ? -1 : 1), 0, columns - 1)));
      break;
    case VK_UP: MoveFocusVertically(-1); break;
    case VK_DOWN: MoveFocusVertically(1); break;
    // Keys not handled here leave Key untouched, while handled ones are zeroed below to mark them
    // as used.
    default: return;
  }
  Key = 0;
}

void TkcCustomLookupGrid::HeaderPressed(int AColumnIndex, TShiftState AShift) {
  if (!fOptions->ColumnSorting || AColumnIndex < 0 || AColumnIndex >= fColumns->Count()) return;
  TkcLookupGridColumn* column = fColumns->Items(AColumnIndex);
  if (!column->Sorting) return;
  BeginUpdate();
  try {
    if (AShift.Contains(ssCtrl)) {
      column->SetSortOrder(soNone);
    } else {
      // Read before the sorting is cleared, which would lose it. An ascending column turns
      // descending, and any other state turns ascending. Shift keeps the other columns' sorting,
      // and Ctrl takes this column out of it.
      const TkcDataSortOrder was = column->SortOrder();
      if (!AShift.Contains(ssShift)) fDataController->ClearSorting(false);
      column->SetSortOrder(was == soAscending ? soDescending : soAscending);
    }
  } catch (...) {
    // Without this an exception would leave the grid and its controller locked, and the list would
    // no longer refresh.
    EndUpdate();
    throw;
  }
  EndUpdate();
  MakeFocusedRowVisible();
}

void TkcCustomLookupGrid::CellPressed(int ARowIndex, int AColumnIndex) {
  if (ARowIndex != -1) FocusRow(ARowIndex);
  if (AColumnIndex != -1) SetFocusedColumn(fColumns->Items(AColumnIndex));
}

void TkcCustomLookupGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TkcControl::MouseDown(Button, Shift, X, Y);
  const TkcLookupGridHitTest hit = HitTest(TPoint{X, Y});
  if (hit.Kind == lghtHeader) {
    HeaderPressed(hit.ColumnIndex, Shift);
  } else if (hit.Kind == lghtCell) {
    CellPressed(hit.RowIndex, hit.ColumnIndex);
    fPressed = true;
  }
}

void TkcCustomLookupGrid::MouseMove(TShiftState Shift, int X, int Y) {
  TkcControl::MouseMove(Shift, X, Y);
  POINT screen;
  GetCursorPos(&screen);
  // Windows also reports a mouse move when a window appears or changes under a resting pointer;
  // comparing screen positions filters those out.
  if (TPoint{screen.x, screen.y} == gLastCursorPos) return;
  gLastCursorPos = TPoint{screen.x, screen.y};
  const bool captured = GetCapture() == Handle();
  // Without a captured mouse the focus follows the pointer just in popup mode, and then only if
  // the option asks for it.
  if (!captured && !(fPopupMode && fOptions->FocusRowOnMouseMove)) return;
  // Dragging out of the row area, the header included, hands over to the timer: direction 1
  // scrolls up and 2 down. Coming back stops it.
  if (fPressed && captured && (Y < fRowArea.top || Y >= fRowArea.bottom)) {
    SetAutoScrollDirection(Y < fRowArea.top ? 1 : 2);
    return;
  }
  SetAutoScrollDirection(0);
  const TkcLookupGridHitTest hit = HitTest(TPoint{X, Y});
  if (hit.Kind == lghtCell) {
    FocusRow(hit.RowIndex);
    fDataController->ChangeRowSelection(hit.RowIndex, true);
  }
}

void TkcCustomLookupGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TkcControl::MouseUp(Button, Shift, X, Y);
  SetAutoScrollDirection(0);
  if (!fPressed) return;
  // Reset before the request, because its handler may close the list. Releasing over a cell
  // accepts, and anywhere else closes without accepting.
  fPressed = false;
  DoCloseRequest(HitTest(TPoint{X, Y}).Kind == lghtCell);
}

void TkcCustomLookupGrid::DoCancelMode() {
  TkcControl::DoCancelMode();
  SetAutoScrollDirection(0);
  fPressed = false;
}

void TkcCustomLookupGrid::SetAutoScrollDirection(int ADirection) {
  if (fAutoScrollDirection == ADirection) return;
  fAutoScrollDirection = ADirection;
  // Switching off first restarts the interval when the direction changes while the timer is
  // running.
  fAutoScrollTimer->SetEnabled(false);
  if (ADirection != 0) fAutoScrollTimer->SetEnabled(true);
}

void TkcCustomLookupGrid::AutoScrollTimer(TObject*) {
  const int rows = fDataController->GetRowCount();
  if (rows == 0) return;
  // The row just outside the fully visible ones: focusing it scrolls by one. With top row 3 and 5
  // visible rows, row 8 is focused and the top becomes 4.
  const int row = fAutoScrollDirection == 1 ? fTopRowIndex - 1 : fTopRowIndex + fVisibleRowCount;
  FocusRow(std::clamp(row, 0, rows - 1));
  fDataController->ChangeRowSelection(FocusedRowIndex(), false);
}

void TkcCustomLookupGrid::FocusChanged() {
  TkcControl::FocusChanged();
  Invalidate();
}

void TkcCustomLookupGrid::Resize() {
  TkcControl::Resize();
  LayoutChanged();
}

int TkcCustomLookupGrid::GetBorderSize() { return fPopupMode ? 0 : LookAndFeel()->Painter()->GetBorderWidth(); }

void TkcCustomLookupGrid::LookAndFeelChanged(TkcLookAndFeel* Sender, TkcLookAndFeelValues AChangedValues) {
  TkcControl::LookAndFeelChanged(Sender, AChangedValues);
  LayoutChanged();
}

void TkcCustomLookupGrid::FontChanged() {
  TkcControl::FontChanged();
  LayoutChanged();
}

// ---- Painting -------------------------------------------------------------------------------

void TkcCustomLookupGrid::PaintHeaders(TkcCanvas* ACanvas, TkcLookAndFeelPainterClass APainter) {
  if (!fOptions->ShowHeader()) return;
  const int count = static_cast<int>(fColumnBounds.size());
  for (int i = 0; i < count; ++i) {
    TkcLookupGridColumn* column = fColumns->Items(i);
    const TRect& r = fColumnBounds[static_cast<std::size_t>(i)];
    TkcBorders neighbors;
    if (i > 0) neighbors.Include(bLeft);
    if (i < count - 1) neighbors.Include(bRight);
    TRect text = r;
    InflateRect(&text, -2, -2);
    const TkcDataSortOrder order = column->SortOrder();
    // The caption gives up the space for the sorting mark, so that a long one does not run under
    // it.
    if (order != soNone) text.right -= APainter->GetSortingMarkAreaSize().cx;
    APainter->DrawHeader(ACanvas, r, text, neighbors, APainter->GetHeaderBorders(neighbors), kcbsNormal,
                         column->HeaderAlignment(), vaCenter, false, true, column->Caption(), Font(),
                         APainter->GetHeaderDefaultTextColor(), APainter->GetHeaderDefaultColor());
    if (order != soNone) {
      const TSize mark = APainter->GetSortingMarkAreaSize();
      APainter->DrawSortingMark(ACanvas, TRect{text.right, r.top, text.right + mark.cx, r.bottom},
                                order == soAscending);
    }
  }
}

void TkcCustomLookupGrid::PaintRows(TkcCanvas* ACanvas, TkcLookAndFeelPainterClass APainter) {
  const TkcGridLines lines = fOptions->GridLines();
  const bool vertical = lines == glBoth || lines == glVertical;
  const bool horizontal = lines == glBoth || lines == glHorizontal;
  const int focusedRow = FocusedRowIndex();
  const int focusedColumn = fFocusedColumn ? fFocusedColumn->Index() : -1;
  const int firstRow = fTopRowIndex, endRow = fTopRowIndex + fPartialRowCount;
  const int last = static_cast<int>(fColumnBounds.size()) - 1;
  // Column by column: columns sharing a repository item lend it their defaults in turn.
  for (int i = 0; i <= last; ++i) {
    TkcLookupGridColumn* column = fColumns->Items(i);
    TkcLookupGridColumnProperties properties(column);
    TkcEditStyle* style = column->EditStyle();
    // One view data object serves the whole column, while a view info is made per cell.
    std::unique_ptr<TkcCustomEditViewData> data(properties->CreateViewData(style, true));
    // Kinds that take their text from the source show the controller's display text.
    const bool displayText = properties->IsProviderFormatUsed(false);
    for (int row = firstRow; row < endRow; ++row) {
      const TRect r = RowBounds(row);
      const int record = fDataController->GetRowInfo(row).RecordIndex;
      TRect cell{fColumnBounds[static_cast<std::size_t>(i)].left, r.top,
                 fColumnBounds[static_cast<std::size_t>(i)].right, r.bottom};
      // Any grid lines close the row on the right, after the last column.
      if ((vertical && i < last) || (lines != glNone && i == last)) {
        // The vertical line takes the last pixel of the cell itself, so column widths need no
        // allowance for it.
        ACanvas->FillRect(TRect{cell.right - 1, cell.top, cell.right, cell.bottom}, clBtnFace);
        --cell.right;
      }
      // The cell of the focused column keeps its normal colours and so stands out in the
      // highlighted row.
      const bool highlighted = row == focusedRow && fDataController->IsRowSelected(row) && i != focusedColumn;
      style->SetColor(highlighted ? APainter->GetSelectionDefaultColor() : Color());
      style->SetTextColor(highlighted ? APainter->GetSelectionDefaultTextColor() : Font()->Color());
      const Variant value =
          displayText ? Variant(fDataController->GetDisplayText(record, i)) : fDataController->GetValue(record, i);
      std::unique_ptr<TkcCustomEditViewInfo> info(data->CreateViewInfo());
      data->FillViewInfoValue(ACanvas, value, info.get());
      TRect content = cell;
      InflateRect(&content, -1, -1);
      data->Calculate(ACanvas, content, POINT{-1, -1}, TShiftState{}, info.get(), false);
      info->Paint(ACanvas);
      // The editor draws inside the frame it would have in place; the frame takes its colour.
      ACanvas->FrameRect(cell, info->BackgroundColor);
    }
  }
  // A second pass after the cells, so that lines and focus rectangle lie on top of what the cells
  // painted across the full row.
  for (int row = firstRow; row < endRow; ++row) {
    const TRect r = RowBounds(row);
    // Vertical lines alone still close the list below its last row when room is left there.
    const bool bottomLine = horizontal || (lines == glVertical && row == fDataController->GetRowCount() - 1 &&
                                           r.bottom < GetClientBounds().bottom);
    if (bottomLine) ACanvas->FillRect(TRect{r.left, r.bottom, fHeaderArea.right, r.bottom + 1}, clBtnFace);
    // A drop-down list shows the focused row even when it does not hold the keyboard focus itself.
    if (row == focusedRow && (Focused() || fPopupMode)) {
      TRect focus{r.left, r.top, fHeaderArea.right, r.bottom};
      ACanvas->DrawFocusRect(focus);
    }
  }
}

void TkcCustomLookupGrid::Paint() {
  TkcCanvas* c = Canvas();
  TkcLookAndFeelPainterClass painter = LookAndFeel()->Painter();
  if (GetBorderSize() != 0) {
    painter->PaintControlBorder(c, GetBounds());
    // Keeps a partly visible last row from painting over the border.
    c->IntersectClipRect(GetClientBounds());
  }
  c->FillRect(GetClientBounds(), Color());
  PaintHeaders(c, painter);
  PaintRows(c, painter);
}
