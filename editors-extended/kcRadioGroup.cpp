/*
 * Implements a radio group editor in two forms: a live control with one child radio button per
 * item, and a drawn version for when there is no control. The properties translate between an edit
 * value and an item index, and both forms rely on that lookup. In the live group a click goes to
 * ButtonChosen, which asks for permission to edit and then sets the value; the value in turn
 * checks the matching button. Flags mark which of these steps is running, so that checking buttons
 * from code is not taken for a user's choice.
 */
#include "editors-extended/kcRadioGroup.h"

#include <algorithm>

#include "controls/kcLocalize.h"
#include "data/kcDataUtils.h"
#include "platform/core/Utf8.h"
#include "platform/forms/Forms.h"

// ---- The radio button --------------------------------------------------------------------------

TkcRadioButton::TkcRadioButton(TComponent* AOwner)
    : TRadioButton(AOwner), fLookAndFeel(std::make_unique<TkcLookAndFeel>(this)) {
  TControlStyle style = ControlStyle();
  style.Include(csDoubleClicks);
  SetControlStyle(style);
  // The callback captures this, so the destructor has to clear it.
  fLookAndFeel->OnChanged = [this](TkcLookAndFeel*, TkcLookAndFeelValues) { Invalidate(); };
}

// The look and feel is a member and is destroyed after this body runs; without the reset, a late
// change could call Invalidate on a control already being torn down.
TkcRadioButton::~TkcRadioButton() { fLookAndFeel->OnChanged = nullptr; }

void TkcRadioButton::SetTransparent(bool Value) {
  if (fTransparent == Value) return;
  fTransparent = Value;
  Invalidate();
}

// The margins shrink the rectangle, so a negative top moves it up. With the glyph on the left, no
// word wrap and not in place, {14, 0, 100, 20} becomes {16, -1, 99, 20}.
void TkcRadioButton::AdjustCaptionRect(TRect& ARect) {
  TRect m;
  if (IsInplace())
    m = TRect{5, 0, 1, 0};
  else if (CaptionAlignment == taLeftJustify)
    m = WordWrap ? TRect{5, -1, 2, 0} : TRect{2, -1, 6, 0};
  else
    m = WordWrap ? TRect{5, -1, 0, 0} : TRect{2, -1, 1, 0};
  ARect = TRect{ARect.left + m.left, ARect.top + m.top, ARect.right - m.right, ARect.bottom - m.bottom};
}

void TkcRadioButton::UpdateState(TShiftState AShift, const TPoint& P) {
  TkcRadioButtonState state;
  const bool inside = P.x >= 0 && P.y >= 0 && P.x < Width() && P.y < Height();
  if (!Enabled())
    state = rbsDisabled;
  else if (HandleAllocated() && GetCapture() == Handle())
    state = inside ? rbsPressed : rbsHot;
  else
    state = inside && !AShift.Contains(ssLeft) && !AShift.Contains(ssRight) && !AShift.Contains(ssMiddle) ? rbsHot
                                                                                                          : rbsNormal;
  if (state == fState) return;
  fState = state;
  if (HandleAllocated()) {
    // Only the glyph depends on the state, so just its rectangle, grown by a pixel on each side,
    // is repainted. Paint records that rectangle.
    TRect r = fGlyphRect;
    InflateRect(&r, 1, 1);
    ::InvalidateRect(Handle(), &r, FALSE);
  }
}

void TkcRadioButton::DrawBackground(TkcCanvas* ACanvas) {
  if (!fTransparent) ACanvas->FillRect(ClientRect(), Color());
}

