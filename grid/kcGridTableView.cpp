/*
 * Implements the table view and its columns: their life cycle, the list of visible columns,
 * scrolling, text for the clipboard, and the link to the data controller. Changes made through
 * setters end in the view's Changed with a kind, while changes of the data arrive through
 * DataControllerChanged and become a new layout or a data change. The view keeps two lists,
 * fColumns in display order and fVisibleColumns derived from it, and RefreshVisibleColumns must
 * run after anything that alters order, visibility or the preview column. The data controller
 * keeps its own order of items, so data is addressed through a column's ItemIndex and not through
 * its Index. Scrolling moves pixels already drawn where the view info allows it and repaints the
 * rest.
 */
#include "grid/kcGridTableView.h"

#include "grid/kcGridTableController.h"

#include <algorithm>

#include "data/kcDataSummary.h"
#include "editors-extended/kcEditDataRegisteredRepositoryItems.h"
#include "grid/kcGridEditingController.h"
#include "grid/kcGridFiltering.h"
#include "grid/kcGridNavigatorSite.h"
#include "grid/kcGridSummary.h"
#include "grid/kcGridTableViewData.h"
#include "platform/forms/Clipbrd.h"

// ---- Columns --------------------------------------------------------------------------------

template <class T>
void TkcGridColumnOptions::SetValue(T& AField, T AValue, TkcGridViewChangeKind AKind) {
  // Works like SetValue of the view's options, but reaches the view through the column. A column
  // detached from its view still stores the value and simply reports nothing.
  if (AField == AValue) return;
  AField = AValue;
  if (fColumn->GridView()) fColumn->GridView()->Changed(AKind);
}
// The setters in the header call it; an optimised build inlines it here and emits no copy.
template void TkcGridColumnOptions::SetValue<bool>(bool&, bool, TkcGridViewChangeKind);
// The template's body is in this source file, so every field type used by a setter in the header
// needs its instantiation here. An option with a new type needs another line, or other units fail
// to link.
template void TkcGridColumnOptions::SetValue<TkcGridItemShowEditButtons>(TkcGridItemShowEditButtons&,
                                                                         TkcGridItemShowEditButtons,
                                                                         TkcGridViewChangeKind);
template void TkcGridColumnOptions::SetValue<TkcGridItemSortByDisplayText>(TkcGridItemSortByDisplayText&,
                                                                           TkcGridItemSortByDisplayText,
                                                                           TkcGridViewChangeKind);

void TkcGridColumnOptions::Assign(TPersistent* Source) {
  // A source of another class, or null, goes to the base class, which decides how to treat it. For
  // a matching source the setters are used instead of copying fields, so an option that already
  // agrees raises no notice.
  auto* src = dynamic_cast<TkcGridColumnOptions*>(Source);
  if (!src) {
    TPersistent::Assign(Source);
    return;
  }
  SetEditing(src->fEditing);
  SetFiltering(src->fFiltering);
  SetFilteringMRUItemsList(src->fFilteringMRUItemsList);
  SetFocusing(src->fFocusing);
  SetGrouping(src->fGrouping);
  SetIncSearch(src->fIncSearch);
  SetMoving(src->fMoving);
  SetShowEditButtons(src->fShowEditButtons);
  SetSortByDisplayText(src->fSortByDisplayText);
  SetSorting(src->fSorting);
  SetHorzSizing(src->fHorzSizing);
  SetCellMerging(src->fCellMerging);
}

// Builds the parts that point back to the column but does not register it anywhere. CreateColumn
// gives it an ID, a place in fColumns and an item in the data controller; methods that go through
// ItemIndex depend on that.
TkcGridColumn::TkcGridColumn(TkcGridTableView* AGridView)
    : fGridView(AGridView),
      fOptions(std::make_unique<TkcGridColumnOptions>(this)),
      fStyles(std::make_unique<TkcGridColumnStyles>(this)),
      fDataBinding(std::make_unique<TkcGridItemDataBinding>(this)),
      fSummary(std::make_unique<TkcGridColumnSummary>(this)) {}

TkcGridColumn::~TkcGridColumn() {
  // Taking the column off the repository item's listener list comes first, so the item is not left
  // with a pointer to a dead column. The view then forgets the column while its parts still exist.
  // The view's destructor clears fGridView beforehand, which skips that call.
  SetRepositoryItem(nullptr);
  if (fGridView) fGridView->ColumnRemoved(this);
  ReleaseEditData();
}

bool TkcGridColumn::GetInterface(const TGUID& IID, void** Obj) {
  return GetInterfaceOf<IkcEditRepositoryItemListener>(this, IID, Obj) || TObject::GetInterface(IID, Obj);
}

int TkcGridColumn::Index() const { return fGridView->IndexOfColumn(this); }
void TkcGridColumn::SetIndex(int Value) { fGridView->ChangeColumnIndex(this, Value); }
int TkcGridColumn::VisibleIndex() const { return fGridView ? fGridView->VisibleIndexOfColumn(this) : -1; }
bool TkcGridColumn::IsLast() const {
  // A column that is not visible has index -1 and is not the last one. The test of i also protects
  // the view pointer, since VisibleIndex answers -1 for a column without a view.
  int i = VisibleIndex();
  return i >= 0 && i + 1 == fGridView->VisibleColumnCount();
}

bool TkcGridColumn::ActuallyVisible() const {
  // Visible() is the user's setting; this is the effective answer. The preview column is left out
  // because its text is shown in the preview row, and it returns to the columns once another one
  // is chosen, with its own setting untouched.
  return fVisible && !(fGridView && fGridView->Preview()->Column() == this);
}

