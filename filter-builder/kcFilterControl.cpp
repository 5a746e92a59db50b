/*
 * Shows a tree of filter conditions as rows of clickable parts and lets the user edit them with
 * mouse and keyboard. The rows and their values belong to fModel; the control adds the focused
 * part (fFocus), the part under the mouse (fHot) and the scroll offsets. Calculate writes the
 * rectangles and button states into the rows, and hit testing, scrolling and painting read them
 * back, so a change has to be followed by Refresh or MakeFocusedVisible. ActivatePart opens a
 * menu, a shared combo box or a value editor for the focused part, and fOpenEditor records which
 * one is open. An edited value reaches the model when CloseValueEditor accepts it, so the focus
 * must stay on that value until then.
 */
#include "filter-builder/kcFilterControl.h"

#include <algorithm>

#include "controls/kcLocalize.h"
#include "editors-extended/kcButtons.h"
#include "platform/core/Math.h"
#include "platform/core/Utf8.h"

namespace {

// Indexed by the numeric value of the operator kind, so the order of the texts must follow the
// order of that enumeration.
constexpr const char* kBoolOperatorTexts[] = {"AND", "OR", "NOT AND", "NOT OR"};

// The right and bottom edges are excluded, so an empty rectangle contains no point. Parts hidden
// by setting TRect{} therefore cannot be hit.
bool Contains(const TRect& R, TPoint P) { return P.x >= R.left && P.x < R.right && P.y >= R.top && P.y < R.bottom; }

// R moved so that it is centred in the row (top + half the difference of the heights).
TRect CentreIn(int ALeft, int AWidth, int AHeight, const TRect& ARow) {
  // For a row from 30 to 54 and a height of 20 the top is 30 + (24 - 20) / 2 = 32 and the bottom
  // 52.
  int top = ARow.top + ((ARow.bottom - ARow.top) - AHeight) / 2;
  return TRect{ALeft, top, ALeft + AWidth, top + AHeight};
}

// List operators put their values in brackets and offer a button for further values.
bool IsListOperator(TkcConditionOperator A) { return A == kcoInList || A == kcoNotInList; }
// Range operators put a separator between their values but have neither brackets nor an add
// button.
bool IsRangeOperator(TkcConditionOperator A) { return A == kcoBetween || A == kcoNotBetween; }

}  // namespace

// The mask keeps the index within the four texts: a kind of 5 gives 5 & 3 = 1, "OR".
String GetBoolOperatorText(TkcFilterBoolOperatorKind AKind) { return LocalizeText(kBoolOperatorTexts[AKind & 3]); }

// The fonts, the measuring canvas and the model must exist before anything leads to Refresh, which
// uses all three. This is why the bounds are set last and why FontChanged returns early while a
// font is still missing.
TkcCustomFilterControl::TkcCustomFilterControl(TComponent* AOwner)
    : TkcControl(AOwner), fModel(std::make_unique<TkcFilterControlModel>()) {
  const TColor colors[4] = {clRed, clGreen, clMaroon, clBlue};
  for (int i = 0; i < 4; ++i) {
    fFonts[i] = std::make_unique<TFont>();
    fFonts[i]->Assign(Font());
    fFonts[i]->SetColor(colors[i]);
    // The fourth font gets no style of its own here and keeps the one assigned from the control's
    // font.
    if (i < 3) fFonts[i]->SetStyle(TFontStyles{fsUnderline});
  }
  // A one-pixel bitmap is enough to supply a canvas for measuring text, so the layout can be
  // calculated before the control has a window handle.
  fMeasureBitmap = std::make_unique<TBitmap>();
  fMeasureBitmap->SetSize(1, 1);
  fMeasureCanvas = std::make_unique<TkcCanvas>(fMeasureBitmap->Canvas());
  fRowMenu = std::make_unique<TPopupMenu>(nullptr);
  // The positions matter: the click handler switches on the index, and ShowRowMenu addresses the
  // separator and the remove item as items 2 and 3.
  const char* captions[4] = {"Add &Condition", "Add &Group", "-", "&Remove Row"};
  for (int i = 0; i < 4; ++i) {
    auto* item = new TMenuItem(fRowMenu.get());
    item->SetCaption(LocalizeText(captions[i]));
    item->SetTag(i);
    // The index is captured by value, while fFocus.Row is read at the click, so the command
    // applies to the row focused at that moment. Item 3 clears everything on the root because
    // RemoveRow refuses to remove it.
    item->OnClick = [this, i](TObject*) {
      switch (i) {
        case 0: AddCondition(fFocus.Row); break;
        case 1: AddGroup(); break;
        case 3: fFocus.Row == fModel->Root() ? ClearAll() : RemoveRow(); break;
        default: break;
      }
    };
    fRowMenu->Items()->Add(item);
  }
  // One combo box serves the operator, item and condition lists. It is created without an owner,
  // so FreeEditors has to delete it.
  fListEditor = new TkcComboBox(nullptr);
  fListEditor->SetVisible(false);
  fListEditor->SetParentColor(true);
  fListEditor->Style()->LookAndFeel()->SetMasterLookAndFeel(LookAndFeel());
  TkcComboBoxProperties* list = fListEditor->Properties();
  list->SetDropDownListStyle(lsFixedList);
  // Without its button the list is opened by ShowList, through SetDroppedDown.
  list->Buttons()->Items(0)->SetVisible(false);
  list->ImmediateDropDown = false;
  list->OnCloseUp = TNotifyEvent(this, &TkcCustomFilterControl::ListEditorCloseUp);
  fListEditor->OnExit = TNotifyEvent(this, &TkcCustomFilterControl::ListEditorExit);
  // Space picks as Enter does, and is not typed; Esc on the closed list hides it.
  fListEditor->OnKeyDown = [this](TObject*, WORD& Key, TShiftState) {
    if (Key == VK_SPACE) Key = VK_RETURN;
    if (Key == VK_ESCAPE && !fListEditor->DroppedDown()) {
      // Moving the focus to the control makes the combo box lose it, and ListEditorExit then hides
      // the box.
      Key = 0;
      if (CanFocus()) SetFocus();
    }
  };
  fListEditor->OnKeyPress = [](TObject*, char32_t& Key) {
    // Changing the key code in OnKeyDown concerns that event alone, so the space character has to
    // be dropped here as well.
    if (Key == U' ') Key = 0;
  };
  fModel->Sender = this;
  // The handler is looked up when the event fires, so OnApplyFilter may be assigned or changed
  // after construction.
  fModel->OnApplyFilter = [this](TObject* Sender) {
    if (OnApplyFilter) OnApplyFilter(Sender);
  };
  // Brings the text still in the editor into the model before the criteria are built from it. A
  // refused value throws from here, out of the build.
  fModel->OnBeforeBuildCriteria = [this] {
    if (fValueEditor) CloseValueEditor(true);
  };
  fModel->OnChanged = [this] { RowsChanged(); };
  // The focus starts on the root's operator, so fFocus.Row is set from the beginning, which the
  // navigation methods count on.
  fFocus.Row = fModel->Root();
  fFocus.HitPart = fhpBoolOperator;
  // Tab is not among these keys; SetWantTabs adds it.
  SetKeys(TkcControlKeys{kArrows, kChars});
  SetParentColor(false);
  SetColor(clBtnFace);
  SetBounds(0, 0, 300, 200);
}

// The model's callbacks are cut first, so that nothing it does during the teardown calls back into
// a control that is partly destroyed.
TkcCustomFilterControl::~TkcCustomFilterControl() {
  fModel->OnChanged = nullptr;
  fModel->OnBeforeBuildCriteria = nullptr;
  FreeEditors();
}

void TkcCustomFilterControl::BeforeDestruction() {
  // The editors are not the control's children: they go before it frees its own.
  FreeEditors();
  TkcControl::BeforeDestruction();
}

// Runs from BeforeDestruction and again from the destructor. The second run finds an empty cache
// and a null list editor and does nothing.
void TkcCustomFilterControl::FreeEditors() {
  // Cleared before the cached edits are deleted, so that it does not point to a freed one.
  fValueEditor = nullptr;
  fInplaceEdits.Clear();
  if (!fListEditor) return;
  // The handlers go before the parent does, because losing the parent can close the list or take
  // its focus, and the handlers would then run during the teardown.
  fListEditor->Properties()->OnCloseUp = nullptr;
  fListEditor->OnExit = nullptr;
  fListEditor->SetParent(nullptr);
  delete fListEditor;
  fListEditor = nullptr;
}

// Keeps one edit for each properties class and creates it on the first request. Later requests for
// the same class get the same object back, so settings made for one value must be set again for
// the next.
IkcFilterEdit* TkcCustomFilterControl::TInplaceEdits::GetEditOfClass(TkcFilterEditClass AClass) {
  // A reference into the map: assigning to it below stores the new edit under its class.
  IkcFilterEdit*& edit = fEdits[AClass->PropertiesClass.ClassInfo()];
  if (!edit) edit = AClass->Create();
  return edit;
}

