/*
 * Computes totals for the footer and the groups of a data controller's record list, formats them
 * as text, and can reorder groups by them. A change to a summary item passes through its
 * collection to the summary and on to the controller's info object, unless an update lock or a
 * running after-summary handler holds it back. A calculation fills a TWork with a running value, a
 * count and an exact sum per item, and FinalizeValues turns it into an array indexed like the
 * items, kept in fFooterValues or a group's SummaryValues. Integer columns over groups have a
 * one-pass route, other stored numbers are read straight from the storage, and the rest go record
 * by record through variants. The text methods and SortGroupsBySummary read the finished arrays by
 * item index, so they must come after a calculation.
 */
#include "data/kcDataSummary.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "data/kcDBData.h"
#include "platform/core/CurrencyFormat.h"
#include "platform/core/DateUtils.h"
#include "platform/core/FMTBcd.h"

// ---- Items --------------------------------------------------------------------------------------

TObject* TkcCustomDataSummaryItem::GetItemLink() const { return fField ? fField->ItemObject() : nullptr; }

// Passing nullptr clears the link. The stored state is the field, found through the controller,
// and GetItemLink works the item out from it again.
void TkcCustomDataSummaryItem::SetItemLink(TObject* AItem) {
  if (AItem == GetItemLink()) return;
  TkcCustomDataField* field = AItem ? GetDataController()->GetFieldByItem(AItem) : nullptr;
  SetField(field);
}

// ItemLinkChanging runs while fField still holds the old field, so an override can first clear the
// new field from other links. The collection's lock joins those clears and this change into one
// notice, and the catch block releases it when something throws, or the collection would stay
// locked.
void TkcCustomDataSummaryItem::SetField(TkcCustomDataField* AField) {
  TCollection* c = Collection();
  if (c) c->BeginUpdate();
  try {
    ItemLinkChanging(AField);
    fField = AField;
    Changed(true);
  } catch (...) {
    if (c) c->EndUpdate();
    throw;
  }
  if (c) c->EndUpdate();
}

void TkcCustomDataSummaryItem::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TkcCustomDataSummaryItem*>(Source)) {
    // The source's item, translated to this controller by item ID.
    TkcCustomDataController* from = s->GetDataController();
    // A field belongs to one controller, so the link is carried over by the item's ID and looked
    // up again here. A source without a link gives nullptr, which clears this item's link too.
    TObject* item = s->GetItemLink() ? GetDataController()->FindItemByID(from->GetItemID(s->GetItemLink())) : nullptr;
    SetItemLink(item);
    return;
  }
  TCollectionItem::Assign(Source);
}

TkcCustomDataController* TkcDataSummaryItem::GetDataController() { return SummaryItems()->Summary()->DataController(); }

TkcDataSummaryItems* TkcDataSummaryItem::SummaryItems() const {
  return static_cast<TkcDataSummaryItems*>(Collection());
}

// The collection is locked around the copy because each setter reports its own change. An item
// outside a collection is copied without a lock.
void TkcDataSummaryItem::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TkcDataSummaryItem*>(Source)) {
    kcBracket(
        [this] {
          if (Collection()) Collection()->BeginUpdate();
        },
        [&] {
          TkcCustomDataSummaryItem::Assign(Source);
          SetFormat(s->Format());
          SetKind(s->Kind());
          // The stored fPosition is copied, as GetPosition may answer with the position the
          // source's collection imposes.
          SetPosition(s->fPosition);
          OnGetText = s->OnGetText;
        },
        [this] {
          if (Collection()) Collection()->EndUpdate();
        });
    return;
  }
  TkcCustomDataSummaryItem::Assign(Source);
}

// Changed(false) says that only the look differs: the computed values stay valid. SetPosition does
// the same, while SetKind, SetSorted and SetField pass true because values or group order have to
// be worked out again.
void TkcDataSummaryItem::SetFormat(const String& Value) {
  if (fFormat == Value) return;
  fFormat = Value;
  Changed(false);
}

void TkcDataSummaryItem::SetKind(TkcSummaryKind Value) {
  if (fKind == Value) return;
  fKind = Value;
  Changed(true);
}

// Inside a collection the collection decides, and may overrule the stored position. Code that
// places or matches items should ask here or through GetItemPosition, not read fPosition.
TkcSummaryPosition TkcDataSummaryItem::GetPosition() {
  return SummaryItems() ? SummaryItems()->GetItemPosition(this) : fPosition;
}

void TkcDataSummaryItem::SetPosition(TkcSummaryPosition Value) {
  if (fPosition == Value) return;
  fPosition = Value;
  Changed(false);
}

void TkcDataSummaryItem::SetSorted(bool Value) {
  if (fSorted == Value) return;
  fSorted = Value;
  Changed(true);
}

bool TkcDataSummaryItem::PositionIsStored() { return SummaryItems() && SummaryItems()->IsItemPositionStored(this); }

// Null and Empty give no text, kind skNone gives the bare value, and the other kinds go through a
// format. OnGetText is called last in all these cases, so a handler can supply text even for a
// Null.
String TkcDataSummaryItem::GetDisplayText(const Variant& AValue, bool AIsFooter) {
  String text;
  if (AValue.IsNull() || AValue.IsEmpty()) {
    text.clear();
  } else if (fKind == skNone) {
    text = AValue.AsString();
  } else {
    // A number uses the format as a pattern, a date uses it as a plain prefix: with MIN= as the
    // format, the text is MIN= followed by the date. A count is a number whatever its column
    // holds, so it takes the number route.
    const bool date = IsDateVariant(AValue);
    String format = fFormat;
    if (format.empty()) {
      // The value class is the code GetDefaultFormat works with: 1 for currency, 2 for a date, 0
      // for other values.
      const int valueClass = IsCurrency(AValue.VarType()) ? 1 : (date ? 2 : 0);
      format = SummaryItems()->GetDefaultFormat(valueClass, fKind, AIsFooter);
    }
    if (!date || fKind == skCount) {
      // Each number in its own kind: a BIGINT or NUMERIC(18,4) keeps all its digits.
      const TVarType kind = AValue.VarType();
      if (kind == varCurrency) {
        text = FormatCurr(format, AValue.AsCurrency());
      } else if (kind == varFMTBcd || (AValue.IsOrdinal() && kind != varBoolean)) {
        text = FormatBcd(format, AValue.AsBcd());
      } else if (AValue.IsNumeric() || kind == varBoolean) {
        // A value that is no number (a text minimum, say) shows as its text.
        text = FormatFloat(format, AValue.AsDouble());
      } else {
        try {
          text = FormatFloat(format, AValue.AsDouble());
        } catch (const EVariantTypeCastError&) {
          text = AValue.AsString();
        }
      }
    } else {
      // A TIME column's midnight is a time, not day 0's date, as the field writes it; whether a
      // value has a time is read to the millisecond, as its text shows it.
      const TDateTime d = AValue.AsDateTime();
      auto* db = dynamic_cast<TkcDBDataField*>(Field());
      const bool timeOfDay = db && db->DBField() && db->DBField()->DataType() == ftTime;
      if (timeOfDay || (DatePart(d) == 0 && HasTimeOfDay(d)))
        text = format + TimeToStr(d);
      else if (!HasTimeOfDay(d))
        text = format + DateToStr(d);
      else
        text = format + DateTimeToStr(d);
    }
  }
  if (OnGetText) OnGetText(this, AValue, AIsFooter, text);
  return text;
}

// ---- Item collections ----------------------------------------------------------------------------

TkcDataSummaryItems::TkcDataSummaryItems(TkcDataSummary* ASummary, TCollectionItemClass AItemClass)
    : TkcCollection(AItemClass), fSummary(ASummary) {}

TPersistent* TkcDataSummaryItems::GetOwner() { return fSummary; }

// The flag changes sense on the way. An item's Changed(true) arrives here with nullptr, which
// gives Changed(false), a full recalculation; Changed(false) arrives with the item itself and
// gives Changed(true), a display-only change.
void TkcDataSummaryItems::Update(TCollectionItem* AItem) { fSummary->Changed(AItem != nullptr); }

void TkcDataSummaryItems::Assign(TPersistent* Source) {
  TkcCollection::Assign(Source);
  AssignEvents(Source);
}

void TkcDataSummaryItems::AssignEvents(TPersistent* Source) {
  if (auto* s = dynamic_cast<TkcDataSummaryItems*>(Source)) OnSummary = s->OnSummary;
}

int TkcDataSummaryItems::IndexOfItemLink(TObject* AItem) const {
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i) && GetItem(i)->GetItemLink() == AItem) return i;
  return -1;
}

TkcDataSummaryItem* TkcDataSummaryItems::ItemOfItemLink(TObject* AItem) const {
  const int i = IndexOfItemLink(AItem);
  return i < 0 ? nullptr : GetItem(i);
}

int TkcDataSummaryItems::IndexOfField(TkcCustomDataField* AField) const {
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i) && GetItem(i)->Field() == AField) return i;
  return -1;
}

TkcDataSummaryItem* TkcDataSummaryItems::ItemOfField(TkcCustomDataField* AField) const {
  const int i = IndexOfField(AField);
  return i < 0 ? nullptr : GetItem(i);
}

// A field can have one item per position, such as one in the group row and one in the group
// footer, so both field and position must match. The first match wins.
TkcDataSummaryItem* TkcDataSummaryItems::GetDataItem(int AItemIndex, TkcSummaryPosition APosition) {
  TkcCustomDataField* field = fSummary->DataController()->GetItemField(AItemIndex);
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i) && GetItem(i)->Field() == field && GetItemPosition(GetItem(i)) == APosition) return GetItem(i);
  return nullptr;
}

// Decides whether a setting is worth an item. With the kind given, it is empty if the kind is
// skNone and there is no format text; with only a format given, the text alone decides.
bool TkcDataSummaryItems::IsDataItemEmpty(bool AKindSet, bool AFormatSet, const String& AFormat, TkcSummaryKind AKind) {
  if (AKindSet) return AKind == skNone && (!AFormatSet || AFormat.empty());
  return AFormat.empty();
}

String TkcDataSummaryItems::GetDataItemFormat(int AItemIndex, TkcSummaryPosition APosition) {
  TkcDataSummaryItem* item = GetDataItem(AItemIndex, APosition);
  return item ? item->Format() : String();
}