int TkcGridColumn::ItemIndex() const {
  // The position in the data controller, which can differ from Index(): ChangeColumnIndex reorders
  // fColumns and leaves the controller's items where they are. Use this index for values, sorting,
  // grouping and summaries.
  return fGridView->DataController()->GetItemIndexOfField(
      fGridView->DataController()->GetFieldByItem(const_cast<TkcGridColumn*>(this)));
}

void TkcGridColumn::SetCaption(const String& Value) {
  if (Value == fCaption) return;
  fCaption = Value;
  // Marks the caption as the user's own. AssignPattern copies a caption only when this is set, so
  // a detail view's column otherwise keeps the one its binding gives it.
  fIsCaptionAssigned = true;
  fGridView->Changed(vckLayout);
}

void TkcGridColumn::SetWidth(int Value) {
  // Clamping comes before the comparison. With a minimum of 20 and a width of 20, asking for 5
  // gives 20 again, so neither a layout nor the size event follows.
  Value = std::max(Value, fMinWidth);
  if (Value == fWidth) return;
  fWidth = Value;
  fGridView->Changed(vckSize);
  if (fGridView->OnColumnSizeChanged) fGridView->OnColumnSizeChanged(fGridView, this);
}

void TkcGridColumn::SetMinWidth(int Value) {
  fMinWidth = std::max(0, Value);
  // Keeps the rule that a width is not below its minimum. Raising the minimum from 20 to 50 widens
  // a column of 30 to 50, while lowering it leaves the width as it is.
  if (fWidth < fMinWidth) fWidth = fMinWidth;
  fGridView->Changed(vckSize);
}

void TkcGridColumn::SetVisible(bool Value) {
  if (fVisible == Value) return;
  fVisible = Value;
  // The visible list has to be rebuilt before the change is reported, because a layout started by
  // Changed reads that list.
  fGridView->RefreshVisibleColumns();
  fGridView->Changed(vckSize);
}

void TkcGridColumn::SetAlignment(TAlignment Value) {
  fAlignment = Value;
  fIsAlignmentAssigned = true;
  fGridView->Changed(vckLayout);
}

void TkcGridColumn::SetHeaderAlignmentHorz(TAlignment Value) {
  fHeaderAlignmentHorz = Value;
  fGridView->Changed(vckLayout);
}

void TkcGridColumn::SetHeaderAlignmentVert(TkcAlignmentVert Value) {
  fHeaderAlignmentVert = Value;
  fGridView->Changed(vckLayout);
}

void TkcGridColumn::SetFooterAlignmentHorz(TAlignment Value) {
  fFooterAlignmentHorz = Value;
  fGridView->Changed(vckLayout);
}

TkcDataSortOrder TkcGridColumn::SortOrder() const { return fGridView->DataController()->GetItemSortOrder(ItemIndex()); }
void TkcGridColumn::SetSortOrder(TkcDataSortOrder Value) {
  // Asks the data controller for the current order, since the column keeps none of its own, and so
  // avoids sorting again for an order already in effect.
  if (Value == SortOrder()) return;
  fGridView->DataController()->SetItemSortOrder(ItemIndex(), Value);
}
int TkcGridColumn::GroupIndex() const { return fGridView->DataController()->Groups()->GetItemGroupIndex(ItemIndex()); }

void TkcGridColumn::SetGroupIndex(int Value) {
  int old = GroupIndex();
  if (Value == old) return;
  // Grouping and hiding are two changes that belong together. The update block joins them, and it
  // is closed on the exception path too, because an unbalanced BeginUpdate would leave the view
  // locked.
  fGridView->BeginUpdate();
  try {
    // Remembered only on the way from ungrouped to grouped, before the column is hidden. A later
    // move from group level 0 to 1 does not touch it; by then fVisible may be false and would
    // overwrite the answer needed for ungrouping.
    if (old < 0 && Value >= 0) WasVisibleBeforeGrouping = fVisible;
    fGridView->DataController()->Groups()->SetItemGroupIndex(ItemIndex(), Value);
    // A grouped column leaves the columns while grouped (when the view hides grouped columns)
    // and comes back when ungrouped if it was shown before.
    if (fGridView->OptionsCustomize()->ColumnHidingOnGrouping()) {
      if (old < 0 && Value >= 0)
        SetVisible(false);
      else if (old >= 0 && Value < 0 && WasVisibleBeforeGrouping)
        SetVisible(true);
    }
  } catch (...) {
    fGridView->EndUpdate();
    throw;
  }
  fGridView->EndUpdate();
}

void TkcGridColumn::SetValueTypeClass(TkcValueTypeClass Value) {
  // Without properties of its own or a repository item, the column takes its editor from the value
  // type, so the cached view data must be dropped when the type changes.
  fGridView->DataController()->ChangeValueTypeClass(ItemIndex(), Value);
  PropertiesChanged();
}

TkcVisualParams TkcGridColumn::GetContentParams() { return fStyles->GetContentParams(-1); }

void TkcGridColumn::SetPropertiesClass(TkcCustomEditPropertiesClass Value) {
  if (Value == fPropertiesClass) return;
  fPropertiesClass = Value;
  // The order matters: the cached view data was created from the old properties and the editing
  // controller may hold an editor for them. Both have to let go before reset destroys the object.
  ReleaseEditData();
  if (fProperties && fGridView && fGridView->Controller()) fGridView->TableController()->EditingController()->RemoveEdit(fProperties.get());
  fProperties.reset(Value ? Value.Create(nullptr) : nullptr);
  PropertiesChanged();
}