// Does nothing for a class that has no cached edit. The entry leaves the map before the edit is
// deleted, so a lookup during the deletion cannot return it.
void TkcCustomFilterControl::TInplaceEdits::RemoveItem(TkcCustomEditPropertiesClass AClass) {
  auto it = fEdits.find(AClass.ClassInfo());
  if (it == fEdits.end()) return;
  IkcFilterEdit* edit = it->second;
  fEdits.erase(it);
  edit->GetFilterEditControl()->SetParent(nullptr);
  delete edit;
}

// Each edit is taken off its parent before it is deleted, and the map is emptied afterwards
// because its entries then point to freed objects.
void TkcCustomFilterControl::TInplaceEdits::Clear() {
  for (auto& [cls, edit] : fEdits) {
    edit->GetFilterEditControl()->SetParent(nullptr);
    delete edit;
  }
  fEdits.clear();
}

// Falls back to the model's default properties without a link, for an index outside the link's
// items, or when the link has none for the item. With three items, an ItemIndex of 3 or -1 gives
// the defaults.
TkcCustomEditProperties* TkcCustomFilterControl::SourceProperties(TkcConditionViewInfo* ACondition) {
  IkcFilterControl* link = fModel->Link();
  TkcCustomEditProperties* p = nullptr;
  if (link && ACondition->ItemIndex >= 0 && ACondition->ItemIndex < link->GetCount())
    p = link->GetProperties(ACondition->ItemIndex);
  return p ? p : fModel->DefaultProperties();
}

// An open edit is discarded, since its value belongs to an item of the old link. The link is set
// before the rows are built, and without criteria the rows are cleared.
void TkcCustomFilterControl::SetLink(IkcFilterControl* ALink) {
  if (ALink == fModel->Link()) return;
  CloseValueEditor(false);
  fModel->SetLink(ALink);
  TkcFilterCriteria* criteria = ALink ? ALink->GetCriteria() : nullptr;
  if (criteria) {
    // The link may hand out the model's own criteria object, which then needs no copying.
    if (criteria != fModel->Criteria()) fModel->Criteria()->Assign(criteria);
    fModel->BuildRowsFromCriteria();
  } else {
    fModel->ClearAll();
  }
}

// The null text takes part in the width of a value, so the rows are laid out again and not just
// repainted.
void TkcCustomFilterControl::SetNullString(const String& Value) {
  if (Value == fNullString) return;
  fNullString = Value;
  Refresh();
}

void TkcCustomFilterControl::SetShowLevelLines(bool Value) {
  if (Value == fShowLevelLines) return;
  fShowLevelLines = Value;
  // The lines take no room in the layout, so a repaint is enough.
  Invalidate();
}

void TkcCustomFilterControl::SetWantTabs(bool Value) {
  fWantTabs = Value;
  SetKeys(Value ? TkcControlKeys{kArrows, kChars, kTab} : TkcControlKeys{kArrows, kChars});
}

// Called by the model after its rows changed. The focus and hot rows may no longer exist, so they
// are looked up by address and replaced when they are not found.
void TkcCustomFilterControl::RowsChanged() {
  // A rebuild puts the focus on the root.
  if (RowIndex(fFocus.Row) < 0) {
    fFocus = TkcFilterHitInfo{};
    fFocus.Row = fModel->Root();
    fFocus.HitPart = fhpBoolOperator;
  }
  if (RowIndex(fHot.Row) < 0) fHot = TkcFilterHitInfo{};
  Refresh();
}

// Discards an open edit, puts the focus back on the root and resets both scroll offsets, as the
// old ones were made for rows that are gone.
void TkcCustomFilterControl::ClearAll() {
  CloseValueEditor(false);
  fModel->ClearAll();
  fFocus = TkcFilterHitInfo{};
  fFocus.Row = fModel->Root();
  fFocus.HitPart = fhpBoolOperator;
  fTopRow = fLeftOffset = 0;
  Refresh();
}

// An open edit is dropped, since the loaded rows replace the one it belongs to.
void TkcCustomFilterControl::LoadFromFile(const String& AFileName) {
  CloseValueEditor(false);
  fModel->LoadFromFile(AFileName);
}

// An open edit is accepted first. If its value is refused, the exception leaves before the model
// is asked to write the file.
void TkcCustomFilterControl::SaveToFile(const String& AFileName) {
  CloseValueEditor(true);
  fModel->SaveToFile(AFileName);
}