TkcSummaryKind TkcDataSummaryItems::GetDataItemKind(int AItemIndex, TkcSummaryPosition APosition) {
  TkcDataSummaryItem* item = GetDataItem(AItemIndex, APosition);
  return item ? item->Kind() : skNone;
}

// Shared path of the format and kind setters; ASet applies the one property that changes. An
// existing item is changed in place and a missing one is created only for a value that is not
// empty, so clearing a setting that was never made adds nothing.
template <class Set>
void TkcDataSummaryItems::SetDataItemValue(int AItemIndex, TkcSummaryPosition APosition, bool AEmptyValue,
                                           const Set& ASet) {
  TkcDataSummaryItem* item = GetDataItem(AItemIndex, APosition);
  if (item) {
    ASet(item);
    // The item goes once both properties are empty. Clearing the format of a skSum item keeps it,
    // and setting its kind to skNone afterwards deletes it, so callers must not hold on to the
    // pointer.
    if (IsDataItemEmpty(true, true, item->Format(), item->Kind())) delete item;
    return;
  }
  if (AEmptyValue) return;
  // The lock makes the new item, its position, link and value arrive as one change, so no
  // calculation sees a half-set item.
  kcBracket([this] { BeginUpdate(); },
            [&] {
              item = Add();
              item->SetPosition(APosition);
              item->SetItemLink(fSummary->DataController()->GetItemField(AItemIndex)->ItemObject());
              ASet(item);
            },
            [this] { EndUpdate(); });
}

void TkcDataSummaryItems::SetDataItemFormat(int AItemIndex, TkcSummaryPosition APosition, const String& AValue) {
  SetDataItemValue(AItemIndex, APosition, IsDataItemEmpty(false, true, AValue, skNone),
                   [&](TkcDataSummaryItem* i) { i->SetFormat(AValue); });
}

void TkcDataSummaryItems::SetDataItemKind(int AItemIndex, TkcSummaryPosition APosition, TkcSummaryKind AValue) {
  SetDataItemValue(AItemIndex, APosition, IsDataItemEmpty(true, false, String(), AValue),
                   [&](TkcDataSummaryItem* i) { i->SetKind(AValue); });
}

// A sort chosen on the controller goes before the items' own Sorted flags. If it names a field
// that has no item in this collection, the result is nullptr and the flags are not looked at.
TkcDataSummaryItem* TkcDataSummaryItems::GetSortedItem() const {
  TkcCustomDataController* c = fSummary->DataController();
  const int sortItem = c->GetSortingBySummaryItemIndex();
  if (sortItem >= 0) return ItemOfField(c->GetItemField(sortItem));
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i) && GetItem(i)->Sorted()) return GetItem(i);
  return nullptr;
}

// Unlinks the items without deleting them, so the indexes of the others do not move. The result
// tells the summary whether a recalculation is needed.
bool TkcDataSummaryItems::RemoveField(TkcCustomDataField* AField) {
  bool any = false;
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i) && GetItem(i)->Field() == AField) {
      GetItem(i)->ClearField();
      any = true;
    }
  return any;
}

// Builds the format used when an item has none. Footers leave out the prefix for sums and counts,
// but keep it for minimum, maximum and average so that these can be told apart.
String TkcDataSummaryItems::GetDefaultFormat(int AValueClass, TkcSummaryKind AKind, bool AIsFooter) {
  if (AKind == skNone) return String();
  // Indexed directly by AKind, so the order of the names has to follow the enumeration.
  static const char* const names[] = {"", "SUM=", "MIN=", "MAX=", "COUNT=", "AVG="};
  const String prefix = names[AKind];
  if (AKind == skCount) return AIsFooter ? "0" : "COUNT=0";
  // Dates get only the prefix, since GetDisplayText puts the date text after it.
  if (AValueClass == 2) return (AIsFooter && AKind == skSum) ? String() : prefix;
  const String number = AValueClass == 1 ? CurrencyDisplayFormat() : String("0.00");
  const String lead = (AIsFooter && AKind == skSum) ? String() : prefix;
  // Two sections, positive and negative, keep the minus sign behind the prefix. A plain sum
  // outside a footer gives SUM=0.00;SUM=-0.00, so -5 shows as SUM=-5.00.
  return lead + number + ";" + lead + "-" + number;
}

void TkcDataGroupSummaryItems::Assign(TPersistent* Source) {
  TkcDataSummaryItems::Assign(Source);
  if (auto* s = dynamic_cast<TkcDataGroupSummaryItems*>(Source)) {
    fBeginText = s->fBeginText;
    fEndText = s->fEndText;
    fSeparator = s->fSeparator;
  }
}

void TkcDataGroupSummaryItems::SetText(String& AText, const String& Value) {
  if (AText == Value) return;
  AText = Value;
  // Passing an item instead of nullptr makes this a display-only change. With no items there is no
  // group text to refresh and nothing is reported.
  if (Count() > 0) Update(GetItem(0));
}

// Joins the texts of the items placed in the group row; footer items are skipped but keep their
// index in AValues. The begin and end texts are added only when there is something between them.
String TkcDataGroupSummaryItems::GetGroupSummaryText(const Variant& AValues) {
  String text;
  for (int i = 0; i < Count(); ++i) {
    TkcDataSummaryItem* item = GetItem(i);
    if (!item || GetItemPosition(item) != spGroup) continue;
    // The array can be shorter than the collection, or no array at all, if items were added since
    // the last calculation. Such items are shown as Null.
    const Variant value = AValues.IsArray() && i <= AValues.ArrayHighBound() ? AValues.GetItem(i) : Null();
    if (!text.empty()) text += fSeparator + " ";
    text += item->GetDisplayText(value, false);
  }
  return text.empty() ? text : fBeginText + text + fEndText;
}

// ---- Summary groups -------------------------------------------------------------------------------

TkcCustomDataController* TkcDataSummaryGroupItemLink::GetDataController() {
  return SummaryGroup()->Summary()->DataController();
}

TkcDataSummaryGroup* TkcDataSummaryGroupItemLink::SummaryGroup() const {
  return static_cast<TkcDataSummaryGroupItemLinks*>(Collection())->SummaryGroup();
}

// Keeps a field linked to at most one summary group, which makes GetGroupSummaryItems unambiguous.
// It walks the links of every group, including this one, and clears the field from all but this
// link. Clearing a link passes nullptr, which returns at once, so the calls do not recurse
// further.
void TkcDataSummaryGroupItemLink::ItemLinkChanging(TkcCustomDataField* AField) {
  if (!AField) return;
  TkcDataSummaryGroups* groups = SummaryGroup()->Groups();
  for (int g = 0; g < groups->Count(); ++g) {
    if (!groups->GetGroup(g)) continue;
    TkcDataSummaryGroupItemLinks* links = groups->GetGroup(g)->Links();
    for (int i = 0; i < links->Count(); ++i)
      if (links->GetItem(i) && links->GetItem(i) != this && links->GetItem(i)->Field() == AField)
        links->GetItem(i)->ClearField();
  }
}

TPersistent* TkcDataSummaryGroupItemLinks::GetOwner() { return fSummaryGroup; }
// A changed link can give a grouping level another set of items, so this asks for a full
// recalculation whichever link changed. The collection of groups does the same.
void TkcDataSummaryGroupItemLinks::Update(TCollectionItem*) { fSummaryGroup->Summary()->Changed(false); }

// The base constructor must have stored the collection first, because Summary() reaches the
// summary through it. The group has to be created inside a TkcDataSummaryGroups.
TkcDataSummaryGroup::TkcDataSummaryGroup(TCollection* ACollection) : TCollectionItem(ACollection) {
  TkcDataSummary* summary = Summary();
  fSummaryItems =
      std::make_unique<TkcDataGroupSummaryItems>(summary, summary->DataController()->GetSummaryItemClass(), this);
}

TkcDataSummaryGroup::~TkcDataSummaryGroup() {
  fSummaryItems.reset();
  fLinks.reset();
}

TkcDataSummaryGroups* TkcDataSummaryGroup::Groups() const { return static_cast<TkcDataSummaryGroups*>(Collection()); }
TkcDataSummary* TkcDataSummaryGroup::Summary() const { return Groups()->Summary(); }

// Created on first use, so a group without links costs no collection. Code that only wants to test
// for a link should use HasLink, which creates nothing.
TkcDataSummaryGroupItemLinks* TkcDataSummaryGroup::Links() {
  if (!fLinks)
    fLinks = std::make_unique<TkcDataSummaryGroupItemLinks>(
        this, Summary()->DataController()->GetSummaryGroupItemLinkClass());
  return fLinks.get();
}

bool TkcDataSummaryGroup::HasLink(TkcCustomDataField* AField) const {
  if (!fLinks) return false;
  for (int i = 0; i < fLinks->Count(); ++i)
    if (fLinks->GetItem(i) && fLinks->GetItem(i)->Field() == AField) return true;
  return false;
}

void TkcDataSummaryGroup::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TkcDataSummaryGroup*>(Source)) {
    // Links() creates an empty collection on either side where there was none, so copying from a
    // group without links also empties the links here.
    Links()->Assign(s->Links());
    fSummaryItems->Assign(s->SummaryItems());
    return;
  }
  TCollectionItem::Assign(Source);
}

// Returns the first group linked to the item, or nullptr. Asking a group for its links may create
// their collection as a side effect.
TkcDataSummaryGroup* TkcDataSummaryGroups::GroupOfItemLink(TObject* AItem) const {
  for (int g = 0; g < Count(); ++g) {
    if (!GetGroup(g)) continue;
    TkcDataSummaryGroupItemLinks* links = GetGroup(g)->Links();
    for (int i = 0; i < links->Count(); ++i)
      if (links->GetItem(i) && links->GetItem(i)->GetItemLink() == AItem) return GetGroup(g);
  }
  return nullptr;
}

TPersistent* TkcDataSummaryGroups::GetOwner() { return fSummary; }
void TkcDataSummaryGroups::Update(TCollectionItem*) { fSummary->Changed(false); }

// ---- The summary ------------------------------------------------------------------------------------

TkcDataSummary::TkcDataSummary(TkcCustomDataController* AController) : fDataController(AController) {
  // The collections get this summary as owner and report to it, and their item class comes from
  // the controller, which therefore has to be able to answer at this point.
  fDefaultGroupSummaryItems = std::make_unique<TkcDataGroupSummaryItems>(this, AController->GetSummaryItemClass());
  fFooterSummaryItems = std::make_unique<TkcDataFooterSummaryItems>(this, AController->GetSummaryItemClass());
  fSummaryGroups = std::make_unique<TkcDataSummaryGroups>(this);
  fFooterValues = Null();
}