void TkcRadioButton::Paint() {
  TkcCanvas canvas(Canvas());
  DrawBackground(&canvas);
  TkcLookAndFeelPainterClass painter = fLookAndFeel->Painter();
  const TSize glyph = painter->GetRadioButtonExtent();
  const int top = (Height() - glyph.cy) / 2;
  const int left = CaptionAlignment == taRightJustify ? (IsInplace() ? 0 : 1) : Width() - glyph.cx;
  // Kept for UpdateState, which repaints this area, and for placing the caption and focus
  // rectangle below.
  fGlyphRect = Bounds(left, top, glyph.cx, glyph.cy);
  // Indexed by fState, so the entries must follow the order of the radio button state enum.
  static constexpr TkcButtonState kStates[] = {kcbsDisabled, kcbsHot, kcbsNormal, kcbsPressed};
  painter->DrawRadioButton(&canvas, left, top, kStates[fState], Checked(), false,
                           fTransparent ? static_cast<TColor>(0x20000000) : Color(), Focused());
  TRect text = CaptionAlignment == taRightJustify ? TRect{fGlyphRect.right, 0, Width(), Height()}
                                                  : TRect{0, 0, fGlyphRect.left, Height()};
  AdjustCaptionRect(text);
  if (Caption().empty()) return;
  // A button inside a group keeps its font colour when disabled, because UpdateButtonStyles has
  // already given it the colour of the disabled style. A standalone button turns to the shadow
  // colour here.
  const bool groupButton = dynamic_cast<IkcContainerInnerControl*>(this) != nullptr;
  canvas.SetFont(Font());
  canvas.Font()->SetColor(Enabled() || groupButton ? Font()->Color() : clBtnShadow);
  canvas.Brush()->SetStyle(bsClear);
  const int flags = WordWrap ? kctfLeft | kctfVCenter | kctfShowPrefix | kctfWordBreak | kctfNoClip
                             : kctfLeft | kctfVCenter | kctfShowPrefix | kctfSingleLine;
  canvas.DrawText(Caption(), text, flags, Enabled() || groupButton);
  canvas.Brush()->SetStyle(bsSolid);
  if (Focused()) {
    TRect f = text;
    canvas.CalculateTextRect(Caption(), f, flags);
    InflateRect(&f, 1, 1);
    ++f.bottom;
    // The grown rectangle is clamped to the control, and on the glyph's side to the glyph's edge,
    // so the focus frame neither leaves the control nor crosses the glyph.
    f.top = std::max<LONG>(f.top, 0);
    f.bottom = std::min<LONG>(f.bottom, Height());
    if (CaptionAlignment == taRightJustify) f.left = std::max<LONG>(f.left, fGlyphRect.right);
    f.right = std::min<LONG>(f.right, Width());
    canvas.DrawFocusRect(f);
  }
}

void TkcRadioButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // Reports the background as erased; Paint fills it, and a separate erase would flicker.
    case WM_ERASEBKGND: Message.Result = 1; return;
    case BM_SETCHECK:
      TRadioButton::Dispatch(Message);
      // The inherited handling changes the check mark, and the repaint makes this class's own
      // drawing show it.
      Invalidate();
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE: {
      // The inherited handling runs first because it takes or releases the mouse capture, which
      // UpdateState reads.
      TRadioButton::Dispatch(Message);
      const TPoint p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      UpdateState(KeysToShiftState(static_cast<WORD>(Message.WParam)), p);
      return;
    }
    case CM_MOUSELEAVE:
      TRadioButton::Dispatch(Message);
      if (fState != rbsDisabled) {
        fState = rbsNormal;
        Invalidate();
      }
      return;
    case CM_ENABLEDCHANGED:
      // Set before the inherited handling, so a repaint started by it already uses the right
      // state.
      fState = Enabled() ? rbsNormal : rbsDisabled;
      TRadioButton::Dispatch(Message);
      Invalidate();
      return;
    default: break;
  }
  TRadioButton::Dispatch(Message);
}

// ---- Items and properties ----------------------------------------------------------------------

void TkcRadioGroupItem::Assign(TPersistent* Source) {
  // Copied directly and not through SetValue, so this step raises no change of its own.
  if (auto* source = dynamic_cast<TkcRadioGroupItem*>(Source)) fValue = source->fValue;
  TkcButtonGroupItem::Assign(Source);
}

void TkcRadioGroupItem::SetValue(const Variant& Value) {
  if (VarEqualsWithType(fValue, Value)) return;
  fValue = Value;
  Changed(false);
}