void TkcGridColumn::SetRepositoryItem(TkcEditRepositoryItem* Value) {
  if (Value == fRepositoryItem) return;
  // The listener is moved from the old item to the new one before the change is reported. Null is
  // allowed and returns the column to its own properties or to the default for its value type.
  if (fRepositoryItem) fRepositoryItem->RemoveListener(this);
  fRepositoryItem = Value;
  if (fRepositoryItem) fRepositoryItem->AddListener(this);
  PropertiesChanged();
}

void TkcGridColumn::ItemRemoved(TkcEditRepositoryItem* Sender) {
  // Called for an item that is going away. Notices from any other item are ignored, and clearing
  // goes through the setter so that the listener and the cache are handled in one place.
  if (Sender == fRepositoryItem) SetRepositoryItem(nullptr);
}

void TkcGridColumn::PropertiesChanged(TkcEditRepositoryItem*) { PropertiesChanged(); }

TkcCustomEditProperties* TkcGridColumn::GetProperties() {
  // Looks in a fixed order: the repository item, then the column's own properties, then the
  // default item for the value type. An assigned repository item wins even if it has no properties
  // to give, so the result can be null and callers have to test it.
  TkcCustomEditProperties* properties = nullptr;
  if (fRepositoryItem) {
    properties = fRepositoryItem->Properties();
  } else if (fProperties) {
    properties = fProperties.get();
  } else if (fGridView) {
    TkcEditRepositoryItem* item = GetDefaultRepositoryItem();
    properties = item ? item->Properties() : nullptr;
  }
  // Shared properties answer for the column that asks: its source's defaults (a lookup field's
  // list, a field's formats). Handing the provider over raises no change of the properties.
  if (properties && fDataBinding) {
    IkcEditDefaultValuesProvider* provider = fDataBinding->GetDefaultValuesProvider();
    if (provider && properties->DefaultValuesProvider() != provider) properties->SetDefaultValuesProvider(provider);
  }
  return properties;
}

TkcEditRepositoryItem* TkcGridColumn::GetDefaultRepositoryItem() {
  return GetEditDataRegisteredRepositoryItems()->GetItemByValueType(
      fGridView->DataController()->GetItemValueTypeClass(ItemIndex()));
}

void TkcGridColumn::PropertiesChanged() {
  // The cache is dropped even if the properties object is the same one, because its contents may
  // have changed and CachedEditViewData compares just the pointer. A view being destroyed gets no
  // notice, since it must not lay itself out any more.
  fCachedViewData.reset();
  fCachedViewDataProperties = nullptr;
  if (fGridView && !fGridView->IsDestroying()) fGridView->Changed(vckSize);
}

void TkcGridColumn::ReleaseEditData() {
  fCachedViewData.reset();
  fCachedViewDataProperties = nullptr;
  fEditStyle.reset();
}

TkcEditStyle* TkcGridColumn::EditStyle() {
  // Created on first use and kept until ReleaseEditData. CalculateDefaultCellHeight writes its
  // font into this same object, so it is shared working state and not a constant style.
  if (!fEditStyle) fEditStyle = std::make_unique<TkcEditStyle>(nullptr, true, nullptr, cssNormal);
  return fEditStyle.get();
}

TkcCustomEditViewData* TkcGridColumn::CachedEditViewData() {
  TkcCustomEditProperties* properties = GetProperties();
  if (!properties) return nullptr;
  // The view data is rebuilt when GetProperties returns another object, for instance after the
  // default for a new value type takes over. The returned pointer belongs to the column and is
  // good until the next change of the properties.
  if (!fCachedViewData || fCachedViewDataProperties != properties) {
    fCachedViewData.reset(properties->CreateViewData(EditStyle(), true));
    fCachedViewDataProperties = properties;
  }
  return fCachedViewData.get();
}

int TkcGridColumn::CalculateDefaultCellHeight(TkcCanvas* ACanvas, TFont* AFont) {
  TkcCustomEditProperties* properties = GetProperties();
  if (!properties) return 0;
  EditStyle()->SetFont(AFont);
  // Measured with an empty value, so the result is the height of the editor for this font, not for
  // a particular record. A measured 17 gives 19; 0 is passed on unchanged and means the column has
  // no height to suggest.
  int h = properties->GetEditSize(ACanvas, EditStyle(), true, Variant(), TkcEditSizeProperties{}).cy;
  return h ? h + 2 : 0;
}

bool TkcGridColumn::ShowButtons(bool AFocused) const {
  // The column's own setting is decisive when it says always or never. Any other value falls
  // through to the view's option, where AFocused matters for gsebForFocusedRecord alone.
  switch (fOptions->ShowEditButtons()) {
    case isebAlways: return true;
    case isebNever: return false;
    default: break;
  }
  switch (fGridView->OptionsView()->ShowEditButtons()) {
    case gsebAlways: return true;
    case gsebForFocusedRecord: return AFocused;
    default: return false;
  }
}

bool TkcGridColumn::CanSort() const {
  return fGridView->OptionsCustomize()->ColumnSorting() && fOptions->Sorting();
}
bool TkcGridColumn::CanGroup() const {
  return fGridView->OptionsCustomize()->ColumnGrouping() && fOptions->Grouping();
}
bool TkcGridColumn::CanMove() const { return fGridView->OptionsCustomize()->ColumnMoving() && fOptions->Moving(); }
// A column that is first and last at once is the sole visible one and cannot be hidden, so the
// view keeps at least that header. Hiding also needs the permission to move.
bool TkcGridColumn::CanHide() const { return !(IsFirst() && IsLast()) && CanMove(); }
bool TkcGridColumn::CanHorzSize() const {
  return fGridView->OptionsCustomize()->ColumnHorzSizing() && fOptions->HorzSizing();
}
bool TkcGridColumn::CanFilter(bool AVisually) const {
  // With AVisually false, the column's own option decides alone. With true, the question is
  // whether to show a filter button, and the view's option must agree as well.
  return fOptions->Filtering() && (!AVisually || fGridView->OptionsCustomize()->ColumnFiltering());
}