TkcDataSummary::~TkcDataSummary() {
  // Set before the collections go: removing their items can call Changed, and NotifyController
  // must then leave the controller's info object alone.
  fDestroying = true;
  fSummaryGroups.reset();
  fFooterSummaryItems.reset();
  fDefaultGroupSummaryItems.reset();
}

TPersistent* TkcDataSummary::GetOwner() { return fDataController; }

void TkcDataSummary::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TkcDataSummary*>(Source);
  if (!s) {
    TPersistent::Assign(Source);
    return;
  }
  // The lock covers all three collections and the options, so the controller sees one change after
  // everything is in place.
  kcBracket([this] { BeginUpdate(); },
            [&] {
              fDefaultGroupSummaryItems->Assign(s->DefaultGroupSummaryItems());
              fFooterSummaryItems->Assign(s->FooterSummaryItems());
              fSummaryGroups->Assign(s->SummaryGroups());
              SetOptions(s->Options());
              AssignEvents(s);
            },
            [this] { EndUpdate(); });
}

void TkcDataSummary::AssignEvents(TPersistent* Source) {
  if (auto* s = dynamic_cast<TkcDataSummary*>(Source)) OnAfterSummary = s->OnAfterSummary;
}

// Locks nest, and the controller is locked along with the summary. Each call needs one EndUpdate
// or EndUpdateQuiet.
void TkcDataSummary::BeginUpdate() {
  fDataController->BeginUpdate();
  ++fLockCount;
}

// The count goes down before Changed is called, or Changed would drop the notice as still locked.
// In a nested pair the inner call is still dropped and the outermost one reports. The controller
// is unlocked last, so the notice reaches it while its own update is open.
void TkcDataSummary::EndUpdate() {
  kcBracket([this] { --fLockCount; }, [this] { Changed(false); }, [this] { fDataController->EndUpdate(); });
}

// Releases the lock without reporting, for callers that know no recalculation is needed.
void TkcDataSummary::EndUpdateQuiet() {
  --fLockCount;
  fDataController->EndUpdate();
}

void TkcDataSummary::SetOptions(TkcSummaryOptions Value) {
  // When neither option was set before and both arrive together, soMultipleSelectedRecords is the
  // one dropped.
  if (Value.Contains(soSelectedRecords) && Value.Contains(soMultipleSelectedRecords)) {
    // The two selection options exclude each other: the one just added wins.
    if (fOptions.Contains(soSelectedRecords))
      Value.Exclude(soSelectedRecords);
    else
      Value.Exclude(soMultipleSelectedRecords);
  }
  fOptions = Value;
  Changed(false);
}

// Notices made under a lock are dropped, not queued; EndUpdate makes up for them with one full
// notice. Those made inside OnAfterSummary are dropped for good, which keeps a handler that edits
// items from setting off another calculation.
void TkcDataSummary::Changed(bool ADisplayOnly) {
  if (fInAfterSummary || fLockCount > 0) return;
  NotifyController(ADisplayOnly);
}

void TkcDataSummary::NotifyController(bool ADisplayOnly) {
  if (!fDestroying && fDataController->DataControllerInfo())
    fDataController->DataControllerInfo()->SummaryChanged(ADisplayOnly);
}

// Clears a field from the footer items, the default group items, and each group's items and links.
// It has to run before the field is destroyed, since items hold plain pointers to it.
void TkcDataSummary::RemoveField(TkcCustomDataField* AField) {
  bool any = fFooterSummaryItems->RemoveField(AField);
  // RemoveField stands on the left of || so that it runs even when something was already found;
  // the other way round, the short circuit would leave links behind.
  any = fDefaultGroupSummaryItems->RemoveField(AField) || any;
  for (int g = 0; g < fSummaryGroups->Count(); ++g) {
    TkcDataSummaryGroup* group = fSummaryGroups->GetGroup(g);
    if (!group) continue;
    any = group->SummaryItems()->RemoveField(AField) || any;
    TkcDataSummaryGroupItemLinks* links = group->Links();
    for (int i = 0; i < links->Count(); ++i)
      if (links->GetItem(i) && links->GetItem(i)->Field() == AField) {
        links->GetItem(i)->ClearField();
        any = true;
      }
  }
  if (any) Changed(false);
}

// Picks the items that apply to a grouping level: those of the first summary group linked to the
// level's field, else the default ones. A level outside the current grouping gives nullptr, so
// callers have to test the result.
TkcDataSummaryItems* TkcDataSummary::GetGroupSummaryItems(int ALevel) {
  TkcGroupingFieldList* grouping = fDataController->DataControllerInfo()->GroupingFieldList();
  if (ALevel < 0 || ALevel >= grouping->GetCount()) return nullptr;
  TkcCustomDataField* field = grouping->GetItem(ALevel).Field;
  for (int g = 0; g < fSummaryGroups->Count(); ++g)
    if (fSummaryGroups->GetGroup(g) && fSummaryGroups->GetGroup(g)->HasLink(field))
      return fSummaryGroups->GetGroup(g)->SummaryItems();
  return fDefaultGroupSummaryItems.get();
}

// Brings the three parallel arrays to the start state, one slot per item by index. An Empty value
// means that no value was met yet, which the accumulating code keeps apart from Null.
void TkcDataSummary::InitValues(TkcDataSummaryItems* AItems, TWork& AWork) {
  AWork.Values.assign(static_cast<std::size_t>(AItems->Count()), Variant());
  AWork.Counts.assign(static_cast<std::size_t>(AItems->Count()), 0);
  AWork.Sums.assign(static_cast<std::size_t>(AItems->Count()), TExactSum());
}

// Maps a list position to the record to be summarized, or -1 to leave it out. In selection mode
// this is the focused record alone without multi-select, or the selected records with it.
int TkcDataSummary::GetSummaryRecord(int APosition) {
  TkcCustomDataControllerInfo* info = fDataController->DataControllerInfo();
  const int record = info->GetRecordListItem(APosition);
  if (!info->IsSummaryForSelection()) return record;
  if (!fDataController->MultiSelect()) return record == fDataController->GetFocusedRecordIndex() ? record : -1;
  return info->Selection()->IsRecordSelected(record) ? record : -1;
}