// Compares addresses without looking into ARow, so it can be asked about a row that was already
// removed. The result is then -1.
int TkcCustomFilterControl::RowIndex(TkcCustomRowViewInfo* ARow) const {
  const auto& rows = fModel->Rows();
  auto it = std::find(rows.begin(), rows.end(), ARow);
  return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

// Returns ARow itself when it is a group, else the closest group above it. A null row gives the
// root.
TkcGroupViewInfo* TkcCustomFilterControl::NearestGroup(TkcCustomRowViewInfo* ARow) const {
  for (TkcCustomRowViewInfo* row = ARow; row; row = row->Parent())
    if (auto* group = dynamic_cast<TkcGroupViewInfo*>(row)) return group;
  return fModel->Root();
}

// An open value editor has the input focus in place of the control, so its focus counts as the
// control's own.
bool TkcCustomFilterControl::HotTrackingApplies() {
  return Enabled() && HasItems() && (HotTrackOnUnfocused || Focused() || (ValueEditor() && ValueEditor()->Focused()));
}

// ---- Layout ---------------------------------------------------------------------------------

String TkcCustomFilterControl::ValueText(TkcValueInfo* AValue) const {
  // Used for measuring and for painting alike, so that the drawn text fits the rectangle laid out
  // for it.
  return AValue->Value.IsNull() ? fNullString : AValue->ValueText;
}

// The first match wins: disabled, focused, hot, normal. A focused part under the mouse therefore
// shows as kcbsDefault.
TkcButtonState TkcCustomFilterControl::PartState(TkcCustomRowViewInfo* ARow, TkcFilterHitPart APart, const TRect&,
                                                 int AValueIndex) {
  if (!Enabled() || !HasItems()) return kcbsDisabled;
  // The value index is compared for values only; other parts occur once in a row.
  if (fFocus.Row == ARow && fFocus.HitPart == APart && (APart != fhpValue || fFocus.ValueIndex == AValueIndex))
    return kcbsDefault;
  // Nothing is shown as hot while a menu, list or value editor is open.
  if (HotTrackingApplies() && fHot.Row == ARow && fHot.HitPart == APart && fOpenEditor == foeNone) return kcbsHot;
  return kcbsNormal;
}

// Places the parts from left to right, each starting at the right edge of the one before it.
// Calculate must have set fRowHeight and fMinValueWidth first. Besides the rectangles it updates
// the button states and widens fWidestRow.
void TkcCustomFilterControl::LayoutRow(TkcCustomRowViewInfo* ARow, const TRect& R) {
  TkcCanvas* c = fMeasureCanvas.get();
  c->SetFont(Font());
  ARow->RowRect = R;
  // One row height for each level: with rows 24 high, a row at level 2 is indented by 48.
  ARow->Indent = fRowHeight * ARow->Level();
  int zero = c->TextWidth("0");
  // For rows below the root the width depends on the number of characters and not on which they
  // are, so buttons with equally long texts are equally wide and line up. The root's text is
  // measured, with room for two digits added.
  int buttonWidth =
      ARow->Parent() ? zero * static_cast<int>(ARow->ButtonText.size()) : c->TextWidth(ARow->ButtonText + "00");
  ARow->ButtonRect = CentreIn(R.left + ARow->Indent + 4, buttonWidth, fRowHeight - 4, R);
  ARow->ButtonState = PartState(ARow, fhpRowButton, ARow->ButtonRect, -1);
  int width = buttonWidth + ARow->Indent + 5;
  // Adds one pixel on each side of the text, which matches the offset of one pixel in
  // DrawPartText.
  auto textRect = [&](TFont* AFont, const String& AText, int ALeft) {
    c->SetFont(AFont);
    TSize size = c->TextExtent(AText);
    return CentreIn(ALeft, size.cx + 2, size.cy + 2, R);
  };
  if (auto* group = dynamic_cast<TkcGroupViewInfo*>(ARow)) {
    group->BoolOperatorText = GetBoolOperatorText(group->BoolOperator);
    group->BoolOperatorRect = textRect(FontBoolOperator(), group->BoolOperatorText, ARow->ButtonRect.right + 8);
    group->CaptionRect = textRect(Font(), group->Caption, group->BoolOperatorRect.right + 8);
    width += (group->BoolOperatorRect.right - group->BoolOperatorRect.left) +
             (group->CaptionRect.right - group->CaptionRect.left) + 16;
  } else {
    // Rows are either groups or conditions, so a row that is not a group can be cast directly.
    auto* cond = static_cast<TkcConditionViewInfo*>(ARow);
    cond->ItemRect = textRect(FontItem(), cond->ItemText, ARow->ButtonRect.right + 8);
    cond->OperatorRect = textRect(FontCondition(), cond->OperatorText(), cond->ItemRect.right + 8);
    TkcValuesViewInfo* values = cond->Values();
    int valuesWidth = 0;
    // Reset on each layout, so that a condition changed from a list operator to another keeps no
    // clickable button.
    values->AddButtonRect = TRect{};
    if (cond->HasValues()) {
      c->SetFont(FontValue());
      int x = cond->OperatorRect.right + 8;
      // Leaves room for the opening bracket, which DrawRow paints in front of the first value.
      if (IsListOperator(cond->Operator())) x += c->TextWidth("(");
      int separator = c->TextWidth(values->Separator());
      for (int i = 0; i < values->Count(); ++i) {
        TkcValueInfo* value = values->Items(i);
        TSize size = c->TextExtent(ValueText(value));
        int w = size.cx + 6;
        // A focused or hot value is widened to fMinValueWidth, which gives even an empty value a
        // visible area and moves the values after it. The layout thus depends on fFocus and fHot
        // and has to be repeated when they change.
        bool selected = (fFocus.Row == ARow && fFocus.HitPart == fhpValue && fFocus.ValueIndex == i) ||
                        (fHot.Row == ARow && fHot.HitPart == fhpValue && fHot.ValueIndex == i);
        if (selected) w = std::max(w, fMinValueWidth);
        // The 6 pixels added to the width and the 4 added to the height are the margins of 3 and 2
        // pixels that DrawRow uses for the text.
        value->ValueRect = CentreIn(x, w, size.cy + 4, R);
        x += w + 4;
        // With x = 100, a width of 46 and a separator 8 wide, the next value starts at 100 + 46 +
        // 4 + 8 + 4 = 162.
        if (IsListOperator(cond->Operator()) || IsRangeOperator(cond->Operator())) x += separator + 4;
      }
      int right = values->Count() ? values->Items(values->Count() - 1)->ValueRect.right : cond->OperatorRect.right;
      if (IsListOperator(cond->Operator())) {
        // The button follows the closing bracket at a distance of one digit.
        values->AddButtonRect = CentreIn(right + c->TextWidth(")0"), c->TextWidth("000"), fRowHeight - 4, R);
        values->AddButtonState = PartState(ARow, fhpAddValue, values->AddButtonRect, -1);
        right = values->AddButtonRect.right;
      }
      // Measured from the operator's right edge, so the gap before the first value and the
      // brackets are included.
      valuesWidth = right - cond->OperatorRect.right;
    } else {
      // The values stay in the condition but are not shown. Empty rectangles keep the hit test
      // from finding them where they were last drawn.
      for (int i = 0; i < values->Count(); ++i) values->Items(i)->ValueRect = TRect{};
    }
    width += (cond->ItemRect.right - cond->ItemRect.left) + (cond->OperatorRect.right - cond->OperatorRect.left) +
             valuesWidth + 16;
  }
  fWidestRow = std::max(fWidestRow, width);
}

// Lays out the rows, the add-condition line below them and the focus rectangle, from the current
// scroll offsets, focus and hot part. It paints nothing and needs no window handle. It does not
// correct the offsets; Refresh and MakeFocusedVisible do that and then call it again.
void TkcCustomFilterControl::Calculate() {
  TkcCanvas* c = fMeasureCanvas.get();
  int height = 0;
  for (TFont* font : {Font(), FontBoolOperator(), FontItem(), FontCondition(), FontValue()}) {
    c->SetFont(font);
    height = std::max(height, c->TextHeight("Qq"));
  }
  // One and a half times the tallest of the five fonts, rounded up: a text height of 13 gives (39
  // + 1) / 2 = 20.
  fRowHeight = (height * 3 + 1) / 2;
  c->SetFont(Font());
  fMinValueWidth = 12 * c->TextWidth("0");
  // LayoutRow only ever raises this, so it must start from zero for the width to shrink after a
  // long row is removed.
  fWidestRow = 0;
  TRect client = ClientRect();
  // Rows above the top row get rectangles above the client area: with fTopRow = 2 and rows 24
  // high, the first row starts at -48 and the third at 0. The right edge is not shifted, so a
  // row's background still reaches the edge of the client area.
  TRect r{client.left - fLeftOffset, client.top - fTopRow * fRowHeight, client.right,
          client.top - fTopRow * fRowHeight + fRowHeight};
  TkcCustomRowViewInfo* last = nullptr;
  for (TkcCustomRowViewInfo* row : fModel->Rows()) {
    LayoutRow(row, r);
    last = row;
    r.top += fRowHeight;
    r.bottom += fRowHeight;
  }
  c->SetFont(Font());
  String caption = LocalizeText("press the button to add a new condition");
  // The line is indented like the last row; after the loop r is the free row below it.
  int indent = last ? last->Indent : 0;
  int width = c->TextWidth(caption + "00");
  fAddConditionRect = CentreIn(r.left + indent + 4, width, fRowHeight - 4, r);
  fWidestRow = std::max(fWidestRow, width + indent + 4);
  // The order of PartState, but without comparing a row: this line belongs to none, and fFocus.Row
  // keeps pointing to some row while the line has the focus.
  if (!Enabled() || !HasItems())
    fAddConditionState = kcbsDisabled;
  else if (fFocus.HitPart == fhpAddCondition)
    fAddConditionState = kcbsDefault;
  else if (HotTrackingApplies() && fHot.HitPart == fhpAddCondition)
    fAddConditionState = kcbsHot;
  else
    fAddConditionState = kcbsNormal;
  // The focus rectangle: the whole client without items, else the focused text or value.
  if (!HasItems()) {
    fFocusRect = TRect{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
  } else {
    fFocusRect = TRect{};
    TkcFilterHitPart part = fFocus.HitPart;
    // Buttons are left out because their kcbsDefault state already shows the focus.
    if (part == fhpBoolOperator || part == fhpItem || part == fhpOperator || part == fhpValue) {
      // Reads the rectangles laid out above, so it has to come after the loop over the rows.
      TRect p = PartRect(fFocus);
      if (p.right > p.left) fFocusRect = TRect{p.left - 1, p.top - 1, p.right + 1, p.bottom + 1};
    }
  }
}

// Gives an empty rectangle for a part the row does not have, such as an item of a group, and for a
// value index out of range. Callers test for right > left before they use it.
TRect TkcCustomFilterControl::PartRect(const TkcFilterHitInfo& AInfo) const {
  TkcCustomRowViewInfo* row = AInfo.Row;
  if (AInfo.HitPart == fhpAddCondition) return fAddConditionRect;
  if (!row) return TRect{};
  auto* group = dynamic_cast<TkcGroupViewInfo*>(row);
  auto* cond = dynamic_cast<TkcConditionViewInfo*>(row);
  switch (AInfo.HitPart) {
    case fhpRowButton: return row->ButtonRect;
    case fhpBoolOperator: return group ? group->BoolOperatorRect : TRect{};
    case fhpItem: return cond ? cond->ItemRect : TRect{};
    case fhpOperator: return cond ? cond->OperatorRect : TRect{};
    case fhpValue:
      return cond && AInfo.ValueIndex >= 0 && AInfo.ValueIndex < cond->Values()->Count()
                 ? cond->Values()->Items(AInfo.ValueIndex)->ValueRect
                 : TRect{};
    case fhpAddValue: return cond ? cond->Values()->AddButtonRect : TRect{};
    default: return TRect{};
  }
}

// Works on the rectangles of the last Calculate, which must be up to date. A point that meets no
// part leaves HitPart at its initial value.
void TkcCustomFilterControl::CalculateHitTest(TShiftState AShift, TPoint APoint, TkcFilterHitInfo& AInfo) {
  AInfo = TkcFilterHitInfo{};
  AInfo.MousePos = APoint;
  AInfo.Shift = AShift;
  // Even a hit on the add-condition line or a miss carries a row, because MouseDown copies the
  // whole result into fFocus and the focus must keep one.
  AInfo.Row = fFocus.Row ? fFocus.Row : fModel->Root();
  if (!Contains(ClientRect(), APoint)) return;
  if (Contains(fAddConditionRect, APoint)) {
    AInfo.HitPart = fhpAddCondition;
    return;
  }
  const auto& rows = fModel->Rows();
  // Rows above fTopRow are scrolled out of view and need no test.
  for (std::size_t i = static_cast<std::size_t>(fTopRow); i < rows.size(); ++i) {
    TkcCustomRowViewInfo* row = rows[i];
    if (!Contains(row->RowRect, APoint)) continue;
    AInfo.Row = row;
    if (Contains(row->ButtonRect, APoint)) {
      AInfo.HitPart = fhpRowButton;
    } else if (auto* group = dynamic_cast<TkcGroupViewInfo*>(row)) {
      if (Contains(group->BoolOperatorRect, APoint)) AInfo.HitPart = fhpBoolOperator;
    } else {
      auto* cond = static_cast<TkcConditionViewInfo*>(row);
      if (Contains(cond->ItemRect, APoint))
        AInfo.HitPart = fhpItem;
      else if (Contains(cond->OperatorRect, APoint))
        AInfo.HitPart = fhpOperator;
      else if (Contains(cond->Values()->AddButtonRect, APoint))
        AInfo.HitPart = fhpAddValue;
      else
        for (int v = 0; v < cond->Values()->Count(); ++v)
          if (Contains(cond->Values()->Items(v)->ValueRect, APoint)) {
            AInfo.HitPart = fhpValue;
            AInfo.ValueIndex = v;
          }
    }
    // Rows do not overlap, so the first one that holds the point ends the search.
    return;
  }
}

// With 10 rows of 20 pixels, a client height of 200 and fTopRow = 5, the needed heights are 142,
// 162 and 182 for tops 5, 4 and 3, so the top goes back to 2, where 202 no longer fits.
void TkcCustomFilterControl::AdjustScrollPositions() {
  // Without a row height the loop below would compare against heights that mean nothing.
  if (fRowHeight <= 0) return;
  TRect client = ClientRect();
  int rows = static_cast<int>(fModel->Rows().size());
  // Pull the top row back while the add-condition line leaves more than a row free below it.
  while (fTopRow > 0 && (rows - fTopRow + 1) * fRowHeight + fRowHeight + 2 <= client.bottom - client.top) --fTopRow;
  // A widest row of 500 in a client area 300 wide allows an offset of at most 202. When the rows
  // fit, the limit is negative and the offset becomes 0.
  fLeftOffset = std::max(0, std::min(fLeftOffset, fWidestRow - (client.right - client.left) + 2));
}

// The first Calculate supplies the row height and widest row that the scroll limits need, and the
// second moves the rectangles to the corrected offsets.
void TkcCustomFilterControl::Refresh() {
  // While the model is locked its rows may be half changed, so they are neither laid out nor
  // painted.
  if (fModel->LockCount() > 0) return;
  Calculate();
  AdjustScrollPositions();
  Calculate();
  if (HandleAllocated()) {
    UpdateScrollBars();
    Invalidate();
  }
}

// Scrolls down or up to the focused row first, then sideways to the focused part. Each step needs
// the rectangles of the one before, hence the repeated Calculate.
void TkcCustomFilterControl::MakeFocusedVisible() {
  Calculate();
  TRect client = ClientRect();
  // The add-condition line counts as the row after the last one, so its index is the number of
  // rows.
  int index = fFocus.HitPart == fhpAddCondition ? static_cast<int>(fModel->Rows().size()) : RowIndex(fFocus.Row);
  // For index 12, rows of 20 pixels and a client height of 200, fTopRow goes from 0 to 3, where
  // (12 - 3 + 1) * 20 = 200 just fits. The test fTopRow < index ends the loop when not even one
  // row fits.
  if (index >= 0 && fRowHeight > 0) {
    if (index < fTopRow)
      fTopRow = index;
    else
      while ((index - fTopRow + 1) * fRowHeight > client.bottom - client.top && fTopRow < index) ++fTopRow;
  }
  Calculate();
  TRect part = PartRect(fFocus);
  // The root's button starts 4 pixels from the edge. Including that margin brings the offset back
  // to 0 and not to 4.
  if (fFocus.HitPart == fhpRowButton && fFocus.Row == fModel->Root()) part.left -= 4;
  if (part.right > part.left) {
    int shift = 0;
    // With a client area 300 wide, a part from 280 to 340 is shifted by 340 - 298 = 42. The left
    // edge is checked last and wins, so a part wider than the client area shows its beginning.
    if (part.right >= client.right) shift = part.right - (client.right - 2);
    if (part.left - shift < client.left) shift = part.left - client.left;
    fLeftOffset = std::max(0, fLeftOffset + shift);
  }
  Calculate();
  if (HandleAllocated()) {
    UpdateScrollBars();
    Invalidate();
  }
}

void TkcCustomFilterControl::InitScrollBarsParameters() {
  // The row height is 0 until the first Calculate, and it is a divisor below.
  if (fRowHeight == 0) return;
  TRect client = ClientRect();
  int rows = static_cast<int>(fModel->Rows().size());
  // The page is one row less than fits, so a row stays in view when paging: 200 / 20 - 1 = 9.
  // Scroll uses the same page size.
  SetScrollBarInfo(sbVertical, 0, rows - 1, 1, std::max(1, (client.bottom - client.top) / fRowHeight - 1), fTopRow,
                   true, true);
  SetScrollBarInfo(sbHorizontal, 0, fWidestRow, 1, client.right - client.left, fLeftOffset, true, true);
}

// Works out the new offset, limits it and writes it back to AScrollPos, so that the scroll bar
// shows the position really taken.
void TkcCustomFilterControl::Scroll(TScrollBarKind AScrollBarKind, TScrollCode AScrollCode, int& AScrollPos) {
  if (fRowHeight == 0) return;
  TRect client = ClientRect();
  int rows = static_cast<int>(fModel->Rows().size());
  if (AScrollBarKind == sbVertical) {
    int page = std::max(1, (client.bottom - client.top) / fRowHeight - 1);
    int top = fTopRow;
    switch (AScrollCode) {
      case scLineUp: --top; break;
      case scLineDown: ++top; break;
      case scPageUp: top -= page; break;
      case scPageDown: top += page; break;
      case scTrack: top = AScrollPos; break;
      default: break;
    }
    // The extra 1 makes room for the add-condition line: with 30 rows of which 10 fit, the last
    // top row is 21, showing 9 rows and that line.
    top = std::max(0, std::min(top, rows - (client.bottom - client.top) / fRowHeight + 1));
    AScrollPos = top;
    if (top != fTopRow) {
      fTopRow = top;
      Refresh();
    }
  } else {
    int width = client.right - client.left;
    int offset = fLeftOffset;
    switch (AScrollCode) {
      case scLineUp: offset -= 8; break;
      case scLineDown: offset += 8; break;
      case scPageUp: offset -= width; break;
      case scPageDown: offset += width; break;
      case scTrack: offset = AScrollPos; break;
      default: break;
    }
    offset = std::max(0, std::min(offset, fWidestRow - width + 1));
    AScrollPos = offset;
    if (offset != fLeftOffset) {
      fLeftOffset = offset;
      Refresh();
    }
  }
}

void TkcCustomFilterControl::BoundsChanged() {
  TkcControl::BoundsChanged();
  Refresh();
}

// ---- Painting -------------------------------------------------------------------------------

void TkcCustomFilterControl::DrawPartText(TkcCanvas* ACanvas, TFont* AFont, const TRect& R, const String& AText) {
  // Uses only the left and top of R, so callers may pass a rectangle whose right and bottom are 0.
  ACanvas->SetFont(AFont);
  // A clear brush keeps the background already painted behind the text; it is set back to solid
  // for the painting that follows.
  ACanvas->Brush()->SetStyle(bsClear);
  if (!Enabled() || !HasItems()) {
    // Embossed: a highlight one pixel down and right, the shadow on top.
    ACanvas->Font()->SetColor(clBtnHighlight);
    ACanvas->Canvas()->TextOut(R.left + 2, R.top + 2, AText);
    ACanvas->Font()->SetColor(clBtnShadow);
  }
  ACanvas->Canvas()->TextOut(R.left + 1, R.top + 1, AText);
  ACanvas->Brush()->SetStyle(bsSolid);
}

// Each row draws just its own slice of the lines, and the slices join up because neighbouring rows
// touch. The root has no parent and draws none.
void TkcCustomFilterControl::DrawLevelLines(TkcCanvas* ACanvas, TkcCustomRowViewInfo* ARow) {
  TkcGroupViewInfo* parent = ARow->Parent();
  if (!fShowLevelLines || !parent) return;
  // The pattern depends on the absolute position of a pixel, so pieces drawn for different rows
  // continue it without a break.
  auto dotted = [&](TRect R) {
    for (int y = R.top; y < R.bottom; ++y)
      for (int x = R.left; x < R.right; ++x) ACanvas->SetPixel(x, y, ((x + y) & 1) ? Color() : TColor(clBtnShadow));
  };
  int half = (ARow->ButtonRect.right - ARow->ButtonRect.left) / 2;
  int x = parent->ButtonRect.left + half;
  int h = fRowHeight / 2;
  int top = ARow->RowRect.top;
  // The upper half always joins this row to its parent's line. The lower half follows only when
  // another sibling comes below, so the line ends at the last one.
  dotted(TRect{x, top, x + 1, top + h});
  if (parent->IndexOf(ARow) < parent->RowCount() - 1) dotted(TRect{x, top + h, x + 1, top + 2 * h + 1});
  dotted(TRect{x, top + h, ARow->ButtonRect.left - 3, top + h + 1});
  // Carries the lines of the outer groups through this row. An ancestor that is the last child of
  // its group needs none, as that line has already ended above.
  for (TkcCustomRowViewInfo* a = parent; a->Parent(); a = a->Parent()) {
    TkcGroupViewInfo* ap = a->Parent();
    if (ap->IndexOf(a) == ap->RowCount() - 1) continue;
    int ax = ap->ButtonRect.left + half;
    dotted(TRect{ax, top, ax + 1, ARow->RowRect.bottom});
  }
}

// Paints from the rectangles and states left by LayoutRow without measuring again. The background
// goes first, since it covers the whole row.
void TkcCustomFilterControl::DrawRow(TkcCanvas* ACanvas, TkcCustomRowViewInfo* ARow) {
  ACanvas->FillRect(ARow->RowRect, Color());
  ACanvas->SetFont(Font());
  GetPainter()->DrawButton(ACanvas, ARow->ButtonRect, ARow->ButtonText, ARow->ButtonState);
  if (auto* group = dynamic_cast<TkcGroupViewInfo*>(ARow)) {
    DrawPartText(ACanvas, Font(), group->CaptionRect, group->Caption);
    DrawPartText(ACanvas, FontBoolOperator(), group->BoolOperatorRect, group->BoolOperatorText);
  } else {
    auto* cond = static_cast<TkcConditionViewInfo*>(ARow);
    DrawPartText(ACanvas, FontItem(), cond->ItemRect, cond->ItemText);
    DrawPartText(ACanvas, FontCondition(), cond->OperatorRect, cond->OperatorText());
    if (cond->HasValues()) {
      TkcValuesViewInfo* values = cond->Values();
      String separator = values->Separator();
      for (int i = 0; i < values->Count(); ++i) {
        TkcValueInfo* value = values->Items(i);
        // A focused value is highlighted only while the control itself has the input focus, a hot
        // one only while no editor is open.
        bool selected =
            (fFocus.Row == ARow && fFocus.HitPart == fhpValue && fFocus.ValueIndex == i && Focused()) ||
            (fHot.Row == ARow && fHot.HitPart == fhpValue && fHot.ValueIndex == i && fOpenEditor == foeNone);
        if (selected) ACanvas->FillRect(value->ValueRect, clWindow);
        ACanvas->SetFont(FontValue());
        ACanvas->Brush()->SetStyle(bsClear);
        ACanvas->Canvas()->TextOut(value->ValueRect.left + 3, value->ValueRect.top + 2, ValueText(value));
        ACanvas->Brush()->SetStyle(bsSolid);
        if (i + 1 < values->Count() && !separator.empty()) {
          bool range = IsRangeOperator(cond->Operator());
          // DrawPartText adds one pixel to the left edge, which the -1 takes back: the separator
          // starts 4 pixels after a range value and 2 after another.
          DrawPartText(ACanvas, range ? FontCondition() : FontValue(),
                       TRect{value->ValueRect.right + (range ? 4 : 2) - 1, value->ValueRect.top, 0, 0}, separator);
        }
      }
      if (IsListOperator(cond->Operator())) {
        // Falls into the gap LayoutRow left between the operator and the first value.
        DrawPartText(ACanvas, FontValue(), TRect{cond->OperatorRect.right + 3, cond->OperatorRect.top - 1, 0, 0}, "(");
        TRect lastRect = values->Count() ? values->Items(values->Count() - 1)->ValueRect : cond->OperatorRect;
        DrawPartText(ACanvas, FontValue(), TRect{lastRect.right + 2, lastRect.top, 0, 0}, ")");
        ACanvas->SetFont(Font());
        GetPainter()->DrawButton(ACanvas, values->AddButtonRect, "+", values->AddButtonState);
      }
    }
  }
  DrawLevelLines(ACanvas, ARow);
}

void TkcCustomFilterControl::Paint() {
  // Takes in changes of focus, hot part or enabled state made since the last layout.
  Calculate();
  TkcCanvas* c = Canvas();
  TRect client = ClientRect();
  c->FillRect(client, Color());
  const auto& rows = fModel->Rows();
  for (std::size_t i = static_cast<std::size_t>(fTopRow); i < rows.size(); ++i) {
    DrawRow(c, rows[i]);
    // Tested after drawing, so at most one row below the visible area is painted before the loop
    // ends.
    if (rows[i]->RowRect.top > client.bottom) break;
  }
  c->SetFont(Font());
  GetPainter()->DrawButton(c, fAddConditionRect, LocalizeText("press the button to add a new condition"),
                           fAddConditionState);
  // An open editor holds the input focus itself, so the rectangle is also drawn while one is open.
  if (fFocusRect.right > fFocusRect.left && (Focused() || fOpenEditor != foeNone)) c->DrawFocusRect(fFocusRect);
  GetPainter()->PaintControlBorder(c, GetBounds());
}

// ---- Focus and keys -------------------------------------------------------------------------

void TkcCustomFilterControl::FocusRow(TkcCustomRowViewInfo* ARow) {
  fFocus.Row = ARow;
  // A row is entered at its first part after the button: the operator of a group or the item of a
  // condition.
  fFocus.HitPart = dynamic_cast<TkcGroupViewInfo*>(ARow) ? fhpBoolOperator : fhpItem;
  fFocus.ValueIndex = -1;
  MakeFocusedVisible();
}

// Moves the focus within fFocus.Row, so a caller that changes rows must set that first. Without a
// valid AValueIndex the old index stays, which lets MoveLeft return from the add button to the
// value last focused.
void TkcCustomFilterControl::SetFocusedPart(TkcFilterHitPart APart, int AValueIndex) {
  fFocus.HitPart = APart;
  if (auto* cond = FocusedCondition(); cond && AValueIndex >= 0 && AValueIndex < cond->Values()->Count())
    fFocus.ValueIndex = AValueIndex;
  MakeFocusedVisible();
}

// Goes through button, operator or item, condition, values and add button. At the end of the row
// ANextRow decides: Tab passes true and goes on to the next row, the arrow key passes false and
// stays.
void TkcCustomFilterControl::MoveRight(bool ANextRow) {
  TkcConditionViewInfo* cond = FocusedCondition();
  switch (fFocus.HitPart) {
    case fhpRowButton: SetFocusedPart(cond ? fhpItem : fhpBoolOperator); break;
    case fhpBoolOperator:
    case fhpAddValue:
      if (ANextRow) MoveDown(true);
      break;
    case fhpItem: SetFocusedPart(fhpOperator); break;
    case fhpOperator:
      if (cond && cond->HasValues())
        SetFocusedPart(fhpValue, 0);
      else if (ANextRow)
        MoveDown(true);
      break;
    case fhpValue:
      if (cond && fFocus.ValueIndex + 1 < cond->Values()->Count())
        SetFocusedPart(fhpValue, fFocus.ValueIndex + 1);
      else if (cond && IsListOperator(cond->Operator()))
        SetFocusedPart(fhpAddValue);
      else if (ANextRow)
        MoveDown(true);
      break;
    case fhpAddCondition:
      if (!ANextRow) FocusRow(fModel->Rows().back());
      break;
    default: break;
  }
}

// Walks the parts in the opposite order. Only Shift+Tab goes on from the row button to the row
// above.
void TkcCustomFilterControl::MoveLeft(bool APrevRow) {
  switch (fFocus.HitPart) {
    case fhpRowButton:
      if (APrevRow) MoveUp(true);
      break;
    case fhpAddCondition: MoveUp(APrevRow); break;
    case fhpBoolOperator:
    case fhpItem: SetFocusedPart(fhpRowButton); break;
    case fhpOperator: SetFocusedPart(fhpItem); break;
    case fhpValue:
      if (fFocus.ValueIndex > 0)
        SetFocusedPart(fhpValue, fFocus.ValueIndex - 1);
      else
        SetFocusedPart(fhpOperator);
      break;
    // Relies on ValueIndex still naming the last value, as MoveRight and MoveUp leave it.
    case fhpAddValue: SetFocusedPart(fhpValue, fFocus.ValueIndex); break;
    default: break;
  }
}

// With ANextRow the focus goes to the next row's button, the start of the Tab order, otherwise to
// its first part after the button.
void TkcCustomFilterControl::MoveDown(bool ANextRow) {
  if (fFocus.HitPart == fhpAddCondition) return;
  int index = RowIndex(fFocus.Row);
  const auto& rows = fModel->Rows();
  if (index + 1 >= static_cast<int>(rows.size())) {
    // Below the last row comes the add-condition line. fFocus.Row stays on that last row, so
    // commands that need a row still have one.
    SetFocusedPart(fhpAddCondition);
    return;
  }
  // The index belongs to the row being left and could be out of range in the next one.
  fFocus.ValueIndex = -1;
  if (ANextRow) {
    fFocus.Row = rows[index + 1];
    SetFocusedPart(fhpRowButton);
  } else {
    FocusRow(rows[index + 1]);
  }
}

// With APrevRow the focus goes to the last part of the row above, so that Shift+Tab exactly
// reverses Tab.
void TkcCustomFilterControl::MoveUp(bool APrevRow) {
  const auto& rows = fModel->Rows();
  TkcCustomRowViewInfo* target;
  if (fFocus.HitPart == fhpAddCondition)
    target = rows.back();
  else if (fFocus.Row == fModel->Root())
    return;
  else
    target = rows[RowIndex(fFocus.Row) - 1];
  // The row above is found by index, which counts on the root being the first row; the root itself
  // has already returned.
  if (!APrevRow) {
    FocusRow(target);
    return;
  }
  fFocus.Row = target;
  if (auto* cond = dynamic_cast<TkcConditionViewInfo*>(target)) {
    if (cond->HasValues() && IsListOperator(cond->Operator())) {
      // Set by hand because SetFocusedPart gets no index here. With three values it is 2, the
      // value a following MoveLeft goes to.
      fFocus.ValueIndex = cond->Values()->Count() - 1;
      SetFocusedPart(fhpAddValue);
    } else if (cond->HasValues()) {
      SetFocusedPart(fhpValue, cond->Values()->Count() - 1);
    } else {
      SetFocusedPart(fhpOperator);
    }
  } else {
    SetFocusedPart(fhpBoolOperator);
  }
}

void TkcCustomFilterControl::KeyDown(WORD& Key, TShiftState Shift) {
  TkcControl::KeyDown(Key, Shift);
  bool none = Shift == TShiftState{};
  switch (Key) {
    case VK_TAB:
      // Plain Tab moves between the parts, so Ctrl+Tab is the way to the next control, and
      // Ctrl+Shift+Tab to the previous one.
      if (Shift.Contains(ssCtrl)) {
        if (TWinControl* parent = Parent()) parent->SelectNext(this, !Shift.Contains(ssShift), true);
      } else if (Shift.Contains(ssShift)) {
        MoveLeft(true);
      } else {
        MoveRight(true);
      }
      Key = 0;
      break;
    case VK_LEFT: MoveLeft(false); break;
    case VK_RIGHT: MoveRight(false); break;
    case VK_UP: MoveUp(false); break;
    case VK_DOWN: MoveDown(false); break;
    case VK_INSERT:
      if (none) AddCondition(fFocus.Row);
      break;
    case VK_DELETE:
      // Compares the whole shift state: Ctrl+Shift+Delete, for example, removes nothing.
      if (Shift == TShiftState{ssCtrl}) RemoveFocused();
      break;
    default: break;
  }
}

void TkcCustomFilterControl::KeyPress(char32_t& Key) {
  TkcControl::KeyPress(Key);
  // Space is handled before the other characters, so on a value it opens the editor without being
  // typed into it.
  if (Key == U'\r' || Key == U' ') {
    Key = 0;
    ActivatePart(fFocus.HitPart, false);
  } else if (Key >= U' ' && fFocus.HitPart == fhpValue && HasItems()) {
    // Copied before the key is cleared, since the editor has to receive the character that opened
    // it.
    char32_t key = Key;
    Key = 0;
    ShowValueEditor(key);
  }
}

void TkcCustomFilterControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TkcControl::MouseDown(Button, Shift, X, Y);
  // After a refused value the editor stays open, and clicks are ignored until that value is
  // corrected or dropped.
  if (fValueError || !HasItems()) return;
  Calculate();
  CalculateHitTest(Shift, TPoint{X, Y}, fHot);
  // The focus moves before the part is activated, because the methods that open lists and editors
  // read fFocus.
  if (fHot.HitPart != fhpNone && fOpenEditor == foeNone && Button == mbLeft) {
    fFocus = fHot;
    MakeFocusedVisible();
    ActivatePart(fHot.HitPart, true);
  }
}

// Tests against the layout already made and repeats it only when another part becomes hot, as a
// hot value is wider and button states change.
void TkcCustomFilterControl::MouseMove(TShiftState Shift, int X, int Y) {
  TkcControl::MouseMove(Shift, X, Y);
  TkcFilterHitInfo old = fHot;
  CalculateHitTest(Shift, TPoint{X, Y}, fHot);
  SetCursor(HotTrackingApplies() && fHot.HitPart != fhpNone ? crHandPoint : crDefault);
  if (old.Row != fHot.Row || old.HitPart != fHot.HitPart || old.ValueIndex != fHot.ValueIndex) {
    Calculate();
    Invalidate();
  }
}

void TkcCustomFilterControl::MouseLeave(TControl* AControl) {
  TkcControl::MouseLeave(AControl);
  // Refresh is needed and not just a repaint: a value widened under the mouse goes back to its own
  // width.
  fHot.HitPart = fhpNone;
  Refresh();
}

// Takes over name, height and character set only, so the parts keep their own colours and styles.
void TkcCustomFilterControl::FontChanged() {
  TkcControl::FontChanged();
  for (auto& font : fFonts) {
    if (!font) return;  // during construction
    font->SetName(Font()->Name());
    font->SetHeight(Font()->Height());
    font->SetCharset(Font()->Charset());
  }
  Refresh();
}

void TkcCustomFilterControl::FocusChanged() {
  TkcControl::FocusChanged();
  Refresh();
}

// ---- Activation -----------------------------------------------------------------------------

void TkcCustomFilterControl::ActivatePart(TkcFilterHitPart APart, bool) {
  // The methods called here act on fFocus, so the part must already have the focus. A null row
  // makes AddCondition use the group of the last row.
  switch (APart) {
    case fhpRowButton: ShowRowMenu(); break;
    case fhpBoolOperator: ShowList(foeBoolOperatorList); break;
    case fhpItem: ShowList(foeItemList); break;
    case fhpOperator: ShowList(foeOperatorList); break;
    case fhpValue: ShowValueEditor(); break;
    case fhpAddCondition: AddCondition(nullptr); break;
    case fhpAddValue: AddValue(); break;
    default: break;
  }
}

void TkcCustomFilterControl::ShowRowMenu() {
  if (!HasItems() || !fFocus.Row) return;
  bool root = fFocus.Row == fModel->Root();
  TMenuItem* items = fRowMenu->Items();
  // An empty root has nothing to clear, so the separator and the last item disappear together.
  items->Items(2)->SetVisible(!root || fModel->Root()->RowCount() > 0);
  items->Items(3)->SetVisible(!root || fModel->Root()->RowCount() > 0);
  items->Items(3)->SetCaption(LocalizeText(root ? "Clear &All" : "&Remove Row"));
  TPoint p = ClientToScreen(TPoint{fFocus.Row->ButtonRect.left, fFocus.Row->ButtonRect.bottom});
  // Set while the menu is up, which stops hot tracking and clicks on other parts, and reset on an
  // exception as well, since otherwise the control would go on ignoring clicks.
  fOpenEditor = foeRowMenu;
  try {
    fRowMenu->Popup(p.x, p.y);
  } catch (...) {
    fOpenEditor = foeNone;
    throw;
  }
  fOpenEditor = foeNone;
}

// Fills the shared combo box for the focused part, places it over that part and drops it down. The
// choice comes back through ListEditorCloseUp.
void TkcCustomFilterControl::ShowList(TkcFilterOpenEditor AKind) {
  if (!HasItems()) return;
  auto* group = dynamic_cast<TkcGroupViewInfo*>(fFocus.Row);
  TkcConditionViewInfo* cond = FocusedCondition();
  // The operator list needs a group, the other two need a condition.
  if ((AKind == foeBoolOperatorList && !group) || (AKind != foeBoolOperatorList && !cond)) return;
  TkcComboBoxProperties* p = fListEditor->Properties();
  TStrings* items = p->Items();
  items->BeginUpdate();
  items->Clear();
  // Runs parallel to the items of the list and gives the value for each position, as sorting and
  // left-out operators make the two differ.
  fListValues.clear();
  auto add = [&](const String& ACaption, int AValue) {
    items->Add(ACaption);
    fListValues.push_back(AValue);
  };
  TRect at;
  TFont* font;
  int current;
  if (AKind == foeBoolOperatorList) {
    for (int i = 0; i < 4; ++i) add(GetBoolOperatorText(static_cast<TkcFilterBoolOperatorKind>(i)), i);
    at = group->BoolOperatorRect;
    font = FontBoolOperator();
    current = group->BoolOperator;
  } else if (AKind == foeItemList) {
    IkcFilterControl* link = fModel->Link();
    // Sorts indexes and not captions, so the link's own index stays with each entry. For the
    // captions "Name" and "Age" the order is 1, 0, and choosing the first line gives item 1. Equal
    // captions keep the order of the link.
    std::vector<int> order;
    for (int i = 0; i < link->GetCount(); ++i) order.push_back(i);
    if (fModel->SortItems)
      std::stable_sort(order.begin(), order.end(),
                       [&](int a, int b) { return AnsiCompareText(link->GetCaption(a), link->GetCaption(b)) < 0; });
    for (int i : order) add(link->GetCaption(i), i);
    at = cond->ItemRect;
    font = FontItem();
    current = cond->ItemIndex;
  } else {
    // Offers just the operators the condition supports, less the LIKE ones when the criteria do
    // not support them.
    TkcConditionOperators ops = cond->SupportedOperators();
    if (!fModel->Criteria()->SupportedLike()) ops = ops.Without(kcLikeConditionOperators);
    for (int i = kcoEqual; i <= kLastConditionOperator; ++i)
      if (ops.Contains(static_cast<TkcConditionOperator>(i)))
        add(GetConditionOperatorText(static_cast<TkcConditionOperator>(i)), i);
    at = cond->OperatorRect;
    font = FontCondition();
    current = cond->Operator();
  }
  items->EndUpdate();
  if (fListValues.empty()) return;
  // The list shows the texts without the part's underline.
  std::unique_ptr<TFont> plain = std::make_unique<TFont>();
  plain->Assign(font);
  plain->SetStyle(TFontStyles{});
  fListEditor->Style()->SetFont(plain.get());
  p->SetDropDownRows(std::min<int>(12, static_cast<int>(fListValues.size())));
  // Must be set before the list opens, because ListEditorCloseUp ignores a closing list when no
  // list kind is recorded.
  fOpenEditor = AKind;
  fListEditor->SetBounds(at.left, at.top, std::max<int>(at.right - at.left, 40), at.bottom - at.top);
  fListEditor->SetParent(this);
  fListEditor->Show();
  // A current value that is not offered selects nothing.
  const auto found = std::find(fListValues.begin(), fListValues.end(), current);
  fListEditor->SetItemIndex(found == fListValues.end() ? -1 : static_cast<int>(found - fListValues.begin()));
  if (fListEditor->CanFocus()) fListEditor->SetFocus();
  fListEditor->SetDroppedDown(true);
}

void TkcCustomFilterControl::ListEditorCloseUp(TObject*) {
  // Ignores a close-up that arrives after a choice or a loss of focus has already ended the list.
  if (fOpenEditor != foeItemList && fOpenEditor != foeBoolOperatorList && fOpenEditor != foeOperatorList) return;
  const TkcEditCloseUpReason reason = fListEditor->CloseUpReason();
  const int index = fListEditor->ItemIndex();
  const TkcFilterOpenEditor kind = fOpenEditor;
  // Reset before ListChosen or SetFocus, either of which can make the list lose the focus and call
  // back here or into ListEditorExit.
  fOpenEditor = foeNone;
  if ((reason == crEnter || reason == crClose || reason == crTab) && index >= 0 &&
      index < static_cast<int>(fListValues.size())) {
    ListChosen(kind, fListValues[static_cast<std::size_t>(index)]);
    return;
  }
  // Closed without a choice: the control takes the focus back (which hides the list).
  if (reason == crCancel && CanFocus()) SetFocus();
}

void TkcCustomFilterControl::ListEditorExit(TObject*) {
  fListEditor->Hide();
  // Only the list kinds are reset, so a value editor recorded in the meantime is not forgotten.
  if (fOpenEditor == foeItemList || fOpenEditor == foeBoolOperatorList || fOpenEditor == foeOperatorList)
    fOpenEditor = foeNone;
}

// Writes the choice into the focused row and moves the focus on to the part to fill in next: from
// the item to the operator, from the operator to the first value.
void TkcCustomFilterControl::ListChosen(TkcFilterOpenEditor AKind, int AValue) {
  if (AKind == foeBoolOperatorList) {
    if (auto* group = dynamic_cast<TkcGroupViewInfo*>(fFocus.Row))
      group->BoolOperator = static_cast<TkcFilterBoolOperatorKind>(AValue);
  } else if (TkcConditionViewInfo* cond = FocusedCondition()) {
    if (AKind == foeItemList) {
      cond->SetItem(AValue);
      fFocus.HitPart = fhpOperator;
      // A text column starts with LIKE when the condition supports it. The value type may be
      // missing, so it is tested first.
      if (cond->SupportedOperators().Contains(kcoLike) && cond->ValueType() && cond->ValueType()->IsTextType()) {
        cond->SetOperator(kcoLike);
      }
    } else {
      cond->SetOperator(static_cast<TkcConditionOperator>(AValue));
      // The values are adjusted after the operator is set and before HasValues is asked, since the
      // focus may go to the first value below.
      cond->AdjustValues(true);
      if (cond->HasValues()) {
        fFocus.HitPart = fhpValue;
        fFocus.ValueIndex = 0;
      }
    }
  }
  fOpenEditor = foeNone;
  fListEditor->Hide();
  Refresh();
  MakeFocusedVisible();
  if (CanFocus()) SetFocus();
}

// Puts the editor for the focused condition over the focused value. A character in AKey, typed on
// the value, is passed on to the editor. Nothing happens when there is no such value or no editor
// for it.
void TkcCustomFilterControl::ShowValueEditor(char32_t AKey) {
  TkcConditionViewInfo* cond = FocusedCondition();
  if (!HasItems() || !cond || fFocus.HitPart != fhpValue || fFocus.ValueIndex < 0 ||
      fFocus.ValueIndex >= cond->Values()->Count())
    return;
  // May scroll and lay out again, so it has to run before ValueRect is read for the position of
  // the editor.
  MakeFocusedVisible();
  TkcFilterEditHelperClass helper = cond->EditorHelper();
  IkcFilterEdit* edit = helper ? CreateFilterEdit(helper, SourceProperties(cond), &fInplaceEdits) : nullptr;
  if (!edit) return;
  fOpenEditor = foeValue;
  fValueEditor = edit;
  TkcValueInfo* value = cond->Values()->Items(fFocus.ValueIndex);
  // The item's properties say what a value is (a check box's checked and unchecked values).
  helper->WriteFilterValue(edit, SourceProperties(cond), value->Value);
  TkcCustomEdit* control = edit->GetFilterEditControl();
  // Set at each opening, because the edit comes from a cache and may last have served another
  // value.
  control->Style()->SetFont(FontValue());
  control->Style()->SetColor(clWindow);
  control->Style()->LookAndFeel()->SetMasterLookAndFeel(LookAndFeel());
  TRect r = value->ValueRect;
  control->SetBounds(r.left, r.top, std::max<int>(r.right - r.left, fMinValueWidth), r.bottom - r.top);
  control->OnKeyDown = [this](TObject* Sender, WORD& Key, TShiftState Shift) { ValueEditorKeyDown(Sender, Key, Shift); };
  control->OnExit = [this](TObject* Sender) { ValueEditorExit(Sender); };
  control->SetParent(this);
  control->SendToBack();
  if (!CanFocus()) return control->Show();
  if (AKey)
    control->ActivateByKey(AKey);
  else
    control->Activate();
}

// Ends the value edit and, with AAccept, first writes its value to the condition in fFocus;
// callers must therefore close before they move the focus. A refused value throws and leaves the
// editor open. The edit is only hidden and detached, as the cache keeps it for the next use.
void TkcCustomFilterControl::CloseValueEditor(bool AAccept) {
  // Hiding the editor can make it lose the focus and come back here through its exit handler.
  if (fClosingEditor) return;
  fValueError = false;
  if (fOpenEditor == foeValue) fOpenEditor = foeNone;
  if (!fValueEditor) return;
  TkcCustomEdit* control = fValueEditor->GetFilterEditControl();
  TkcConditionViewInfo* cond = FocusedCondition();
  if (AAccept && cond && fFocus.ValueIndex >= 0 && fFocus.ValueIndex < cond->Values()->Count()) {
    try {
      // The editor's own check first (a mask, a bound), then the column's type.
      control->ValidateEdit(true);
      TkcFilterEditHelperClass helper = cond->EditorHelper();
      Variant value;
      String text;
      helper->ReadFilterValue(fValueEditor, SourceProperties(cond), value, text);
      ValidateConditionValue(fValueEditor, value, cond->Operator(), cond->ValueType(), helper);
      // Reached only when the checks have passed, so a refused value leaves the condition as it
      // was.
      TkcValueInfo* info = cond->Values()->Items(fFocus.ValueIndex);
      info->Value = value;
      info->ValueText = value.IsNull() ? String() : text;
    } catch (...) {
      // Records that the editor is still open with a refused value; MouseDown ignores clicks while
      // this is set.
      fValueError = true;
      fOpenEditor = foeValue;
      throw;
    }
  }
  fClosingEditor = true;
  // Cleared before the control is hidden, so that ValueEditorExit, should it still run, finds no
  // open editor.
  fValueEditor = nullptr;
  control->OnKeyDown = nullptr;
  control->OnExit = nullptr;
  control->Hide();
  control->SetParent(nullptr);
  fClosingEditor = false;
  MakeFocusedVisible();
}

void TkcCustomFilterControl::ValueEditorKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  // While the editor's own popup is open its keys are its own.
  if (TkcCustomEdit* control = ValueEditor(); control && control->HasPopupWindow()) return;
  // Throws when the value is refused. The lines after a call then do not run, so the focus stays
  // on the value and its editor.
  auto acceptAndFocus = [&] {
    CloseValueEditor(true);
    if (CanFocus()) SetFocus();
  };
  switch (Key) {
    case VK_TAB:
      // Without fWantTabs the key keeps its usual meaning, and the value is accepted when the
      // editor loses the focus.
      if (!fWantTabs) return;
      Key = 0;
      acceptAndFocus();
      Shift.Contains(ssShift) ? MoveLeft(true) : MoveRight(true);
      break;
    case VK_RETURN:
      Key = 0;
      acceptAndFocus();
      break;
    case VK_ESCAPE:
      Key = 0;
      CloseValueEditor(false);
      if (CanFocus()) SetFocus();
      break;
    case VK_DELETE:
      // Drops the text being edited and then removes the value, or the row when its last value
      // goes.
      if (Shift == TShiftState{ssCtrl}) {
        Key = 0;
        CloseValueEditor(false);
        if (CanFocus()) SetFocus();
        RemoveFocused();
      }
      break;
    case VK_UP:
    case VK_DOWN: {
      // Key is cleared before the value is accepted, so it counts as handled even when that
      // throws; the copy tells the direction afterwards.
      WORD key = Key;
      Key = 0;
      acceptAndFocus();
      key == VK_UP ? MoveUp(false) : MoveDown(false);
      break;
    }
    default: break;
  }
}