void TkcCustomRadioGroupProperties::Assign(TPersistent* Source) {
  BeginUpdate();
  try {
    TkcCustomButtonGroupProperties::Assign(Source);
    if (auto* source = dynamic_cast<TkcCustomRadioGroupProperties*>(Source)) {
      SetDefaultCaption(source->DefaultCaption());
      SetDefaultValue(source->DefaultValue());
    }
  } catch (...) {
    // EndUpdate has to match BeginUpdate on failure too, or the properties would stay locked.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkcCustomRadioGroupProperties::SetDefaultValue(const Variant& Value) {
  if (VarEqualsWithType(fDefaultValue, Value)) return;
  fDefaultValue = Value;
  Changed();
}

std::unique_ptr<TkcButtonGroupItems> TkcCustomRadioGroupProperties::CreateItems() {
  return std::make_unique<TkcRadioGroupItems>(this, TkcRadioGroupItem::StaticClass());
}

// Returns the first item that matches, or -1. An item without a value is matched by its caption,
// any other by its value. With "Red" holding no value and "Blue" holding 5, the text "Red" gives
// 0, 5 gives 1 and 7 gives -1.
int TkcCustomRadioGroupProperties::GetRadioGroupItemIndex(const Variant& AValue) {
  TkcRadioGroupItems* items = Items();
  for (int i = 0; i < items->Count(); ++i) {
    TkcRadioGroupItem* item = items->Items(i);
    if (!item) continue;
    if (VarIsNull(item->Value())) {
      // Null, empty and array values have no text to compare with a caption, so such an item is
      // passed over; a later item may still match by value.
      if (AValue.IsNull() || AValue.IsEmpty() || AValue.IsArray()) continue;
      String text;
      try {
        text = VarToStr(AValue);
      } catch (const EVariantTypeCastError&) {
        // A value that cannot be turned into text simply fails to match this item, and the search
        // goes on.
        continue;
      }
      if (item->Caption() == text) return i;
    } else if (VariantsEqual(item->Value(), AValue)) {
      return i;
    }
  }
  return -1;
}

// The reverse of GetRadioGroupItemIndex: an item without a value yields its caption, which the
// lookup accepts. Any index outside the list, including -1 for no choice, yields the default
// value.
Variant TkcCustomRadioGroupProperties::GetItemValue(int AIndex) {
  if (AIndex < 0 || AIndex >= Items()->Count()) return fDefaultValue;
  TkcRadioGroupItem* item = Items()->Items(AIndex);
  if (!item) return fDefaultValue;
  return VarIsNull(item->Value()) ? Variant(item->Caption()) : item->Value();
}

bool TkcCustomRadioGroupProperties::CompareDisplayValues(const Variant& AEditValue1, const Variant& AEditValue2) {
  // Compares what would be shown, not the raw values, so two different values that match no item
  // count as equal: both give -1.
  return GetRadioGroupItemIndex(AEditValue1) == GetRadioGroupItemIndex(AEditValue2);
}

WideString TkcCustomRadioGroupProperties::GetDisplayText(const Variant& AEditValue, bool, bool) {
  const int index = GetRadioGroupItemIndex(AEditValue);
  return index < 0 ? fDefaultCaption : Utf8ToWide(Items()->Items(index)->Caption());
}

int TkcCustomRadioGroupProperties::GetOperationSupport() {
  return TkcCustomButtonGroupProperties::GetOperationSupport() | (1 << 4) | (1 << 9);
}

void TkcCustomRadioGroupProperties::EditValueToDisplayValue(const Variant& AEditValue, Variant& ADisplayValue,
                                                            bool) {
  // The display value is the item's index, with -1 for no match, and not its caption.
  ADisplayValue = Variant(GetRadioGroupItemIndex(AEditValue));
}

int TkcCustomRadioGroupProperties::GetColumnCount() const {
  // No more columns than items, and at least one: four columns with two items give 2, and an empty
  // list gives 1.
  return std::max(1, std::min(Columns(), Items()->Count()));
}

// ---- The radio group control -------------------------------------------------------------------

TClass TkcCustomRadioGroupProperties::GetContainerClass() { return TkcRadioGroup::StaticClass(); }

TkcCustomEditViewData* TkcCustomRadioGroupProperties::CreateViewData(TkcCustomEditStyle* AStyle, bool AIsInplace,
                                                                     bool APreviewMode) {
  // Ownership passes to the caller.
  auto* data = new TkcCustomRadioGroupViewData(this, AStyle, AIsInplace);
  data->PreviewMode = APreviewMode;
  return data;
}

// Used by both the live control and the drawn version, so that items keep their places when one
// replaces the other. Not in place, the width adjustments are -6 for measuring and -6 for layout
// with a left offset of 6; in place they become -5, -2 and 1.
TkcButtonGroupItemMetrics RadioGroupItemMetrics(bool AInplace, const TSize& AGlyph) {
  TkcButtonGroupItemMetrics m;
  const int inplace = AInplace ? 1 : 0;
  m.TextOffset = 3;
  m.MeasuringWidthAdjustment = inplace - 6;
  m.GlyphToTextGap = 7;
  m.OuterWidthReserve = 6 - 5 * inplace;
  m.LayoutLeftOffset = 6 - 5 * inplace;
  m.LayoutWidthAdjustment = 4 * inplace - 6;
  m.ColumnGap = 0;
  m.GlyphWidth = AGlyph.cx;
  m.GlyphHeight = AGlyph.cy;
  return m;
}

// ---- Drawn without the control ---------------------------------------------------------------------

void TkcCustomRadioGroupViewData::Calculate(TkcCanvas* ACanvas, const TRect& ABounds, POINT P, TShiftState AShift,
                                            TkcCustomEditViewInfo* AViewInfo, bool AIsMouseEvent) {
  TkcGroupBoxViewData::Calculate(ACanvas, ABounds, P, AShift, AViewInfo, AIsMouseEvent);
  auto* info = static_cast<TkcCustomRadioGroupViewInfo*>(AViewInfo);
  // The view info may be reused from an earlier calculation, so old items go first. With Group set
  // the list stays empty and DrawBackground adds no radio buttons of its own.
  info->Items.clear();
  if (Group) return;
  info->Painter = Style->LookAndFeel()->Painter();
  const TSize glyph = info->Painter->GetRadioButtonExtent();
  const TkcButtonGroupItemMetrics m = RadioGroupItemMetrics(IsInplace, glyph);
  TkcButtonGroupItems* items = RadioProperties()->Items();
  const int count = items->Count();
  const int columns = std::max(1, RadioProperties()->GetColumnCount());
  for (int i = 0; i < count; ++i) {
    const TRect r = LayoutButtonGroupItem(i, count, columns, ABounds, GetClientExtent(info), m);
    TkcCustomRadioGroupViewInfo::TItem item;
    // The glyph is centred in its row: a 20 pixel row with a 13 pixel glyph starts it 3 pixels
    // down.
    item.GlyphRect = Bounds(r.left, r.top + (r.bottom - r.top - glyph.cy) / 2, glyph.cx, glyph.cy);
    item.TextRect = TRect{item.GlyphRect.right + 5, r.top, r.right - 1, r.bottom};
    item.Caption = items->GetCaption(i);
    info->Items.push_back(item);
  }
}

void TkcCustomRadioGroupViewData::FillViewInfoValue(TkcCanvas*, const Variant& AEditValue,
                                                    TkcCustomEditViewInfo* AViewInfo) {
  auto* info = static_cast<TkcCustomRadioGroupViewInfo*>(AViewInfo);
  // A preview has no meaningful value, so the first item is shown as chosen.
  info->ItemIndex = PreviewMode ? 0 : RadioProperties()->GetRadioGroupItemIndex(AEditValue);
}

void TkcCustomRadioGroupViewInfo::DrawBackground(TkcCanvas* ACanvas) {
  TkcGroupBoxViewInfo::DrawBackground(ACanvas);
  if (Items.empty() || !Painter) return;
  // Saved because the clip region is narrowed to the bounds; RestoreDC at the end gives later
  // drawing the original clip back.
  const int saved = SaveDC(ACanvas->Handle());
  ACanvas->IntersectClipRect(Bounds);
  if (Font) ACanvas->SetFont(Font);
  ACanvas->Font()->SetColor(TextColor);
  const bool enabled = !ContainerState.Contains(csDisabled);
  for (std::size_t i = 0; i < Items.size(); ++i) {
    const TItem& item = Items[i];
    // Drawn items have no hot or pressed look, just normal or disabled, and the focus is passed as
    // false.
    Painter->DrawRadioButton(ACanvas, item.GlyphRect.left, item.GlyphRect.top, enabled ? kcbsNormal : kcbsDisabled,
                             static_cast<int>(i) == ItemIndex, false,
                             Transparent ? static_cast<TColor>(0x20000000) : BackgroundColor);
    if (item.Caption.empty()) continue;
    ACanvas->Brush()->SetStyle(bsClear);
    ACanvas->DrawText(item.Caption, item.TextRect, kctfLeft | kctfVCenter | kctfShowPrefix | kctfSingleLine, enabled);
    ACanvas->Brush()->SetStyle(bsSolid);
  }
  RestoreDC(ACanvas->Handle(), saved);
}

void TkcCustomRadioGroupViewInfo::OffsetBounds(int DX, int DY) {
  TkcGroupBoxViewInfo::OffsetBounds(DX, DY);
  // Item rectangles are stored in the same coordinates as the bounds, so they have to move along
  // with them.
  for (TItem& item : Items) {
    OffsetRect(&item.GlyphRect, DX, DY);
    OffsetRect(&item.TextRect, DX, DY);
  }
}

TkcCustomRadioGroupButton::TkcCustomRadioGroupButton(TkcCustomRadioGroup* AGroup)
    : TkcRadioButton(AGroup), fGroup(AGroup) {
  // The button follows the look and feel of the group's style, so a change there reaches every
  // button.
  LookAndFeel()->SetMasterLookAndFeel(AGroup->Style()->LookAndFeel());
}

bool TkcCustomRadioGroupButton::GetInterface(const TGUID& IID, void** Obj) {
  return GetInterfaceOf<IkcContainerInnerControl>(this, IID, Obj) || TkcRadioButton::GetInterface(IID, Obj);
}

TkcContainer* TkcCustomRadioGroupButton::GetControlContainer() { return fGroup; }

bool TkcCustomRadioGroupButton::IsInplace() { return fGroup->IsInplace(); }

void TkcCustomRadioGroupButton::Click() {
  TkcRadioButton::Click();
  // Tests Checked because a click that leaves the button unchecked chooses nothing.
  if (Checked()) fGroup->ButtonChosen(this);
}

void TkcCustomRadioGroupButton::KeyDown(WORD& Key, TShiftState Shift) {
  if (fGroup->HandleArrowKey(this, Key)) {
    // Zeroing the key marks it as handled, so it is not processed a second time.
    Key = 0;
    return;
  }
  TkcRadioButton::KeyDown(Key, Shift);
}

void TkcCustomRadioGroupButton::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_GETDLGCODE) {
    // Asks for the arrow keys; otherwise dialog navigation would take them before KeyDown could
    // pass them to the group.
    Message.Result = DLGC_WANTARROWS;
    return;
  }
  TkcRadioButton::Dispatch(Message);
  // A button that takes the focus is chosen.
  if (Message.Msg == WM_SETFOCUS && !Checked()) SetChecked(true);
}