namespace {

// A summary of stored numbers read straight from the record buffers, with the results the
// variant path gives: integers add exactly (and narrow as variant sums do), doubles add in
// record order, NaN is the least number, the first value met keeps its variant kind.
struct TNativeSummary {
  TkcSummaryKind Kind;
  TkcValueDef* Column;
  bool Float;
  // Value and Count point into the caller's TWork, so its vectors must not be resized while this
  // structure is in use.
  Variant* Value;
  int* Count;
  bool Started = false;  // the running value is set (not Empty)
  bool Changed = false;  // the running value differs from *Value
  bool Added = false;    // a sum added in this range: its kind is the variant sum's
  __int128 IntSum = 0;
  double FloatSum = 0;
  int BestRecord = -1;   // min/max: the record holding the value, -1 for *Value itself
  std::int64_t BestInt = 0;
  double BestFloat = 0;
};

// An exact integer sum as the variant sums give it (the narrowest of int32, int64 and uint64);
// Null when none holds it: a sum that does not fit is never shown as another number.
Variant IntegerSumValue(__int128 ASum) {
  // For example, 2147483647 stays an int, 2147483648 becomes an int64, and 9223372036854775808
  // fits only the unsigned kind.
  if (ASum >= INT32_MIN && ASum <= INT32_MAX) return Variant(static_cast<int>(ASum));
  if (ASum >= INT64_MIN && ASum <= INT64_MAX) return Variant::FromInt64(static_cast<std::int64_t>(ASum));
  if (ASum >= 0 && ASum <= static_cast<__int128>(UINT64_MAX)) return Variant(static_cast<unsigned long long>(ASum));
  return Null();
}

// ARaw counts ten-thousandths, the unit of Currency. A total outside its 64-bit range gives Null.
Variant CurrencySumValue(__int128 ARaw) {
  if (ARaw < INT64_MIN || ARaw > INT64_MAX) return Null();
  return Variant(Currency::FromRaw(static_cast<std::int64_t>(ARaw)));
}

bool IsExactNumber(const Variant& AValue) { return AValue.IsOrdinal() || AValue.VarType() == varCurrency; }

// Gives a value in the unit the sum is kept in: whole numbers, or ten-thousandths when ACurrency
// is set, so that 3 becomes 30000. A currency value comes back in ten-thousandths whatever
// ACurrency says, so the caller must switch the sum to currency first.
__int128 ExactUnits(const Variant& AValue, bool ACurrency) {
  if (AValue.VarType() == varCurrency) return AValue.AsCurrency().Val;
  // The variant gives no unsigned 64-bit read: its text holds the value exactly.
  const __int128 v =
      AValue.VarType() == varUInt64 ? static_cast<__int128>(std::stoull(AValue.AsString())) : AValue.AsInt64();
  return ACurrency ? v * 10000 : v;
}

// The 0 a sum starts from at a Null: a currency column's sum stays a currency.
Variant NullSumStart(TkcDataSummaryItem* AItem) {
  TkcCustomDataField* field = AItem->GetField();
  TkcValueTypeClass type = field ? field->ColumnTypeClass() : nullptr;
  return type && type->VariantKind() == varCurrency ? Variant(Currency()) : Variant(0);
}

// Takes a sum's value in exactly; false when the variant path is to add it. AStart: the 0 a
// Null starts the sum at.
bool AddExactly(const Variant& X, Variant& AValue, TkcDataSummary::TExactSum& S, const Variant& AStart) {
  if (AValue.IsEmpty()) {
    // Returning false before touching anything lets the variant path start the sum, and S then
    // stays inactive for the records that follow.
    if (!X.IsNull() && !IsExactNumber(X)) return false;
    // The first value keeps its kind.
    AValue = X.IsNull() ? AStart : X;
    S = TkcDataSummary::TExactSum();
    S.Active = true;
    S.Currency = AValue.VarType() == varCurrency;
    if (!X.IsNull()) S.Sum = ExactUnits(X, S.Currency);
    return true;
  }
  // Once the variant path has taken over, the exact sum is out of date and must not be resumed.
  if (!S.Active) return false;
  // A Null adds nothing but still returns true, so the caller counts the record.
  if (X.IsNull()) return true;
  if (!IsExactNumber(X)) {
    // A value of another kind: the variant path goes on from the sum so far.
    if (!S.Fits) AValue = Variant(static_cast<double>(S.Sum) / (S.Currency ? 10000.0 : 1.0));
    S.Active = false;
    return false;
  }
  // The first currency value changes the unit of the whole sum. With 2 and 3 added, the sum is 5;
  // a currency of 1.5 turns it into 50000, adds 15000, and the 65000 reads as 6.5.
  if (X.VarType() == varCurrency && !S.Currency) {
    S.Sum *= 10000;
    S.Currency = true;
  }
  S.Sum += ExactUnits(X, S.Currency);
  // The value is made afresh from the 128-bit sum each time. A total that leaves the range shows
  // as Null but goes on in S.Sum, so later negative values can bring it back to a number.
  AValue = S.Currency ? CurrencySumValue(S.Sum) : IntegerSumValue(S.Sum);
  S.Fits = !AValue.IsNull();
  return true;
}

// The average of an exact sum that does not fit a variant, though the average may.
Variant ExactAverage(const TkcDataSummary::TExactSum& S, int ACount) {
  if (!S.Currency) return Variant(static_cast<double>(S.Sum) / ACount);
  // Rounded half to even, as a currency divided by an integer is.
  __int128 q = S.Sum / ACount, r = S.Sum % ACount;
  const __int128 twice = 2 * (r < 0 ? -r : r);
  // Half steps go to the even neighbour, away from zero when q is odd. With a count of 10, a raw
  // sum of 25 gives 2 and one of 35 gives 4; -35 gives -4.
  if (twice > ACount || (twice == ACount && (q & 1))) q += S.Sum < 0 ? -1 : 1;
  return CurrencySumValue(q);
}

// Orders NaN below every number and equal to itself, where plain < would be false both ways. The
// minimum of 3 and NaN is therefore NaN, and the maximum is 3.
int CompareFloats(double A, double B) {
  const bool na = std::isnan(A), nb = std::isnan(B);
  if (na || nb) return na && nb ? 0 : (na ? -1 : 1);
  return A < B ? -1 : (A > B ? 1 : 0);
}

// The column's value as a number: int16, int32, uint16 or double.
bool NativeKind(TkcValueTypeClass AType, bool& AFloat) {
  AFloat = AType == TkcFloatValueType::Class();
  return AFloat || AType == TkcIntegerValueType::Class() || AType == TkcSmallintValueType::Class() ||
         AType == TkcWordValueType::Class();
}

// The records of a list range in a packed integer column: how many hold a value, their sum, and
// for ABest -1 (least) or 1 (greatest) the best value and the first record holding it.
struct TPackedTail {
  std::int64_t Values = 0, Sum = 0, Best = 0;
  int BestRecord = -1;
};

template <int ABest>
TPackedTail PackedTailOf(const TkcDataStorage::TPackedInts& AColumn, const int* ARecords, int ACount) {
  const std::int32_t* values = AColumn.Values.data();
  const std::uint8_t* has = AColumn.Has.data();
  TPackedTail t;
  // A value absent reads as 0 and adds nothing; for the best it reads as the worst value.
  std::int32_t best = ABest < 0 ? INT32_MAX : INT32_MIN;
  for (int i = 0; i < ACount; ++i) {
    const auto r = static_cast<std::size_t>(ARecords[i]);
    const std::int32_t x = values[r];
    // Has holds 1 for a value and 0 for none, so adding it up counts the values without a branch.
    t.Values += has[r];
    t.Sum += x;
    if constexpr (ABest < 0) best = has[r] && x < best ? x : best;
    if constexpr (ABest > 0) best = has[r] && x > best ? x : best;
  }
  if constexpr (ABest != 0) {
    t.Best = best;
    // The second loop finds the first record in list order that holds the best value, which leaves
    // the main loop with nothing but the comparison. In a range of Nulls alone BestRecord stays
    // -1, and best is just its start value and must not be used.
    for (int i = 0; i < ACount && t.Values > 0; ++i) {
      const auto r = static_cast<std::size_t>(ARecords[i]);
      if (has[r] && values[r] == best) {
        t.BestRecord = ARecords[i];
        break;
      }
    }
  }
  return t;
}

// Turns the run-time choice into a template argument, so each loop contains only the work it
// needs.
TPackedTail PackedTail(const TkcDataStorage::TPackedInts& AColumn, const int* ARecords, int ACount, int ABest) {
  if (ABest < 0) return PackedTailOf<-1>(AColumn, ARecords, ACount);
  if (ABest > 0) return PackedTailOf<1>(AColumn, ARecords, ACount);
  return PackedTailOf<0>(AColumn, ARecords, ACount);
}

}  // namespace

namespace {

// Whether the item takes part in a calculation.
bool Calculates(TkcDataSummaryItems* AItems, TkcDataSummaryItem* AItem) {
  // An item of kind skNone has nothing to compute by itself and takes part only for a handler that
  // may fill in its value.
  return AItem && AItem->CanCalculate() && (AItem->Kind() != skNone || AItems->OnSummary);
}

// The storage column of numbers an item summarizes straight from the record buffers (integers
// from the column's packed copy), nil when it takes the variant path.
TkcValueDef* NativeColumn(TkcCustomDataController* AController, TkcDataSummaryItem* AItem, bool& AFloat) {
  TkcCustomDataField* field = AItem->GetField();
  TkcValueDef* column = field ? field->ValueColumn() : nullptr;
  const TkcSummaryKind kind = AItem->Kind();
  TkcDataStorage* storage = AController->GetDataStorage();
  AFloat = false;
  // The column must belong to this controller's own storage, since record numbers are used to
  // index it. Integers also need a packed copy, which floats do not. AFloat is set even when the
  // result is nullptr.
  if (!column || column->ValueDefs() != storage->ValueDefs() || !NativeKind(column->ValueTypeClass(), AFloat) ||
      (!AFloat && !storage->PackedInts(column)) ||
      !(kind == skSum || kind == skCount || kind == skMin || kind == skMax || kind == skAverage))
    return nullptr;
  return column;
}

}  // namespace

// True when the list's records lie in the storage and all of them count. With a summary for the
// selection, GetSummaryRecord has to filter the records, which the direct route does not do.
bool TkcDataSummary::ReadsRecordsDirectly() {
  TkcCustomDataController* c = fDataController;
  return kcFastPathsAllowed() && !c->IsGridMode() && !c->IsProviderMode() &&
         !c->DataControllerInfo()->IsSummaryForSelection();
}