bool TkcGridColumn::CompareValuesForCellMerging(TkcCustomEditProperties* AProperties1, const Variant& AValue1,
                                                TkcCustomEditProperties* AProperties2, const Variant& AValue2) {
  // Cells with different properties objects count as unequal even when their values match. With
  // shared properties the displayed values are compared, and without any the raw ones. The handler
  // runs last and may overturn either result.
  bool equal = AProperties1 == AProperties2 &&
               (AProperties1 ? AProperties1->CompareDisplayValues(AValue1, AValue2) : AValue1 == AValue2);
  if (OnCompareValuesForCellMerging)
    OnCompareValuesForCellMerging(this, AProperties1, AValue1, AProperties2, AValue2, equal);
  return equal;
}

int TkcGridColumn::FooterSummaryItemIndex() const {
  return fGridView->DataController()->Summary()->FooterSummaryItems()->IndexOfItemLink(const_cast<TkcGridColumn*>(this));
}

int TkcGridColumn::HeaderWidth(bool AAnySortOrder, const String& ACaption) const {
  TkcCanvas* canvas = fGridView->ViewInfo()->Canvas();
  // The header's own font, as its painter uses it.
  TFont* font = fGridView->Styles()->GetHeaderParams(const_cast<TkcGridColumn*>(this)).Font;
  if (!font) font = fGridView->Font();
  if (font) canvas->SetFont(font);
  TkcLookAndFeelPainterClass painter = fGridView->LookAndFeelPainter();
  int w = canvas->TextWidth(ACaption) + 4 + 2 * painter->GetHeaderBorderWidth();
  // With AAnySortOrder, room for the sort mark is reserved whenever the column can be sorted, so
  // the width holds for a later sort. Without it, the mark counts only if the column is sorted
  // now.
  const bool mark = AAnySortOrder ? CanSort() : SortOrder() != soNone;
  if (mark) w += painter->GetSortingMarkAreaSize().cx;
  if (CanFilter(true)) w += painter->GetFilterDropDownButtonExtent().cx;
  // One gap of 2 is added whether the mark, the filter button or both are present. A caption of 50
  // with a border of 1 and neither of them needs 50 + 4 + 2 = 56.
  if (mark || CanFilter(true)) w += 2;
  return w;
}

int TkcGridColumn::GetBestFitWidth() {
  TkcCanvas* canvas = fGridView->ViewInfo()->Canvas();
  int header = HeaderWidth(false);
  // HeaderWidth has left the header's font on the canvas, so the view's font must be selected
  // again before the cell texts are measured.
  if (TFont* font = fGridView->Font()) canvas->SetFont(font);
  int widest = 0;
  TkcCustomDataController* dc = fGridView->DataController();
  int item = ItemIndex();
  int levels = dc->Groups()->GetGroupingItemCount();
  int first = 0, last = dc->GetRowCount() - 1;
  // A window of records from the top when the view caps the records measured.
  if (int cap = fGridView->OptionsBehavior()->BestFitMaxRecordCount()) {
    // The window starts at the row now at the top. With a cap of 10 and top row 40 of 100, rows 40
    // to 49 are measured; near the end, the last row of the data limits it.
    first = std::max(0, fGridView->TopRowIndex());
    last = std::min(last, first + cap - 1);
  }
  for (int row = first; row <= last; ++row) {
    TkcRowInfo info = dc->GetRowInfo(row);
    // Group rows span the view and have no cell in this column, so they are skipped, though they
    // do use up places in a capped window.
    if (info.Level < levels) continue;
    widest = std::max(widest, canvas->TextWidth(dc->GetDisplayText(info.RecordIndex, item)));
  }
  // The cell's text offsets and its right grid line.
  int result = std::max({header, widest + 4 + 1, fMinWidth});
  // A maximum of 0 means no limit, and the minimum wins over a smaller maximum. A header of 60 and
  // a widest text of 80 give 85; a maximum of 70 cuts that to 70, but with a minimum of 90 the
  // result is 90.
  return fBestFitMaxWidth ? std::min(result, std::max(fBestFitMaxWidth, fMinWidth)) : result;
}

// ---- View -----------------------------------------------------------------------------------

TkcCustomGridViewData* TkcGridTableView::CreateViewData() { return new TkcCustomGridTableViewData(this); }

TkcCustomGridTableViewData* TkcGridTableView::TableViewData() const {
  // The unchecked cast relies on CreateViewData above. An override has to return this class or one
  // derived from it; TableController depends on CreateController in the same way.
  return static_cast<TkcCustomGridTableViewData*>(ViewData());
}

TkcGridTableController* TkcGridTableView::TableController() const {
  return static_cast<TkcGridTableController*>(Controller());
}

TkcCustomGridController* TkcGridTableView::CreateController() { return new TkcGridTableController(this); }

TkcGridTableView::TkcGridTableView(TComponent* AOwner) : TkcGridTableView(AOwner, nullptr) {}