void TkcCustomRadioGroup::Initialize() {
  TkcCustomButtonGroup::Initialize();
  TControlStyle style = ControlStyle();
  // Keeps other controls from being placed inside the group, whose children are its own buttons.
  style.Exclude(csAcceptsControls);
  style.Include(csDoubleClicks);
  SetControlStyle(style);
}

TWinControl* TkcCustomRadioGroup::CreateButton() { return new TkcCustomRadioGroupButton(this); }

TkcButtonGroupItemMetrics TkcCustomRadioGroup::GetItemMetrics() {
  return RadioGroupItemMetrics(IsInplace(), Style()->LookAndFeel()->Painter()->GetRadioButtonExtent());
}

int TkcCustomRadioGroup::ItemIndex() {
  for (int i = 0; i < ButtonCount(); ++i)
    if (Buttons(i)->Checked()) return i;
  // With buttons present, none checked means -1. Before they exist, the index is worked out from
  // the edit value.
  return ButtonCount() > 0 ? -1 : ActiveProperties()->GetRadioGroupItemIndex(EditValue());
}

void TkcCustomRadioGroup::CheckButton(int AIndex) {
  // While this is set, ButtonChosen ignores clicks raised by SetChecked. The local object clears
  // it on every way out, including an exception.
  fCheckingButtons = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{fCheckingButtons};
  for (int i = 0; i < ButtonCount(); ++i) Buttons(i)->SetChecked(i == AIndex);
  // Remembers the last index applied, which SynchronizeDisplayValue compares with the new one to
  // detect a change.
  fCheckedIndex = AIndex;
}