// Takes over the items whose column can be read directly and sets their entries in AItems to
// nullptr; those left are for the variant path. AIndexes gives each item's slot in AWork. False
// means that nothing was read and AItems is untouched.
bool TkcDataSummary::AccumulateStored(std::vector<TkcDataSummaryItem*>& AItems, const std::vector<int>& AIndexes,
                                      std::span<const int> ARecords, TWork& AWork) {
  TkcCustomDataController* c = fDataController;
  if (!ReadsRecordsDirectly()) return false;
  std::vector<TNativeSummary> natives;
  for (std::size_t i = 0; i < AItems.size(); ++i) {
    TkcDataSummaryItem* item = AItems[i];
    if (!item) continue;
    bool isFloat = false;
    TkcValueDef* column = NativeColumn(c, item, isFloat);
    if (!column) continue;
    const TkcSummaryKind kind = item->Kind();
    const auto slot = static_cast<std::size_t>(AIndexes[i]);
    Variant& value = AWork.Values[slot];
    TNativeSummary n{kind, column, isFloat, &value, &AWork.Counts[slot]};
    n.Started = !value.IsEmpty();
    // Picks up a running value left by an earlier range, so that several ranges can be added into
    // one TWork. A fresh value is Empty and leaves Started false.
    if (n.Started && !value.IsNull() && kind != skCount) {
      if (isFloat) {
        n.FloatSum = n.BestFloat = value.AsDouble();
      } else {
        n.IntSum = value.AsInt64();
        n.BestInt = value.AsInt64();
      }
    }
    natives.push_back(n);
    AItems[i] = nullptr;  // done here
  }
  if (natives.empty()) return true;
  TkcDataStorage* storage = c->GetDataStorage();
  const bool nullIgnore = fOptions.Contains(soNullIgnore);
  // One pass over the records for all items; each column's data area is found once a record.
  std::vector<TkcValueDef*> columns;
  std::vector<std::size_t> columnOf;
  for (const TNativeSummary& n : natives) {
    // Items on the same column share one entry, so a sum and an average of one field look up its
    // data once per record.
    auto it = std::find(columns.begin(), columns.end(), n.Column);
    columnOf.push_back(static_cast<std::size_t>(it - columns.begin()));
    if (it == columns.end()) columns.push_back(n.Column);
  }
  // Integer columns are read from their packed copies (5 bytes a record, not the whole record,
  // every value 32-bit); floats from the records.
  std::vector<const TkcDataStorage::TPackedInts*> packed(columns.size(), nullptr);
  for (std::size_t k = 0; k < columns.size(); ++k) packed[k] = storage->PackedInts(columns[k]);
  std::vector<const std::uint8_t*> datas(columns.size());
  std::vector<int> counts;
  // The counts are kept in a local vector during the pass and written back at the end with the
  // values.
  for (const TNativeSummary& n : natives) counts.push_back(*n.Count);
  const int* records = ARecords.data();
  const int last = static_cast<int>(ARecords.size()) - 1;
  // One record taken in by one item.
  auto step = [&](std::size_t j, int record, const std::uint8_t* data) {
    TNativeSummary& n = natives[j];
    const bool sum = n.Kind == skSum || n.Kind == skAverage;
    // No data means Null. With soNullIgnore the record does not count at all; otherwise it counts,
    // and a sum that has not started begins at 0, so a column of Nulls alone sums to 0. A minimum
    // or maximum does not start from a Null.
    if (!data) {
      if (nullIgnore) return;
      if (!n.Started && sum) {
        *n.Value = Variant(0);
        n.Started = true;
        n.IntSum = 0;
        n.FloatSum = 0;
      }
      ++counts[j];
      return;
    }
    ++counts[j];
    if (n.Kind == skCount) return;
    const bool min = n.Kind == skMin, max = n.Kind == skMax;
    if (n.Float) {
      double x;
      std::memcpy(&x, data, sizeof x);
      // The first value sets Changed but not Added. If nothing else is added, the result is read
      // back as this record's own variant and keeps its kind, instead of being built from the
      // double.
      if (!n.Started) {
        n.Started = true;
        n.FloatSum = n.BestFloat = x;
        n.BestRecord = record;
        n.Changed = true;
      } else if (sum) {
        n.FloatSum += x;
        n.Added = n.Changed = true;
      } else if (min ? CompareFloats(x, n.BestFloat) < 0 : (max && CompareFloats(n.BestFloat, x) < 0)) {
        n.BestFloat = x;
        n.BestRecord = record;
        n.Changed = true;
      }
    } else {
      std::int32_t x;  // from the packed copy
      std::memcpy(&x, data, sizeof x);
      // As for floats, the first value serves as both sum and best; the item's kind decides later
      // which one is used.
      if (!n.Started) {
        n.Started = true;
        n.IntSum = n.BestInt = x;
        n.BestRecord = record;
        n.Changed = true;
      } else if (sum) {
        n.IntSum += x;
        n.Added = n.Changed = true;
      } else if (min ? x < n.BestInt : (max && n.BestInt < x)) {
        n.BestInt = x;
        n.BestRecord = record;
        n.Changed = true;
      }
    }
  };
  // Returns a pointer to the value or nullptr for a Null, which is the form step expects. For a
  // packed column it points into the packed copy, where each value is an int32 whatever the
  // column's own width.
  auto dataOf = [&](std::size_t k, int record) -> const std::uint8_t* {
    if (const TkcDataStorage::TPackedInts* ints = packed[k])
      return ints->Has[static_cast<std::size_t>(record)]
                 ? reinterpret_cast<const std::uint8_t*>(&ints->Values[static_cast<std::size_t>(record)])
                 : nullptr;
    return storage->StoredData(record, columns[k]);
  };
  if (std::all_of(packed.begin(), packed.end(), [](const TkcDataStorage::TPackedInts* k) { return k != nullptr; })) {
    // Each item on its own: records one by one until its running value has started, then the
    // rest in one tight pass, whose results are those the steps would have given.
    for (std::size_t j = 0; j < natives.size(); ++j) {
      TNativeSummary& n = natives[j];
      const std::size_t k = columnOf[j];
      // p counts the records used up by the start phase. For a sum over Null, 4, 6 with Nulls
      // ignored, the steps take Null and 4, p becomes 2, and the tail pass adds only the 6.
      int p = 0;
      // A count never starts: it only counts.
      for (; p <= last && !n.Started && n.Kind != skCount; ++p) {
        const int record = records[p];
        step(j, record, dataOf(k, record));
      }
      // The start phase used up all records, so step has already done the whole job.
      if (p > last) continue;
      const TPackedTail tail =
          PackedTail(*packed[k], records + p, last - p + 1, n.Kind == skMin ? -1 : (n.Kind == skMax ? 1 : 0));
      // Without soNullIgnore each record of the tail counts, with it only those holding a value:
      // for 10 records with 7 values the count grows by 10 or by 7.
      counts[j] += static_cast<int>(tail.Values + (nullIgnore ? 0 : last - p + 1 - tail.Values));
      // A tail without values must not reach the comparison below, since its Best is only a start
      // value.
      if (tail.Values == 0 || n.Kind == skCount) continue;
      if (n.Kind == skSum || n.Kind == skAverage) {
        n.IntSum += tail.Sum;
        n.Added = n.Changed = true;
      } else if (n.Kind == skMin ? tail.Best < n.BestInt : tail.Best > n.BestInt) {
        n.BestInt = tail.Best;
        n.BestRecord = tail.BestRecord;
        n.Changed = true;
      }
    }
  } else {
    for (int p = 0; p <= last; ++p) {
      const int record = records[p];
      for (std::size_t k = 0; k < columns.size(); ++k) datas[k] = dataOf(k, record);
      for (std::size_t j = 0; j < natives.size(); ++j) step(j, record, datas[columnOf[j]]);
    }
  }
  // Results go back to the caller's work only here. An item that met no new value keeps its old
  // value, though its count may have grown from Nulls.
  for (std::size_t j = 0; j < natives.size(); ++j) {
    TNativeSummary& n = natives[j];
    *n.Count = counts[j];
    if (!n.Changed) continue;
    if (!n.Added) {
      // The first value met, or the least or greatest: the record's own variant.
      if (n.BestRecord >= 0) *n.Value = storage->GetValue(n.BestRecord, n.Column);
    } else if (n.Float) {
      *n.Value = Variant(n.FloatSum);
    } else {
      *n.Value = IntegerSumValue(n.IntSum);
    }
  }
  return true;
}

// Appends and does not clear, so that the ranges of several last-level groups can be gathered into
// one list.
void TkcDataSummary::CollectSummaryRecords(int AFirst, int ALast, std::vector<int>& ARecords) {
  for (int p = AFirst; p <= ALast; ++p) {
    const int record = GetSummaryRecord(p);
    if (record >= 0) ARecords.push_back(record);
  }
}

namespace {

// Distinct record indexes (not negative) put in ascending order: by marks when they are many of
// the records they range over, else by a sort.
void SortRecords(std::vector<int>& ARecords) {
  if (ARecords.size() < 2) return;
  const auto span = static_cast<std::size_t>(*std::max_element(ARecords.begin(), ARecords.end())) + 1;
  // With a highest record of 1599 the span is 1600, so fewer than 100 records are sorted and 100
  // or more are marked, where one walk over 1600 bytes puts them in order.
  if (ARecords.size() < span / 16) {
    std::sort(ARecords.begin(), ARecords.end());
    return;
  }
  // A record listed twice would set one mark only and leave old entries at the end of the list,
  // which is why the indexes have to be distinct.
  std::vector<std::uint8_t> marks(span);
  for (int r : ARecords) marks[static_cast<std::size_t>(r)] = 1;
  std::size_t n = 0;
  for (std::size_t r = 0; r < marks.size(); ++r)
    if (marks[r]) ARecords[n++] = static_cast<int>(r);
}

}  // namespace

// Adds the records at list positions AFirst to ALast into AWork. When every item that calculates
// reads an integer column, the record list is used as it stands; otherwise the records are first
// copied and sorted, because doubles summed in another order can give another last digit.
void TkcDataSummary::AccumulateRange(TkcDataSummaryItems* AItems, int AFirst, int ALast, TWork& AWork) {
  bool any = false, integers = !AItems->OnSummary && ReadsRecordsDirectly();
  for (int i = 0; i < AItems->Count(); ++i) {
    TkcDataSummaryItem* item = AItems->GetItem(i);
    if (!Calculates(AItems, item)) continue;
    any = true;
    bool isFloat = false;
    // One item that is not a stored integer is enough to switch the whole range to the sorted
    // route.
    integers = integers && NativeColumn(fDataController, item, isFloat) && !isFloat;
  }
  // An empty list gives ALast = -1 and ends here, leaving the values Empty.
  if (!any || AFirst > ALast) return;
  if (integers) {
    // Integers add exactly and equal ones are alike: the list's own order gives the same values.
    const std::vector<int>& list = fDataController->DataControllerInfo()->RecordList();
    // The list is used through a span with no further check, so a range outside it has to stop
    // here.
    if (AFirst < 0 || ALast >= static_cast<int>(list.size())) throw std::out_of_range("summary range");
    AccumulateRecords(AItems, std::span<const int>(list).subspan(static_cast<std::size_t>(AFirst),
                                                                 static_cast<std::size_t>(ALast - AFirst + 1)),
                      AWork);
    return;
  }
  std::vector<int> records;
  CollectSummaryRecords(AFirst, ALast, records);
  SortRecords(records);
  AccumulateRecords(AItems, records, AWork);
}

// Adds the given records into AWork for every item that calculates. The direct route goes first
// and takes the items it can; the loop at the end handles the rest one record at a time. With an
// OnSummary handler the direct route is skipped, since the handler has to see every record.
void TkcDataSummary::AccumulateRecords(TkcDataSummaryItems* AItems, std::span<const int> ARecords, TWork& AWork) {
  const int count = AItems->Count();
  std::vector<TkcDataSummaryItem*> items;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    TkcDataSummaryItem* item = AItems->GetItem(i);
    const bool calculates = Calculates(AItems, item);
    items.push_back(calculates ? item : nullptr);
    any = any || calculates;
  }
  if (!any) return;
  if (!AItems->OnSummary) {
    // Numbers kept in the storage are summed without a variant per value; the rest below.
    std::vector<int> indexes(items.size());
    for (std::size_t i = 0; i < indexes.size(); ++i) indexes[i] = static_cast<int>(i);
    // AccumulateStored clears the entries it has done, so the pass is over only when none is left.
    // When it returns false, all entries are still there for the loop below.
    if (AccumulateStored(items, indexes, ARecords, AWork) &&
        std::none_of(items.begin(), items.end(), [](TkcDataSummaryItem* i) { return i != nullptr; }))
      return;
  }
  for (const int record : ARecords) {
    for (int i = 0; i < count; ++i)
      if (items[static_cast<std::size_t>(i)])
        AccumulateRecord(items[static_cast<std::size_t>(i)], record, AWork.Values[static_cast<std::size_t>(i)],
                         AWork.Counts[static_cast<std::size_t>(i)], AWork.Sums[static_cast<std::size_t>(i)]);
  }
}