TkcGridTableView::TkcGridTableView(TComponent* AOwner, TkcCustomDataController* ADataController)
    : TkcCustomGridView(AOwner),
      fDataController(ADataController ? ADataController : new TkcGridDataController(this)),
      fFiltering(std::make_unique<TkcGridTableFiltering>(this)),
      fFilterBox(std::make_unique<TkcGridFilterBox>(this)),
      fOptionsBehavior(std::make_unique<TkcGridTableOptionsBehavior>(this)),
      fOptionsCustomize(std::make_unique<TkcGridTableOptionsCustomize>(this)),
      fOptionsData(std::make_unique<TkcGridTableOptionsData>(this)),
      fOptionsSelection(std::make_unique<TkcGridTableOptionsSelection>(this)),
      fOptionsView(std::make_unique<TkcGridTableOptionsView>(this)),
      fPreview(std::make_unique<TkcGridPreview>(this)),
      fStyles(std::make_unique<TkcGridTableViewStyles>(this)) {}

TkcGridViewNavigator* TkcGridTableView::Navigator() {
  if (!fNavigator) fNavigator = std::make_unique<TkcGridViewNavigator>(this);
  return fNavigator.get();
}

TkcGridTableView::~TkcGridTableView() {
  // Editing is finished first, while the columns, their properties and the data controller are all
  // still there for the editor to use.
  if (Controller() && DataController()) TableController()->FinishEditingBeforeDestruction();
  // Also when freed without an owner (a detail view goes with its master record): its data
  // controller, freed last, must not reach the parts already gone.
  Destroying();
  Detach();
  fClearing = true;
  for (TkcGridColumn* c : fColumns) {
    // Clearing the back pointer keeps the column's destructor from calling ColumnRemoved, which
    // would erase from fColumns during this loop. It also silences the notice raised when the
    // column drops its repository item.
    c->fGridView = nullptr;
    delete c;
  }
  fColumns.clear();
  fVisibleColumns.clear();
  // The styles reach the view while they let their styles go.
  fStyles.reset();
}

TkcGridColumn* TkcGridTableView::CreateColumn() {
  TkcGridColumn* column = NewColumn();
  column->fID = fNextID++;
  fColumns.push_back(column);
  // The new item goes to the end of the controller's list, which is why the type is set at
  // GetItemCount() - 1 in the next step. The column is in fColumns by now, so code called from
  // here can find it.
  fDataController->AddItem(column);
  // Any value until a type is chosen: the column shows what it is given.
  fDataController->ChangeValueTypeClass(fDataController->GetItemCount() - 1, TkcVariantValueType::Class());
  RefreshVisibleColumns();
  Changed(vckSize);
  return column;
}

void TkcGridTableView::ColumnRemoved(TkcGridColumn* AColumn) {
  if (fClearing) return;
  // The controller and the view info drop their references first, while the column is still in the
  // lists and its item still exists in the data controller.
  if (Controller()) TableController()->ItemRemoved(AColumn);
  if (TableViewInfo()) TableViewInfo()->ColumnRemoved();
  // The newest ID is given back; others leave a gap. With IDs 0, 1 and 2 in use, removing 2 makes
  // 2 the next one again, while removing 1 keeps 3 as the next, so no two living columns share an
  // ID.
  if (AColumn->fID == fNextID - 1) --fNextID;
  // Must come before RefreshVisibleColumns, which asks the preview for its column and would
  // otherwise compare against the one being removed.
  fPreview->ColumnRemoved(AColumn);
  std::erase(fColumns, AColumn);
  // Before the data controller's change notice lays the view out again.
  RefreshVisibleColumns();
  fDataController->RemoveItem(AColumn);
  // Its conditions went from every history entry; those left empty go too.
  fFiltering->MRUItems()->DeleteEmptyItems();
  Changed(vckSize);
}

void TkcGridTableView::ClearItems() {
  // Locks both the view and the data controller so that the removals do not each cause a layout.
  // The loop ends because a column's destructor calls ColumnRemoved, which erases it from
  // fColumns; taking the last one leaves the others in place.
  BeginUpdate();
  fDataController->BeginUpdate();
  while (!fColumns.empty()) delete fColumns.back();
  fNextID = 0;
  fDataController->EndUpdate();
  EndUpdate();
}

int TkcGridTableView::IndexOfColumn(const TkcGridColumn* AColumn) const {
  auto it = std::find(fColumns.begin(), fColumns.end(), AColumn);
  return it == fColumns.end() ? -1 : static_cast<int>(it - fColumns.begin());
}

int TkcGridTableView::VisibleIndexOfColumn(const TkcGridColumn* AColumn) const {
  auto it = std::find(fVisibleColumns.begin(), fVisibleColumns.end(), AColumn);
  return it == fVisibleColumns.end() ? -1 : static_cast<int>(it - fVisibleColumns.begin());
}

void TkcGridTableView::ChangeColumnIndex(TkcGridColumn* AColumn, int AIndex) {
  int old = IndexOfColumn(AColumn);
  if (old < 0) return;
  // The column was found, so there is at least one and the range is valid. The index is the final
  // position: moving A in A, B, C to 2 erases it first and inserts it after C, giving B, C, A. An
  // index of 9 ends up there too.
  AIndex = std::clamp(AIndex, 0, ColumnCount() - 1);
  if (AIndex == old) return;
  fColumns.erase(fColumns.begin() + old);
  fColumns.insert(fColumns.begin() + AIndex, AColumn);
  RefreshVisibleColumns();
  Changed(vckSize);
  if (OnColumnPosChanged) OnColumnPosChanged(this, AColumn);
}