void TkcCustomRadioGroup::SetItemIndex(int Value) {
  const int count = ActiveProperties()->Items()->Count();
  // Out of range requests are brought to the nearest valid index: with three items 7 becomes 2 and
  // -5 becomes -1. An empty list always gives -1.
  const int index = std::clamp(Value, -1, count - 1);
  // Keeps the exact item while the value is being set. If items 0 and 1 both hold the value 1,
  // choosing item 1 would otherwise be looked up as item 0. The resting value is -2, since -1 is a
  // real request for no choice.
  fPendingIndex = index;
  struct Clear {
    int& index;
    ~Clear() { index = -2; }
  } clear{fPendingIndex};
  SetEditValue(ActiveProperties()->GetItemValue(index));
}

void TkcCustomRadioGroup::SynchronizeDisplayValue() {
  const int index = fPendingIndex >= -1 ? fPendingIndex : ActiveProperties()->GetRadioGroupItemIndex(EditValue());
  if (ButtonCount() == 0) return;
  // The button the user clicked is checked already; the choice changes only now.
  const int checked = fCheckedIndex;
  // Overwrites fCheckedIndex, so the previous index has to be read before this call.
  CheckButton(index);
  // Raises the change event only for a different choice, and not while the component is loading.
  if (checked != index && !ComponentState().Contains(csLoading)) DoChange();
  UpdateStateFromCursor(false);
}