// Takes one record into one item through variants. ACount grows by one for each record taken in,
// including a Null unless soNullIgnore is set, so 10, Null and 20 average to 10, or to 15 with
// Nulls ignored.
void TkcDataSummary::AccumulateRecord(TkcDataSummaryItem* AItem, int ARecordIndex, Variant& AValue, int& ACount,
                                      TExactSum& ASum) {
  TkcCustomDataField* field = AItem->GetField();
  Variant x = field ? fDataController->GetSourceValue(ARecordIndex, field) : Null();
  TkcDataSummaryItems* items = AItem->SummaryItems();
  if (items->OnSummary) {
    // The handler gets the record's value, the running value and the count, and may replace all
    // three. Setting Done ends the work for this record, so the handler must then have updated the
    // running value and the count itself.
    TkcSummaryEventArguments args{ARecordIndex, AItem};
    TkcSummaryEventOutArguments out{x, AValue, ACount, false};
    items->OnSummary(items, args, out);
    x = std::move(out.Value);
    AValue = std::move(out.SummaryValue);
    ACount = out.Count;
    if (out.Done) return;
  }
  const TkcSummaryKind kind = AItem->Kind();
  if (kind == skNone || (fOptions.Contains(soNullIgnore) && x.IsNull())) return;
  // A handler may change the running value: its sums take the variant path.
  const bool sum = kind == skSum || kind == skAverage;
  if (sum && !items->OnSummary && AddExactly(x, AValue, ASum, NullSumStart(AItem))) {
    ++ACount;
    return;
  }
  try {
    // The first record sets the running value. A sum turns a Null into 0, a minimum or maximum
    // waits for a real value, and a count leaves it Empty because ACount alone carries the result.
    // A running value already Null, as after an overflow, stays Null for the kinds below.
    if (AValue.IsEmpty()) {
      if (kind != skCount && !(x.IsNull() && (kind == skMin || kind == skMax)))
        AValue = x.IsNull() && sum ? NullSumStart(AItem) : x;
    } else if (!x.IsNull() && !AValue.IsNull()) {
      switch (kind) {
        case skSum:
        case skAverage: AValue = AValue + x; break;
        case skMin:
          if (x < AValue) AValue = x;
          break;
        case skMax:
          if (AValue < x) AValue = x;
          break;
        default: break;
      }
    }
  } catch (const EVariantOverflowError&) {
    // A sum past every kind's range: shown as none rather than as a wrong number.
    AValue = Null();
  } catch (const EVariantTypeCastError&) {
    // A value that does not add up (text in a sum) is skipped, not a failed update.
    return;
  }
  ++ACount;
}

// Turns a running value into the final one. A count comes from ACount alone, and an item that met
// no value becomes Null. An average is the sum divided by ACount, so this must be called once per
// result.
void TkcDataSummary::FinalizeValue(TkcDataSummaryItem* AItem, Variant& AValue, int ACount) {
  if (AValue.IsEmpty()) AValue = Null();
  if (AItem->Kind() == skCount) {
    AValue = Variant(ACount);
  } else if (AItem->Kind() == skAverage && ACount > 0 && !AValue.IsNull()) {
    try {
      // Division turns a date into a plain number, so its kind is noted first and put back
      // afterwards.
      const bool date = IsDateVariant(AValue);
      AValue = AValue / Variant(ACount);
      if (date) AValue = Variant::FromDate(AValue.AsDouble());
    } catch (const EVariantTypeCastError&) {
      AValue = Null();
    }
  }
}

// Returns an array with one entry per item, in item order, or Null when there are no items;
// readers therefore test IsArray first. It changes AWork, which needs InitValues before it is used
// again.
Variant TkcDataSummary::FinalizeValues(TkcDataSummaryItems* AItems, TWork& AWork) {
  if (AItems->Count() == 0) return Null();
  Variant result = Variant::MakeArray(AItems->Count());
  for (int i = 0; i < AItems->Count(); ++i) {
    Variant& v = AWork.Values[static_cast<std::size_t>(i)];
    TkcDataSummaryItem* item = AItems->GetItem(i);
    const int n = AWork.Counts[static_cast<std::size_t>(i)];
    if (item && item->CanCalculate()) {
      FinalizeValue(item, v, n);
      const TExactSum& sum = AWork.Sums[static_cast<std::size_t>(i)];
      // A sum too big for a variant was stored as Null, and FinalizeValue leaves that Null alone.
      // The average may still fit, so it is taken from the exact sum.
      if (item->Kind() == skAverage && sum.Active && !sum.Fits && n > 0) v = ExactAverage(sum, n);
    }
    if (v.IsEmpty()) v = Null();
    result.SetItem(i, v);
  }
  return result;
}

// Guards reads of a stored array, which can be Null or shorter than the item collection when the
// items changed after the calculation.
bool TkcDataSummary::IsValueIndex(const Variant& AValues, int AIndex) {
  return AValues.IsArray() && AIndex >= AValues.ArrayLowBound() && AIndex <= AValues.ArrayHighBound();
}

// In grid mode no records are read, so counts come out as 0 and the other kinds as Null, while the
// array still has one entry per item.
void TkcDataSummary::ComputeFooterValues() {
  TWork work;
  InitValues(fFooterSummaryItems.get(), work);
  TkcCustomDataControllerInfo* info = fDataController->DataControllerInfo();
  if (!fDataController->IsGridMode())
    AccumulateRange(fFooterSummaryItems.get(), 0, info->GetRecordListCount() - 1, work);
  fFooterValues = FinalizeValues(fFooterSummaryItems.get(), work);
}

namespace {

// The integer group pass of one level, in named steps: the items' columns, the level's groups
// with the list positions each spans, a table from first-level grouping values to groups, one
// pass over the records adding into per-group states, and the values those states give.
class TIntegerGroupPass {
public:
  TIntegerGroupPass(TkcDataSummary* ASummary, int ALevel, TkcDataSummaryItems* AItems)
      : fSummary(ASummary),
        fController(ASummary->DataController()),
        fInfo(fController->DataControllerInfo()),
        fStorage(fController->GetDataStorage()),
        fLevel(ALevel),
        fItems(AItems),
        fCount(AItems->Count()),
        fNullIgnore(ASummary->Options().Contains(soNullIgnore)) {}

  // When the pass applies: no handler, the records read from the storage, and every item that
  // calculates a sum, count, average, minimum or maximum of an integer column kept there.
  bool Applies() {
    if (!kcFastPathsAllowed() || fItems->OnSummary || fController->IsGridMode() || fController->IsProviderMode() ||
        fInfo->IsSummaryForSelection())
      return false;
    fColumns.assign(static_cast<std::size_t>(fCount), nullptr);
    for (int i = 0; i < fCount; ++i) {
      TkcDataSummaryItem* item = fItems->GetItem(i);
      // The column stays nullptr, the mark by which the later steps skip this item. It does not
      // stop the pass for the other items.
      if (!(item && item->CanCalculate() && item->Kind() != skNone)) continue;  // stays Empty
      TkcCustomDataField* field = item->GetField();
      TkcValueDef* column = field ? field->ValueColumn() : nullptr;
      const TkcSummaryKind kind = item->Kind();
      // Only the plain integer column type is taken here, so small integers and words go through
      // the general route. Its int32 values also keep the int64 sums of a group far from overflow.
      if (!column || column->ValueDefs() != fStorage->ValueDefs() ||
          column->ValueTypeClass() != TkcIntegerValueType::Class() ||
          !(kind == skSum || kind == skCount || kind == skMin || kind == skMax || kind == skAverage))
        return false;
      fColumns[static_cast<std::size_t>(i)] = column;
    }
    fReads = std::any_of(fColumns.begin(), fColumns.end(), [](TkcValueDef* v) { return v != nullptr; });
    // The order matters: the spans and slots are what Run builds on, so it may only be called
    // after this returns true. Overlapping or empty spans, or a column without a packed copy, send
    // the level to the general route.
    return FindSpans() && PrepareSlots();
  }

  void Run() {
    BuildKeyTable();
    Accumulate();
    StoreValues();
  }

private:
  // One state per group and item, laid out group after group: group k's item i is at k * fCount +
  // i.
  struct TState {
    std::int64_t Sum = 0, Best = 0;
    int Count = 0;
    bool Value = false;  // a value was met (Best is set)
  };
  // Points straight into a packed column. The copies must not be rebuilt or freed while the pass
  // is running.
  struct TSlot {
    int Item;
    const std::int32_t* Values;
    const std::uint8_t* Has;
    bool Best;  // a minimum or a maximum
    bool Min;
  };

  // The level's groups and the list positions each spans (the records of a group lie together);
  // false when the spans do not follow each other.
  bool FindSpans() {
    TkcDataGroups* groups = fInfo->DataGroups();
    const int last = groups->GetLevelCount() - 1;
    for (int p = 0; p < groups->GetCount(); ++p) {
      TkcDataGroupInfo* g = groups->GetItem(p);
      if (g->GroupLevel == fLevel) {
        fGroups.push_back(g);
        // An impossible span that the first last-level group below replaces. A group that gets no
        // records keeps begin above end, and the test at the end then rejects the pass.
        fBegins.push_back(INT_MAX);
        fEnds.push_back(-1);
      }
      // Only last-level groups have list positions in BeginIndex and EndIndex; those above span
      // group positions. The list is in pre-order, so fGroups.back() is the ancestor of this
      // group, or the group itself when fLevel is the last level.
      if (g->GroupLevel == last && !fGroups.empty() && g->BeginIndex <= g->EndIndex) {
        fBegins.back() = std::min(fBegins.back(), g->BeginIndex);
        fEnds.back() = std::max(fEnds.back(), g->EndIndex);
      }
    }
    // Spans must rise without overlap for the binary search to work: 0 to 4 followed by 5 to 7 is
    // accepted, 0 to 4 followed by 4 to 7 is not. Gaps are allowed.
    for (std::size_t k = 0; k < fBegins.size(); ++k)
      if (fEnds[k] < fBegins[k] || (k > 0 && fBegins[k] <= fEnds[k - 1])) return false;
    return true;
  }

  // The packed copies the pass reads (5 bytes a record, not whole records).
  bool PrepareSlots() {
    for (int i = 0; i < fCount; ++i)
      if (TkcValueDef* column = fColumns[static_cast<std::size_t>(i)]) {
        const TkcDataStorage::TPackedInts* packed = fStorage->PackedInts(column);
        if (!packed) return false;
        const TkcSummaryKind kind = fItems->GetItem(i)->Kind();
        fSlots.push_back({i, packed->Values.data(), packed->Has.data(), kind == skMin || kind == skMax, kind == skMin});
      }
    return true;
  }