TkcGridColumn* TkcGridTableView::FindColumnByID(int AID) const {
  for (TkcGridColumn* c : fColumns)
    if (c->fID == AID) return c;
  return nullptr;
}

void TkcGridTableView::RefreshVisibleColumns() {
  // Rebuilt from scratch in the order of fColumns, so visible indexes follow the display order.
  // The customization form lists columns as well and is refreshed here, provided the controller
  // already exists.
  fVisibleColumns.clear();
  for (TkcGridColumn* c : fColumns)
    if (c->ActuallyVisible()) fVisibleColumns.push_back(c);
  if (Controller()) Controller()->RefreshCustomizationFormItems();
}

void TkcGridTableView::NewItemRowChanged() {
  // The data controller has to know about the new item row before the view is laid out with or
  // without it.
  fDataController->SetUseNewItemRowForEditing(fOptionsView->NewItemRow());
  Changed(vckSize);
}

int TkcGridTableView::GroupingItemCount() { return fDataController->Groups()->GetGroupingItemCount(); }

TkcGridColumn* TkcGridTableView::GroupedColumns(int AIndex) {
  return static_cast<TkcGridColumn*>(fDataController->GetItem(fDataController->Groups()->GetGroupingItemIndex(AIndex)));
}

bool TkcGridTableView::IsRowGroup(int ARowIndex) {
  // Levels below the number of grouping columns are groups. With two grouping columns, levels 0
  // and 1 are group rows and level 2 is data; without grouping no row qualifies.
  return fDataController->GetRowInfo(ARowIndex).Level < GroupingItemCount();
}

bool TkcGridTableView::DrawRecordFocused() {
  // A site without a window handle cannot have the focus, so the handle is tested before asking.
  TkcGridSite* site = Site();
  return site && site->HandleAllocated() && site->Focused();
}

bool TkcGridTableView::DrawRecordSelected(int ARowIndex) {
  // The focused row counts as selected even if the selection does not contain it. Whether that is
  // shown then depends on the focus and on HideSelection.
  bool selected = fDataController->GetFocusedRowIndex() == ARowIndex || fDataController->IsRowSelected(ARowIndex);
  if (!selected) return false;
  return DrawRecordFocused() || !fOptionsSelection->HideSelection();
}

int TkcGridTableView::CalculateRowDefaultHeight() {
  TkcGridTableViewInfo* info = TableViewInfo();
  return info && info->RecordsViewInfo() ? info->RecordsViewInfo()->CalculateRowDefaultHeight() : 0;
}

int TkcGridTableView::CalculateGroupRowDefaultHeight() {
  TkcGridTableViewInfo* info = TableViewInfo();
  return info && info->RecordsViewInfo() ? info->RecordsViewInfo()->CalculateGroupRowDefaultHeight() : 0;
}

int TkcGridTableView::MaxLeftPos() const {
  TkcGridTableViewInfo* info = TableViewInfo();
  TRect client = info->ClientBounds();
  // A data width of 500 in a client width of 300 allows scrolling by up to 200. Columns narrower
  // than the client give 0, not a negative position.
  return std::max(0, info->DataWidth() - static_cast<int>(client.right - client.left));
}

int TkcGridTableView::LeftPos() const { return Controller() ? TableController()->LeftPos() : 0; }

void TkcGridTableView::SetLeftPos(int Value) {
  if (Controller()) TableController()->SetLeftPos(Value);
}

void TkcGridTableView::LeftPosChanged(int ADelta) {
  TkcGridTableViewInfo* info = TableViewInfo();
  // Without a calculated layout there are no pixels worth moving, and during an update they may be
  // out of date, so a full layout is requested instead.
  if (!info->IsCalculated() || IsUpdateLocked()) {
    LayoutChanged();
    return;
  }
  // Columns coming into view get their cells; the pixels already drawn move.
  info->Recalculate();
  if (TkcGridSite* site = Site(); site && site->HandleAllocated()) {
    TRect scroll = info->ClientBounds();
    // Header and footer scroll sideways together with the records, so the moved area is widened to
    // include them when they have a height.
    scroll.top = info->HeaderViewInfo()->Height ? info->HeaderViewInfo()->Bounds.top : scroll.top;
    if (info->FooterViewInfo()->Height) scroll.bottom = info->FooterViewInfo()->Bounds.bottom;
    TRect uncovered = scroll;
    // Just the strip that comes into view is repainted. In an area from 0 to 300, a delta of -40
    // uncovers 260 to 300 and +40 uncovers 0 to 40. A delta as wide as the area leaves nothing to
    // keep, so all of it is repainted.
    if (std::abs(ADelta) < scroll.right - scroll.left && info->CanPixelScroll()) {
      site->ScrollWindow(ADelta, 0, scroll);
      if (ADelta < 0)
        uncovered.left = scroll.right + ADelta;
      else
        uncovered.right = scroll.left + ADelta;
    }
    site->InvalidateRect(uncovered, false);
    site->UpdateScrollBars();
  }
}

int TkcGridTableView::MaxTopRowIndex() const {
  int visible =
      TableViewInfo()->RowsFitting(TableViewInfo()->RecordsBounds().bottom - TableViewInfo()->RecordsBounds().top);
  // At least one row is assumed to fit, so a very low view can still reach the last row. 100 rows
  // with 20 fitting give 80; with none fitting the answer is 99, and with no rows it is 0.
  return std::max(0, fDataController->GetRowCount() - std::max(visible, 1));
}