// Also true while the closed list box is still visible. The row menu does not count as editing.
bool TkcCustomFilterControl::IsEditing() const {
  return fOpenEditor == foeItemList || fOpenEditor == foeBoolOperatorList || fOpenEditor == foeOperatorList ||
         fValueEditor || (fListEditor && fListEditor->Visible());
}

// Counts on the form already naming the next control as active when the editor loses the focus.
// Both button classes are tried, and without a form or an active control the answer is false.
bool TkcCustomFilterControl::FocusGoesToCancel() {
  TCustomForm* form = GetParentForm();
  TWinControl* next = form ? form->ActiveControl() : nullptr;
  if (auto* button = dynamic_cast<TkcCustomButton*>(next)) return button->ModalResult() == mrCancel;
  if (auto* button = dynamic_cast<TButton*>(next)) return button->ModalResult() == mrCancel;
  return false;
}

void TkcCustomFilterControl::ValueEditorExit(TObject*) {
  // Skips the exit caused by CloseValueEditor itself.
  if (fClosingEditor || !fValueEditor) return;
  try {
    CloseValueEditor(true);
  } catch (const Exception&) {
    // Leaving for a button that cancels the form, which throws every edit away: the refused
    // text goes too, so that it never holds Cancel.
    if (FocusGoesToCancel()) return CloseValueEditor(false);
    // The rejected value stays in the editor, which takes the focus back.
    if (TkcCustomEdit* control = ValueEditor(); control && control->CanFocus()) control->SetFocus();
    throw;
  }
}