  // When the first level groups a stored integer column compared by value, a record's own value
  // names its likely group through a table of the groups' values; the group's span decides, so
  // the editing record or a value met twice costs only the search.
  void BuildKeyTable() {
    // On deeper levels one value can occur under several parents, so it would not name a group.
    // Custom comparing can put different values into one group, so the table is not built then
    // either. Without a table the pass still works, through the binary search.
    if (!fReads || fLevel != 0 || fGroups.empty() || fController->OnCompare) return;
    TkcCustomDataField* field = fInfo->DataGroups()->GetField(0);
    TkcValueDef* column = field ? field->ValueColumn() : nullptr;
    bool isFloat = false;
    if (!column || column->ValueDefs() != fStorage->ValueDefs() || fController->IsCompareByController(field) ||
        !NativeKind(column->ValueTypeClass(), isFloat) || isFloat)
      return;
    std::vector<std::int64_t> keys(fGroups.size());
    std::vector<std::uint8_t> hasKey(fGroups.size(), 0);
    std::int64_t low = INT64_MAX, high = INT64_MIN;
    for (std::size_t k = 0; k < fGroups.size(); ++k) {
      // The first record of the group stands for all of them.
      const int record = fInfo->GetRecordListItem(fBegins[k]);
      if (!fStorage->StoredData(record, column)) {
        fNullGroup = static_cast<int>(k);
        continue;
      }
      keys[k] = fStorage->GetValue(record, column).AsInt64();  // one value a group
      hasKey[k] = 1;
      low = std::min(low, keys[k]);
      high = std::max(high, keys[k]);
    }
    // No table when every group's value is Null (low > high): nothing to subtract then.
    if (low > high) return;
    // Subtracting as unsigned numbers gives the true distance even if it is more than a signed
    // 64-bit number holds.
    const std::uint64_t width = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    // Widely spread values would need a table much larger than the number of groups. With 100
    // groups the limit is a width of 1424.
    if (width >= 4 * fGroups.size() + 1024) return;
    fKeyColumn = fStorage->PackedInts(column);
    fLowKey = low;
    // One entry per value from low to high: for keys -3 to 5 there are 9 entries, and the value 0
    // is found at index 3. Values that belong to no group stay -1.
    fGroupOfKey.assign(width + 1, -1);
    for (std::size_t k = 0; k < fGroups.size(); ++k)
      if (hasKey[k]) fGroupOfKey[static_cast<std::size_t>(keys[k] - low)] = static_cast<int>(k);
  }

  // The group of a list position: a binary search over the spans.
  int GroupOfPosition(int APosition) const {
    // With begins 0, 5, 9 and ends 4, 7, 12, position 6 finds the span starting at 5 and gives
    // group 1. Position 8 finds the same span but lies past its end 7, so the result is -1.
    auto it = std::upper_bound(fBegins.begin(), fBegins.end(), APosition);
    if (it == fBegins.begin()) return -1;
    const auto k = static_cast<std::size_t>(it - fBegins.begin() - 1);
    return APosition <= fEnds[k] ? static_cast<int>(k) : -1;
  }

  // Records are read in record order (as they lie in memory), through locals: stores into the
  // states could otherwise make the compiler read the vectors' fields again for every record.
  void Accumulate() {
    fStates.assign(fGroups.size() * static_cast<std::size_t>(fCount), TState());
    const TSlot* slot = fSlots.data();
    const std::size_t slotCount = fSlots.size();
    const std::int32_t* keyValue = fKeyColumn ? fKeyColumn->Values.data() : nullptr;
    const std::uint8_t* keyHas = fKeyColumn ? fKeyColumn->Has.data() : nullptr;
    const int* keyGroup = fGroupOfKey.data();
    const std::uint64_t keySpan = fGroupOfKey.size();
    const std::int64_t lowKey = fLowKey;
    const int nullGroup = fNullGroup;
    const int* begin = fBegins.data();
    const int* end = fEnds.data();
    const std::vector<int>& listIndexes = fInfo->RecordListIndex();
    const int* listIndex = listIndexes.data();
    TState* state = fStates.data();
    // The loop indexes the list index and the storage by the same record number, so it stops at
    // the shortest of the three counts. With nothing to calculate it reads no records, and the
    // groups still get their arrays.
    const int records = fReads ? std::min({fController->GetRecordCount(), static_cast<int>(listIndexes.size()),
                                           fStorage->RecordCount()})
                               : 0;
    // The group of record ARecord at list position APosition, -1 for none.
    auto groupOf = [&](int ARecord, int APosition) __attribute__((always_inline)) {
      int k = -1;
      if (keyValue) {
        if (!keyHas[ARecord]) {
          k = nullGroup;
        } else {
          // A value below lowKey wraps round to a huge unsigned number, so the one comparison with
          // keySpan rejects values on both sides of the table.
          const std::uint64_t at = static_cast<std::uint64_t>(std::int64_t{keyValue[ARecord]} - lowKey);
          if (at < keySpan) k = keyGroup[at];
        }
      }
      // The table's answer is only a guess until the position is seen to lie inside that group's
      // span. Without this check, a record whose stored value differs from the one it was grouped
      // by would be added to the wrong group.
      if (k < 0 || APosition < begin[k] || APosition > end[k]) k = GroupOfPosition(APosition);
      return k;
    };
    if (slotCount == 1 && !slot[0].Best) {
      // The usual case, one sum, count or average: a sum and a count per record, no branch on
      // Nulls (a Null adds 0 and counts unless Nulls are ignored).
      const std::int32_t* values = slot[0].Values;
      const std::uint8_t* has = slot[0].Has;
      const std::size_t stride = static_cast<std::size_t>(fCount);
      TState* column = state + slot[0].Item;
      const int nullCounts = fNullIgnore ? 0 : 1;
      for (int r = 0; r < records; ++r) {
        const int p = listIndex[r];
        // A negative index marks a record that is not in the list, and it must not count in any
        // group.
        if (p < 0) continue;
        const int k = groupOf(r, p);
        if (k < 0) continue;
        // Starting at the item's own entry and stepping by fCount reaches the same item in group
        // k.
        TState& st = column[static_cast<std::size_t>(k) * stride];
        st.Sum += values[r];
        // Has is 1 or 0, so the term is 1 for a value and equals nullCounts for a Null.
        st.Count += has[r] | nullCounts;
      }
      return;
    }
    for (int r = 0; r < records; ++r) {
      const int p = listIndex[r];
      if (p < 0) continue;
      const int k = groupOf(r, p);
      if (k < 0) continue;
      TState* row = state + static_cast<std::size_t>(k) * static_cast<std::size_t>(fCount);
      for (std::size_t s = 0; s < slotCount; ++s) {
        const TSlot& col = slot[s];
        TState& st = row[col.Item];
        if (!col.Has[r]) {
          st.Count += !fNullIgnore;
          continue;
        }
        const std::int32_t x = col.Values[r];
        ++st.Count;
        st.Sum += x;
        // The first value is taken without comparing, because Best starts at 0, which would
        // otherwise win as the minimum of 5 and 8.
        if (col.Best && (!st.Value || (col.Min ? x < st.Best : x > st.Best))) st.Best = x;
        st.Value = true;
      }
    }
  }

  // Integers add exactly and ties are equal values: the order the records were read in does not
  // show in the results, which are those of the variant path.
  void StoreValues() {
    for (std::size_t k = 0; k < fGroups.size(); ++k) {
      TkcDataSummary::TWork work;
      fSummary->InitValues(fItems, work);
      for (int i = 0; i < fCount; ++i) {
        if (!fColumns[static_cast<std::size_t>(i)]) continue;
        const TState& st = fStates[k * static_cast<std::size_t>(fCount) + static_cast<std::size_t>(i)];
        const TkcSummaryKind kind = fItems->GetItem(i)->Kind();
        Variant& v = work.Values[static_cast<std::size_t>(i)];
        work.Counts[static_cast<std::size_t>(i)] = st.Count;
        // A count above 0 with a sum of 0 can come from Nulls alone, which sum to 0 as on the
        // variant path. With no record counted the value stays Empty and ends up Null.
        if ((kind == skSum || kind == skAverage) && st.Count > 0)
          v = IntegerSumValue(st.Sum);
        else if ((kind == skMin || kind == skMax) && st.Value)
          v = Variant(static_cast<int>(st.Best));
      }
      // The shared final step gives averages and counts here the same treatment as on the general
      // route.
      fGroups[k]->SummaryValues = fSummary->FinalizeValues(fItems, work);
    }
  }

  TkcDataSummary* fSummary;
  TkcCustomDataController* fController;
  TkcCustomDataControllerInfo* fInfo;
  TkcDataStorage* fStorage;
  int fLevel;
  TkcDataSummaryItems* fItems;
  int fCount;
  bool fNullIgnore;
  bool fReads = false;  // some item calculates (else every value stays Empty)
  std::vector<TkcValueDef*> fColumns;
  std::vector<TkcDataGroupInfo*> fGroups;
  std::vector<int> fBegins, fEnds;
  std::vector<TSlot> fSlots;
  const TkcDataStorage::TPackedInts* fKeyColumn = nullptr;
  std::int64_t fLowKey = 0;
  std::vector<int> fGroupOfKey;
  int fNullGroup = -1;
  std::vector<TState> fStates;
};

}  // namespace

// Returns false without having changed any group when the pass does not apply, so the caller can
// go on with the general route for that level.
bool TkcDataSummary::ComputeIntegerGroupValues(int ALevel, TkcDataSummaryItems* AItems) {
  TIntegerGroupPass pass(this, ALevel, AItems);
  if (!pass.Applies()) return false;
  pass.Run();
  return true;
}

// Fills SummaryValues level by level, since each level may have its own items. A group above the
// last level is computed from its records again, not from the results of its subgroups, as
// averages could not be combined that way.
void TkcDataSummary::ComputeGroupValues() {
  TkcDataGroups* groups = fDataController->DataControllerInfo()->DataGroups();
  const int levels = groups->GetLevelCount();
  const int last = levels - 1;
  for (int level = 0; level < levels; ++level) {
    TkcDataSummaryItems* items = GetGroupSummaryItems(level);
    if (!items) continue;
    if (ComputeIntegerGroupValues(level, items)) continue;
    // Each group of the level takes in the records of the last-level groups under it at once.
    TWork work;
    std::vector<int> records;
    TkcDataGroupInfo* open = nullptr;
    // Finishes the group being gathered. It runs when the next group of the same level begins and
    // once more after the loop, as the last group has no successor to close it.
    auto close = [&] {
      if (!open) return;
      SortRecords(records);
      AccumulateRecords(items, records, work);
      open->SummaryValues = FinalizeValues(items, work);
    };
    for (int p = 0; p < groups->GetCount(); ++p) {
      TkcDataGroupInfo* g = groups->GetItem(p);
      if (g->GroupLevel == level) {
        close();
        open = g;
        InitValues(items, work);
        records.clear();
      }
      // On the last level this is the group just opened, so it gathers its own records; on higher
      // levels the records of all last-level groups below the open one are gathered.
      if (g->GroupLevel == last && open) CollectSummaryRecords(g->BeginIndex, g->EndIndex, records);
    }
    close();
  }
}