void TkcGridTableView::SetTopRowIndex(int Value) {
  Value = std::clamp(Value, 0, MaxTopRowIndex());
  if (Value == fTopRowIndex) return;
  int delta = Value - fTopRowIndex;
  // Stored before the layout or the row scrolling runs, so both can read the new top row. The
  // difference was taken beforehand, as the old index is gone afterwards.
  fTopRowIndex = Value;
  TkcGridTableViewInfo* info = TableViewInfo();
  if (!info->IsCalculated() || IsUpdateLocked()) {
    LayoutChanged();
    return;
  }
  int distance = info->ScrollRows(delta);
  if (TkcGridSite* site = Site(); site && site->HandleAllocated()) {
    // The kept rows move by pixels and only the uncovered strip is painted, unless something
    // drawn over the records (a background bitmap, the indicator) forbids it.
    TRect scroll, invalidate;
    info->GetVertScrollRects(distance, scroll, invalidate);
    if (distance != 0 && info->CanPixelScroll()) {
      site->ScrollWindow(0, distance, scroll);
      site->InvalidateRect(invalidate, false);
    } else {
      site->Invalidate();
    }
    site->UpdateScrollBars();
  }
  if (OnTopRecordIndexChanged) OnTopRecordIndexChanged(this);
}

TkcGridColumn* TkcGridTableView::GetGroupRowColumn(int ARowIndex) {
  // Meant for group rows: a group row's level is also the position of its column among the
  // grouping columns. A data row's level lies past the last of them, so callers check IsRowGroup
  // or the level first.
  int item = fDataController->Groups()->GetGroupingItemIndex(fDataController->GetRowInfo(ARowIndex).Level);
  return static_cast<TkcGridColumn*>(fDataController->GetItem(item));
}

String TkcGridTableView::GetGroupRowText(int ARowIndex) {
  TkcGridColumn* column = GetGroupRowColumn(ARowIndex);
  // The group is named by posted values: its first record may be one being edited, whose new
  // value names no group until the post.
  const int record = fDataController->Provider()->PostedValuesRecord(fDataController->GetRowInfo(ARowIndex).RecordIndex);
  String text = column->Caption() + " : " + fDataController->GetDisplayText(record, column->ItemIndex());
  // The group's summaries follow the value, when it has any.
  String summary = fDataController->Summary()->GetGroupSummaryText(ARowIndex);
  if (!summary.empty()) text += " " + summary;
  return text;
}

String TkcGridTableView::GetCopyText(bool AWithCaptions, bool ASelectedOnly,
                                     const std::vector<TkcGridColumn*>& AColumns) {
  // An empty list stands for the visible columns in display order. A column passed in explicitly
  // is copied even if it is hidden.
  const std::vector<TkcGridColumn*>& columns = AColumns.empty() ? fVisibleColumns : AColumns;
  if (columns.empty()) return AWithCaptions ? "\r\n" : "";
  String text;
  std::vector<int> items;
  for (TkcGridColumn* c : columns) items.push_back(c->ItemIndex());
  if (AWithCaptions) {
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i) text += '\t';
      text += columns[i]->Caption();
    }
    text += "\r\n";
  }
  int levels = fDataController->Groups()->GetGroupingItemCount();
  bool first = true;
  // Rows are separated by count, never by what their texts end with, so an empty first row or
  // a text ending in a line break keeps every row apart.
  fDataController->ForEachRow(ASelectedOnly, [&](int ARowIndex, const TkcRowInfo& AInfo) {
    if (!first) text += "\r\n";
    first = false;
    // A group row contributes one text without tabs, in place of cell values. For two columns A
    // and B and one data row, the result with captions is A, tab, B, line break, then the two
    // values; no line break follows the last row.
    if (AInfo.Level < levels) {
      text += GetGroupRowText(ARowIndex);
      return;
    }
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) text += '\t';
      text += fDataController->GetDisplayText(AInfo.RecordIndex, items[i]);
    }
  });
  return text;
}

void TkcGridTableView::CopyToClipboard(bool AWithCaptions, bool ASelectedOnly,
                                       const std::vector<TkcGridColumn*>& AColumns) {
  Clipboard()->SetAsText(GetCopyText(AWithCaptions, ASelectedOnly, AColumns));
}

void TkcGridTableView::DataControllerChanged(TkcUpdateControlInfo* AInfo) {
  // The data controller outlives the other parts of the view and can still send notices during
  // destruction, when there is nothing left to update.
  if (IsDestroying()) return;
  // A detail view's changes reach its master, whose relayout may free this view: they run once
  // the notice is handled, when nothing of this view is used any more.
  TkcCustomGrid* grid = IsClone() ? Grid() : nullptr;
  if (!grid) {
    HandleDataControllerChange(AInfo);
    return;
  }
  // Closed on both paths below. The lock must be released even if handling fails, or the whole
  // grid would stay without updates.
  grid->BeginUpdate();
  try {
    HandleDataControllerChange(AInfo);
  } catch (...) {
    grid->EndUpdate();
    throw;
  }
  grid->EndUpdate();
}

void TkcGridTableView::HandleDataControllerChange(TkcUpdateControlInfo* AInfo) {
  // A change of the focused record is reported with its old and new rows and then also falls into
  // the next branch, so it gets a layout like a changed row focus or selection does.
  if (auto* focus = dynamic_cast<TkcFocusedRecordChangedInfo*>(AInfo))
    Changed(new TkcGridFocusedRecordChange(this, focus->NewItemRowFocusingChanged, focus->FocusedRowIndex,
                                           focus->PrevFocusedRowIndex));
  if (dynamic_cast<TkcFocusedRowChangedInfo*>(AInfo) || dynamic_cast<TkcFocusedRecordChangedInfo*>(AInfo) ||
      dynamic_cast<TkcSelectionChangedInfo*>(AInfo)) {
    // The colours of the rows come with their layout, which covers only the visible rows.
    LayoutChanged();
    return;
  }
  // Rows may have gone, so the top row is brought back into range without asking the layout, which
  // is out of date here. If 100 rows shrink to 5 with row 40 on top, it becomes 4; with no rows it
  // becomes 0.
  fTopRowIndex = std::clamp(fTopRowIndex, 0, std::max(0, fDataController->GetRowCount() - 1));
  Changed(new TkcGridDataChange(this));
}