void TkcCustomRadioGroup::ButtonChosen(TkcCustomRadioGroupButton* AButton) {
  // Filters out clicks caused by CheckButton and those that arrive during destruction.
  if (fCheckingButtons || IsDestroying()) return;
  const int index = IndexOfButton(AButton);
  // Change events are held back until the edit is complete. The lock and the user change flag are
  // both undone on success and on failure, since leaving either set would affect later edits.
  LockChangeEvents(true);
  fUserChange = true;
  bool allowed = true;
  try {
    allowed = DoEditing();
    if (allowed) SetItemIndex(index);
  } catch (...) {
    fUserChange = false;
    LockChangeEvents(false);
    throw;
  }
  fUserChange = false;
  LockChangeEvents(false);
  if (!allowed) {
    // Refused: the choice goes back to the value's item.
    CheckButton(ActiveProperties()->GetRadioGroupItemIndex(EditValue()));
    return;
  }
  // Posting comes after the lock is released, and only once the value may be posted and has passed
  // validation.
  if (ActiveProperties()->ImmediatePost && CanPostEditValue() && ValidateEdit(true)) PostEditValue(false);
}

void TkcCustomRadioGroup::UpdateButtons() {
  // Guards against re-entry, since updating the buttons can lead back here.
  if (fUpdatingButtons) return;
  TkcCustomButtonGroup::UpdateButtons();
  // While the component is being read from a stream, the captions and the checked button are left
  // alone.
  if (ComponentState().Contains(csReading)) return;
  TkcRadioGroupItems* items = ActiveProperties()->Items();
  for (int i = 0; i < ButtonCount() && i < items->Count(); ++i) {
    if (!items->Items(i)) continue;
    Buttons(i)->SetCaption(items->Items(i)->Caption());
    Buttons(i)->WordWrap = ActiveProperties()->WordWrap();
  }
  // Changed items can move the current value to another index or to none, so the check mark is
  // worked out again.
  CheckButton(ActiveProperties()->GetRadioGroupItemIndex(EditValue()));
}

void TkcCustomRadioGroup::UpdateButtonStyles() {
  TkcCustomButtonGroup::UpdateButtonStyles();
  for (int i = 0; i < ButtonCount(); ++i) {
    Buttons(i)->SetTransparent(ActiveProperties()->Transparent());
    // Paint relies on this colour: it does not grey the caption of a disabled group button itself.
    if (!Buttons(i)->Enabled()) Buttons(i)->Font()->SetColor(StyleDisabled()->TextColor());
  }
}

void TkcCustomRadioGroup::Dispatch(TMessage& Message) {
  TkcCustomButtonGroup::Dispatch(Message);
  // Entering the group enters its chosen button; with none chosen the group keeps the focus
  // until an arrow key chooses.
  if (Message.Msg == WM_SETFOCUS && !IsDestroying()) {
    const int index = ItemIndex();
    // CanFocus is tested first because setting the focus to a hidden or disabled control raises an
    // error.
    if (index >= 0 && index < ButtonCount() && Buttons(index)->CanFocus()) Buttons(index)->SetFocus();
  }
}

// True when the group window itself has the focus and not one of its buttons, which is the case
// when no item is chosen.
bool TkcCustomRadioGroup::IsContainerFocused() {
  for (int i = 0; i < ButtonCount(); ++i)
    if (Buttons(i)->Focused()) return false;
  return TkcCustomButtonGroup::Focused();
}