void TkcDataSummary::StartSummaries() {
  if (!fSuppressed) ComputeFooterValues();
}

void TkcDataSummary::FinishSummaries() {
  if (fSuppressed) return;
  ComputeGroupValues();
  DoAfterSummary();
}

void TkcDataSummary::RunSummaries() {
  StartSummaries();
  FinishSummaries();
}

// Opens a calculation that EndCalculate must close. The footer needs only the record list and is
// computed here, while group values wait for EndCalculate. A summary for the selection is left
// entirely to EndCalculate.
void TkcDataSummary::BeginCalculate() {
  fCalculating = true;
  if (!fDataController->DataControllerInfo()->IsSummaryForSelection()) StartSummaries();
}

void TkcDataSummary::EndCalculate() {
  fCalculating = false;
  if (fDataController->DataControllerInfo()->IsSummaryForSelection())
    RunSummaries();
  else
    FinishSummaries();
}

// While the controller is loading, the event is not fired but noted in fAfterSummaryPending. A
// pending grid mode reload drops it as well, without a note.
void TkcDataSummary::DoAfterSummary() {
  if (!OnAfterSummary) return;
  if (fDataController->IsLoading()) {
    fAfterSummaryPending = true;
    return;
  }
  fAfterSummaryPending = false;
  if (fDataController->IsGridModeReloadPending()) return;
  // fInAfterSummary makes Changed ignore whatever the handler does to the summary, which would
  // otherwise lead back into a calculation.
  kcBracket([this] { fInAfterSummary = true; }, [this] { OnAfterSummary(this); }, [this] { fInAfterSummary = false; });
}

// An index outside the array gives Null, as does a footer without items or one not calculated yet,
// so callers need no check of their own.
Variant TkcDataSummary::FooterValue(int AIndex) const {
  if (!fFooterValues.IsArray() || AIndex < fFooterValues.ArrayLowBound() || AIndex > fFooterValues.ArrayHighBound())
    return Null();
  return fFooterValues.GetItem(AIndex);
}

String TkcDataSummary::GetFooterSummaryText(int AIndex) {
  return fFooterSummaryItems->GetItem(AIndex)->GetDisplayText(FooterValue(AIndex), true);
}

// Finds the group shown at a row together with the items of its level. It returns false when the
// row is not a group row or the group has no values; both outputs are valid only when it returns
// true.
bool TkcDataSummary::GroupValues(int ARowIndex, TkcDataGroupInfo*& AGroup, TkcDataSummaryItems*& AItems) {
  TkcDataGroups* groups = fDataController->DataControllerInfo()->DataGroups();
  const int pos = groups->GetRowGroupPosition(ARowIndex);
  if (pos < 0) return false;
  AGroup = groups->GetItem(pos);
  AItems = GetGroupSummaryItems(AGroup->GroupLevel);
  return AItems && AGroup->SummaryValues.IsArray();
}

String TkcDataSummary::GetGroupSummaryText(int ARowIndex) {
  TkcDataGroupInfo* group = nullptr;
  TkcDataSummaryItems* items = nullptr;
  if (!GroupValues(ARowIndex, group, items)) return String();
  return items->GetGroupSummaryText(group->SummaryValues);
}

// Returns the item's index in the level's collection, footer or not, because
// GetGroupFooterSummaryText uses that same index to read the values.
int TkcDataSummary::GetGroupFooterItemIndex(int ALevel, TObject* AItem) {
  TkcDataSummaryItems* items = GetGroupSummaryItems(ALevel);
  if (!items) return -1;
  for (int i = 0; i < items->Count(); ++i)
    if (items->GetItem(i) && items->GetItemPosition(items->GetItem(i)) == spFooter &&
        items->GetItem(i)->GetItemLink() == AItem)
      return i;
  return -1;
}

String TkcDataSummary::GetGroupFooterSummaryText(int ARowIndex, int ALevel, int AItemPosition) {
  TkcDataGroups* groups = fDataController->DataControllerInfo()->DataGroups();
  const int pos = groups->GetGroupPosition(ARowIndex, ALevel);
  TkcDataSummaryItems* items = GetGroupSummaryItems(ALevel);
  if (pos < 0 || !items) return String();
  const Variant& values = groups->GetItem(pos)->SummaryValues;
  // Both limits are needed: the values date from the last calculation and the items may have
  // changed since, in either direction.
  if (!IsValueIndex(values, AItemPosition) || AItemPosition >= items->Count() || !items->GetItem(AItemPosition))
    return String();
  return items->GetItem(AItemPosition)->GetDisplayText(values.GetItem(AItemPosition), true);
}

// ---- Sorting groups by a summary ------------------------------------------------------------------------

bool TkcDataSummary::HasSortingItems() {
  TkcGroupingFieldList* grouping = fDataController->DataControllerInfo()->GroupingFieldList();
  for (int l = 0; l < grouping->GetCount(); ++l)
    if (TkcDataSummaryItems* items = GetGroupSummaryItems(l))
      if (items->GetSortedItem()) return true;
  return false;
}

// Reorders sibling groups by their summary values and rewrites the group list. It reads
// SummaryValues, so the group values must be computed first. Parents stay with their children, and
// levels without a sorting item keep their order.
void TkcDataSummary::SortGroupsBySummary() {
  TkcCustomDataControllerInfo* info = fDataController->DataControllerInfo();
  TkcDataGroups* groups = info->DataGroups();
  const int levels = groups->GetLevelCount();
  if (groups->GetCount() == 0) return;
  // Per level: the sorting item's position among the level's items and the order.
  std::vector<int> itemPos(static_cast<std::size_t>(levels), -1);
  std::vector<TkcDataSortOrder> orders(static_cast<std::size_t>(levels), soAscending);
  for (int l = 0; l < levels; ++l) {
    TkcDataSummaryItems* items = GetGroupSummaryItems(l);
    TkcDataSummaryItem* sorted = items ? items->GetSortedItem() : nullptr;
    if (!sorted) continue;
    itemPos[static_cast<std::size_t>(l)] = sorted->Index();
    // A sort chosen on the controller brings its own direction for all levels; otherwise each
    // level keeps the direction of its grouping field.
    orders[static_cast<std::size_t>(l)] = fDataController->GetSortingBySummaryItemIndex() == -1
                                              ? info->GroupingFieldList()->GetItem(l).SortOrder
                                              : fDataController->GetSortingBySummaryOrder();
  }
  // The tree as child lists of group positions (root = -1), read from the pre-order list.
  const int n = groups->GetCount();
  // Children of group p are kept at index p + 1, so that the root, numbered -1, gets index 0.
  std::vector<std::vector<int>> children(static_cast<std::size_t>(n) + 1);
  std::vector<int> stack;
  for (int p = 0; p < n; ++p) {
    // The stack holds the path to the current group, one entry per level. Cutting it to the
    // group's level leaves the parent on top: for levels 0, 1, 1, 0 the parents are -1, 0, 0 and
    // -1.
    const int level = groups->GetItem(p)->GroupLevel;
    while (static_cast<int>(stack.size()) > level) stack.pop_back();
    const int parent = stack.empty() ? -1 : stack.back();
    children[static_cast<std::size_t>(parent + 1)].push_back(p);
    stack.push_back(p);
  }
  for (int node = -1; node < n; ++node) {
    auto& list = children[static_cast<std::size_t>(node + 1)];
    if (list.size() < 2) continue;
    // Siblings all have the same level, so the first one gives the sorting item and direction for
    // the whole list.
    const int level = groups->GetItem(list[0])->GroupLevel;
    const int item = itemPos[static_cast<std::size_t>(level)];
    if (item < 0) continue;
    const bool descending = orders[static_cast<std::size_t>(level)] == soDescending;
    auto value = [&](int pos) {
      const Variant& v = groups->GetItem(pos)->SummaryValues;
      return IsValueIndex(v, item) ? v.GetItem(item) : Null();
    };
    // Equal values keep their current order, so repeated updates do not reshuffle them.
    SortRecordList(list, 0, static_cast<int>(list.size()) - 1, [&](int a, int pivot) {
      const int r = CompareVariants(value(a), value(pivot));
      if (r != 0) return descending ? -r : r;
      // The positions are those from before the sort. Comparing them also leaves no two different
      // groups equal, so the outcome does not depend on how the sort picks its pivots. The
      // direction is not applied here, so ties keep their order when descending too.
      return a < pivot ? -1 : (a > pivot ? 1 : 0);
    });
  }
  // Flatten in pre-order; groups above the last level get their descendant range again.
  std::vector<TkcDataGroupInfo*> order;
  order.reserve(static_cast<std::size_t>(n));
  // A stack in place of recursion: each entry is a node and the index of its next child to visit.
  std::vector<std::pair<int, std::size_t>> walk{{-1, 0}};
  while (!walk.empty()) {
    auto& [node, next] = walk.back();
    const auto& list = children[static_cast<std::size_t>(node + 1)];
    if (next >= list.size()) {
      walk.pop_back();
      continue;
    }
    const int child = list[next++];
    order.push_back(groups->GetItem(child));
    // This can move the vector's storage, after which node and next no longer refer to anything;
    // they are not used again before the next turn fetches them anew.
    walk.push_back({child, 0});
  }
  std::vector<TkcDataGroupInfo*> extracted(static_cast<std::size_t>(n));
  // The new order was read in full beforehand, so taking the groups out of their places loses none
  // of them; the next loop then puts each one back at its new position.
  for (int p = 0; p < n; ++p) extracted[static_cast<std::size_t>(p)] = groups->Extract(p);
  for (int p = 0; p < n; ++p) groups->SetItem(p, order[static_cast<std::size_t>(p)]);
  const int last = levels - 1;
  for (int p = n - 1; p >= 0; --p) {
    TkcDataGroupInfo* g = groups->GetItem(p);
    // Last-level groups hold positions in the record list, which this reordering does not change,
    // so their range moves along with them untouched.
    if (g->GroupLevel == last) continue;
    g->BeginIndex = p + 1;
    // The range runs to the last following group of a deeper level. For levels 0, 1, 1, 0, 1 the
    // group at 0 gets 1 to 2 and the one at 3 gets 4 to 4.
    int end = p;
    while (end + 1 < n && groups->GetItem(end + 1)->GroupLevel > g->GroupLevel) ++end;
    g->EndIndex = end;
  }
  // Runs last, when the order and the ranges are final.
  groups->Renumber();
}