// ---- Detail views ---------------------------------------------------------------------------

void TkcGridTableView::AssignPattern(TkcCustomGridView* APattern) {
  // Patterns of another view class are ignored and leave this view as it is. For a table view, the
  // present columns are thrown away, so pointers to them are invalid afterwards.
  auto* pattern = dynamic_cast<TkcGridTableView*>(APattern);
  if (!pattern) return;
  BeginUpdate();
  try {
    ClearItems();
    for (int i = 0; i < pattern->ColumnCount(); ++i) {
      TkcGridColumn* source = pattern->Columns(i);
      TkcGridColumn* column = CreateColumn();
      // The binding comes first, since a new column starts without a field. Caption and alignment
      // are copied only when assigned, because their setters would otherwise mark an automatic
      // value as the user's own.
      AssignColumnBinding(column, source);
      if (source->IsCaptionAssigned()) column->SetCaption(source->Caption());
      // The minimum has to be set before the width: SetWidth clamps against the column's current
      // minimum and could otherwise raise a narrow width taken from the pattern.
      column->SetMinWidth(source->MinWidth());
      column->SetWidth(source->Width());
      if (source->IsAlignmentAssigned()) column->SetAlignment(source->Alignment());
      column->SetVisible(source->Visible());
      column->SetHidden(source->Hidden());
    }
    TkcGridTableOptionsView* from = pattern->OptionsView();
    TkcGridTableOptionsView* to = OptionsView();
    // The options go through their setters too, so the height check and the link between the new
    // item row and the data controller also apply to the copy.
    to->SetHeader(from->Header());
    to->SetGroupByBox(from->GroupByBox());
    to->SetFooter(from->Footer());
    to->SetIndicator(from->Indicator());
    to->SetGridLines(from->GridLines());
    to->SetDataRowHeight(from->DataRowHeight());
    to->SetColumnAutoWidth(from->ColumnAutoWidth());
    to->SetNewItemRow(from->NewItemRow());
    to->SetExpandButtonsForEmptyDetails(from->ExpandButtonsForEmptyDetails());
    LookAndFeel()->SetKind(pattern->LookAndFeel()->Kind());
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int TkcGridTableView::GetActiveDetailIndex(int ARecordIndex) {
  TkcGridLevel* level = Level();
  // Returns -1 when there are no details to show. Otherwise the record's remembered relation is
  // used if it still exists and is visible, and the first visible level stands in for it if not,
  // so a caller gets an index it can display.
  if (!level || level->VisibleCount() == 0) return -1;
  int index = fDataController->GetDetailActiveRelationIndex(ARecordIndex);
  if (index >= 0 && index < level->Count() && level->Items(index)->Visible()) return index;
  return level->VisibleItems(0)->Index();
}

TkcCustomGridView* TkcGridTableView::GetDetailView(int ARecordIndex, int ARelationIndex) {
  // Without relations, or with the -1 from GetActiveDetailIndex, there is no detail. The holder is
  // cast with a check, so one that is not a grid view also gives null.
  if (ARelationIndex < 0 || !fDataController->HasRelations()) return nullptr;
  return dynamic_cast<TkcCustomGridView*>(fDataController->GetDetailHolder(ARecordIndex, ARelationIndex));
}

bool TkcGridTableView::IsDetailVisible(TkcCustomGridView* ADetail) {
  // The detail must belong to this very view and be part of the current layout. An expanded record
  // scrolled out of sight may still have a detail view that is not shown.
  return ADetail && ADetail->MasterGridView() == this && TableViewInfo() && TableViewInfo()->IsDetailShown(ADetail);
}

TkcCustomGridDragOpenInfo* TkcGridTableView::CreateDetailTabDragOpenInfo(TkcGridLevel* ALevel, int ARowIndex) {
  return new TkcGridDragOpenInfoMasterDataRowTab(ALevel, this, ARowIndex);
}


bool TkcGridTableView::ProcessRecordDialogChar(TkcCustomGridView* ADetail, char32_t AKey) {
  TkcCustomDataController* detail = ADetail ? ADetail->GetDataController() : nullptr;
  // A given detail view names its master record; without one, the focused record is used. A detail
  // without a data controller gives -1, which ends the search below.
  int record = ADetail ? (detail ? detail->GetMasterRecordIndex() : -1) : fDataController->GetFocusedRecordIndex();
  TkcGridTableViewInfo* info = TableViewInfo();
  if (record < 0 || !info) return false;
  // The key reaches the tabs only if the record's row is in the current layout and is a master row
  // with a details site. If any link in that chain is absent, the answer is false and the key
  // stays unhandled.
  auto* row = dynamic_cast<TkcGridMasterDataRowViewInfo*>(
      info->RowByIndex(fDataController->GetRowIndexByRecordIndex(record, false)));
  TkcCustomGridDetailsSiteTabsViewInfo* tabs = row && row->DetailsSite ? row->DetailsSite->TabsViewInfo() : nullptr;
  return tabs && tabs->ProcessDialogChar(AKey);
}