void TkcCustomFilterControl::ApplyFilter() {
  // A refused value throws here, and the filter is then not applied.
  CloseValueEditor(true);
  int bound = -1;
  // The model reports a range condition left open and which of its values is concerned. The focus
  // goes there before the model applies the filter.
  if (TkcConditionViewInfo* range = fModel->FindOpenRange(bound)) {
    fFocus.Row = range;
    fFocus.HitPart = fhpValue;
    fFocus.ValueIndex = bound;
    MakeFocusedVisible();
    if (CanFocus()) SetFocus();
  }
  fModel->ApplyFilter();
  Refresh();
}

// ---- Adding and removing --------------------------------------------------------------------

void TkcCustomFilterControl::AddCondition(TkcCustomRowViewInfo* ARow) {
  if (!HasItems()) return;
  // Comes before the focus moves to the new row, since the value is written to the focused
  // condition. A refused value stops the adding.
  CloseValueEditor(true);
  if (!ARow) ARow = fModel->Rows().back();
  TkcConditionViewInfo* row = fModel->AddCondition(NearestGroup(ARow));
  fFocus.Row = row;
  fFocus.ValueIndex = -1;
  // The line below stays in view.
  fFocus.HitPart = fhpAddCondition;
  MakeFocusedVisible();
  // The first scroll showed the line below the new row; this one brings the item itself into view
  // sideways, where the focus ends up.
  fFocus.HitPart = fhpItem;
  MakeFocusedVisible();
}

// The new group goes into the group nearest to the focus and gets a first condition at once,
// because AddCondition treats the group as its own nearest group.
void TkcCustomFilterControl::AddGroup() {
  if (!HasItems()) return;
  CloseValueEditor(true);
  TkcGroupViewInfo* group = fModel->AddGroup(NearestGroup(fFocus.Row));
  AddCondition(group);
}

void TkcCustomFilterControl::AddValue() {
  TkcConditionViewInfo* cond = FocusedCondition();
  if (!cond) return;
  cond->Values()->AddValue();
  fFocus.HitPart = fhpValue;
  fFocus.ValueIndex = cond->Values()->Count() - 1;
  // Finds the widest row including the new value, which the offset below is taken from.
  Calculate();
  // Scrolls to the right end, where the add button is: a widest row of 420 in a client width of
  // 300 gives 122.
  fLeftOffset = std::max(0, fWidestRow - ClientWidth() + 2);
  Refresh();
}

// Removes a single value only from a list with more than one; otherwise the whole row goes, so a
// list condition never loses its last value here.
void TkcCustomFilterControl::RemoveFocused() {
  TkcConditionViewInfo* cond = FocusedCondition();
  if (cond && fFocus.HitPart == fhpValue && IsListOperator(cond->Operator()) && cond->Values()->Count() > 1) {
    cond->Values()->Delete(fFocus.ValueIndex);
    // After deleting value 2 of 0 to 2 the focus moves to value 1. After deleting value 0 it stays
    // at 0, now the value that followed.
    if (fFocus.ValueIndex > 0) --fFocus.ValueIndex;
    MakeFocusedVisible();
  } else {
    RemoveRow();
  }
}

// Also removes groups that would be left empty: when the focused condition is the only row of its
// group, that group is removed with it, and so on up to the root, which stays.
void TkcCustomFilterControl::RemoveRow() {
  if (!fFocus.Row || fFocus.Row == fModel->Root()) return;
  CloseValueEditor(false);
  TkcCustomRowViewInfo* row = fFocus.Row;
  while (row->Parent() != fModel->Root() && row->Parent()->RowCount() == 1) row = row->Parent();
  // The row above the topmost removed one is not part of what is removed, so it can take the
  // focus.
  TkcCustomRowViewInfo* before = fModel->Rows()[RowIndex(row) - 1];
  fHot = TkcFilterHitInfo{};
  // Moved before the model removes the rows, so that neither fFocus nor the RowsChanged call meets
  // a removed row.
  fFocus.Row = before;
  fModel->RemoveRow(row);
  FocusRow(before);
}

// ---- TkcFilterControl -----------------------------------------------------------------------

TkcFilterControl::~TkcFilterControl() {
  // Ends the notification asked for in SetLinkComponent, so the component does not later notify a
  // destroyed control.
  if (fLinkComponent) fLinkComponent->RemoveFreeNotification(this);
}

// Answers for the link setter interface itself and leaves other identifiers to the base class.
bool TkcFilterControl::GetInterface(const TGUID& IID, void** Obj) {
  if (IID == IkcFilterControlLinkSetter::IID) {
    *Obj = static_cast<IkcFilterControlLinkSetter*>(this);
    return true;
  }
  return TkcCustomFilterControl::GetInterface(IID, Obj);
}

// A component that does not offer IkcFilterControl counts as none, so it clears the link. The free
// notification moves from the old component to the new one before the rows are rebuilt.
void TkcFilterControl::SetLinkComponent(TComponent* AValue) {
  IkcFilterControl* link = nullptr;
  if (AValue && !Supports(static_cast<TObject*>(AValue), IkcFilterControl::IID, reinterpret_cast<void**>(&link)))
    AValue = nullptr;
  if (AValue == fLinkComponent) return;
  if (fLinkComponent) fLinkComponent->RemoveFreeNotification(this);
  fLinkComponent = AValue;
  if (fLinkComponent) fLinkComponent->FreeNotification(this);
  SetLink(link);
}

void TkcFilterControl::Notification(TComponent* AComponent, TOperation Operation) {
  TkcCustomFilterControl::Notification(AComponent, Operation);
  // The linked component is being freed: the pointer is cleared, and SetLink(nullptr) discards an
  // open edit and clears the rows that depend on the link.
  if (Operation == opRemove && AComponent == fLinkComponent) {
    fLinkComponent = nullptr;
    SetLink(nullptr);
  }
}
