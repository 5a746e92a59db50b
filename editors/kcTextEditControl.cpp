/*
 * Implements a text editor as two cooperating windows: an inner native edit that receives keys,
 * mouse and clipboard messages, and an outer container that decides what they mean. Input goes
 * from the inner window to the container's handlers, and a handler that consumes a key sets it to
 * 0 so that later steps leave it alone. Text changes return through Change and ChangeHandler, and
 * the container converts between display text and edit value in both directions. Typed text can
 * also be completed against lookup data, with the completed tail kept selected. Flags on the
 * container separate writes made by the program from the user's edits; they are set around a step
 * and put back even when it throws.
 */
#include "editors/kcTextEditControl.h"

#include <algorithm>

#include "editors/kcTextEditViewInfo.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/Utf8.h"
#include "platform/forms/Clipbrd.h"

// ---- Inner text edit ------------------------------------------------------------------------

TkcCustomInnerTextEdit::TkcCustomInnerTextEdit(TComponent* AOwner)
    : TCustomEdit(AOwner), fContainer(dynamic_cast<TkcCustomTextEdit*>(AOwner)) {
  SetParentColor(true);
  SetParentFont(false);
}

void TkcCustomInnerTextEdit::CreateParams(TCreateParams& p) {
  inherited::CreateParams(p);
  // The frame styles come off after the inherited call has filled them in; cleared earlier, that
  // call could set them again.
  p.Style &= ~(WS_BORDER | WS_DLGFRAME | WS_THICKFRAME);
  p.ExStyle &= ~WS_EX_CLIENTEDGE;
}

void TkcCustomInnerTextEdit::SetAlignment(TAlignment Value) {
  // The substitution comes before the comparison, so fAlignment holds the alignment in effect.
  // Asking for right alignment while left is forced and already set therefore does nothing.
  if (fContainer && fContainer->ActiveProperties()->UseLeftAlignmentOnEditing()) Value = taLeftJustify;
  if (fAlignment == Value) return;
  fAlignment = Value;
  inherited::SetAlignment(Value);
}

void TkcCustomInnerTextEdit::SetEchoMode(TkcEditEchoMode Value) {
  fEchoMode = Value;
  UpdatePasswordChar();
}

void TkcCustomInnerTextEdit::SetPasswordCharacter(char Value) {
  fPasswordChar = Value;
  UpdatePasswordChar();
}

void TkcCustomInnerTextEdit::UpdatePasswordChar() {
  // Both setters recompute the mask, so they may be called in either order. Password mode with a
  // character of 0 shows '*'; in other modes 0 is passed, which turns masking off.
  SetPasswordChar(fEchoMode == eemPassword ? static_cast<char32_t>(fPasswordChar ? fPasswordChar : '*') : 0);
}

// Keys go to the editor first; only a key it leaves reaches the window.
void TkcCustomInnerTextEdit::KeyDown(WORD& Key, TShiftState Shift) {
  fKeyHandledByOwner = false;
  inherited::KeyDown(Key, Shift);
  // fContainer is null when the owner is not a text edit, hence the test here and in the other
  // handlers.
  if (Key != 0 && fContainer) fContainer->InnerKeyDown(Key, Shift);
  if (Key == 0) fKeyHandledByOwner = true;
}

void TkcCustomInnerTextEdit::KeyPress(char32_t& Key) {
  fKeyHandledByOwner = false;
  // Tab is dropped before the inherited handler and the container see it, and fKeyHandledByOwner
  // stays false for it.
  if (Key == VK_TAB) {
    Key = 0;
    return;
  }
  inherited::KeyPress(Key);
  if (Key != 0 && fContainer) fContainer->InnerKeyPress(Key);
  if (Key == 0) {
    fKeyHandledByOwner = true;
    return;
  }
  // A character the editor left to the window ends a shown completion.
  if (fContainer) fContainer->ResetFindSelection();
  // In-place, both Enter and Escape are swallowed here. Standalone, Escape passes, and Enter is
  // swallowed only while BeepOnEnter is off, since a single-line edit window beeps on it.
  if (fContainer && (Key == VK_RETURN || Key == VK_ESCAPE) &&
      (fContainer->IsInplace() || (Key == VK_RETURN && !fContainer->BeepOnEnter)))
    Key = 0;
}

void TkcCustomInnerTextEdit::KeyUp(WORD& Key, TShiftState Shift) {
  if (Key == VK_TAB) Key = 0;
  inherited::KeyUp(Key, Shift);
  if (Key != 0 && fContainer) fContainer->InnerKeyUp(Key, Shift);
}

void TkcCustomInnerTextEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  // The container expects its own coordinates: a click at (3, 2) in an inner window placed at (4,
  // 3) is forwarded as (7, 5).
  if (fContainer) fContainer->InnerMouseDownAt(Button, Shift, X + Left(), Y + Top());
}

void TkcCustomInnerTextEdit::MouseMove(TShiftState Shift, int X, int Y) {
  inherited::MouseMove(Shift, X, Y);
  if (fContainer) fContainer->InnerMouseMoveAt(Shift, X + Left(), Y + Top());
}

void TkcCustomInnerTextEdit::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseUp(Button, Shift, X, Y);
  if (fContainer) fContainer->InnerMouseUpAt(Button, Shift, X + Left(), Y + Top());
}

void TkcCustomInnerTextEdit::DblClick() {
  inherited::DblClick();
  if (fContainer) fContainer->InnerEditDblClick();
}

void TkcCustomInnerTextEdit::Change() {
  // The container is told twice: before the inherited Change raises its notification, and again
  // afterwards through ChangeHandler, which does the value work.
  if (fContainer) fContainer->InnerTextChanged();
  inherited::Change();
  if (fContainer) fContainer->ChangeHandler(this);
}

bool TkcCustomInnerTextEdit::WholeClusters() const { return !fContainer || fContainer->InnerWholeClusters(); }

// Returns true when the message is fully dealt with, so the caller must not run the default as
// well. The focus messages need the default first, which is why it is passed in as ADefault.
bool ForwardInnerEditMessage(TCustomEdit* AInner, TkcCustomTextEdit* AContainer, TMessage& m,
                             const std::function<void()>& ADefault) {
  switch (m.Msg) {
    case WM_CUT:
      // A read-only edit still copies on a cut, while paste and clear are swallowed without
      // effect.
      if (AInner->ReadOnly())
        AContainer->CopyToClipboard();
      else
        AContainer->CutToClipboard();
      return true;
    case WM_PASTE:
      if (!AInner->ReadOnly()) AContainer->PasteFromClipboard();
      return true;
    case WM_CLEAR:
      if (!AInner->ReadOnly()) AContainer->ClearSelection();
      return true;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      ADefault();
      // Focus can be lost while either window is being destroyed; the container is then not
      // notified.
      if (!AInner->ComponentState().Contains(csDestroying) && !AContainer->IsContainerDestroying())
        AContainer->FocusChanged();
      return true;
    default: return false;
  }
}

void TkcCustomInnerTextEdit::Dispatch(TMessage& m) {
  // Inherited handling runs at most once: inside the callback for focus messages, or here when the
  // forwarder returns false.
  if (!fContainer || !ForwardInnerEditMessage(this, fContainer, m, [&] { inherited::Dispatch(m); }))
    inherited::Dispatch(m);
  // The window places its caret after the mouse events it raised: the editor hears of it last.
  if (fContainer && (m.Msg == WM_LBUTTONDOWN || (m.Msg == WM_MOUSEMOVE && (m.WParam & MK_LBUTTON))))
    fContainer->InnerEditMouseAction(m.Msg == WM_MOUSEMOVE);
}

// ---- Text edit ------------------------------------------------------------------------------

namespace {

// Sets a flag for a scope (also left by an exception).
class TFlagScope {
public:
  // fOld takes the flag's value before the body overwrites it, so nested scopes on one flag unwind
  // to the outer value.
  TFlagScope(bool& AFlag, bool AValue) : fFlag(AFlag), fOld(AFlag) { AFlag = AValue; }
  ~TFlagScope() { fFlag = fOld; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

private:
  bool& fFlag;
  bool fOld;
};

// Holds a lock of the edit for a scope.
template <void (TkcCustomEdit::*Lock)(bool)>
class TEditLock {
public:
  // The lock method is a template argument, so taking and releasing always use the same one. The
  // edit must outlive the scope.
  explicit TEditLock(TkcCustomEdit* AEdit) : fEdit(AEdit) { (fEdit->*Lock)(true); }
  ~TEditLock() { (fEdit->*Lock)(false); }
  TEditLock(const TEditLock&) = delete;
  TEditLock& operator=(const TEditLock&) = delete;

private:
  TkcCustomEdit* fEdit;
};
using TClickLock = TEditLock<&TkcCustomEdit::LockClick>;


}  // namespace


TkcCustomTextEdit::~TkcCustomTextEdit() = default;

void TkcCustomTextEdit::Initialize() {
  TkcCustomEdit::Initialize();
  // The lookup data must exist before PropertiesChanged runs at the end, because that call
  // refreshes its list. Properties that name no lookup class leave fLookupData null.
  if (TClass lookup = Properties()->GetLookupDataClass()) {
    fLookupData.reset(TkcCustomTextEditLookupDataClass(lookup).Create(this));
    fLookupData->OnSelectItem = TNotifyEvent(this, &TkcCustomTextEdit::ApplySelectedLookupItem);
  }
  InnerEdit()->SetColor(clWindow);
  InnerEdit()->OnSelChange = TNotifyEvent(this, &TkcCustomTextEdit::SelChange);
  SetBounds(Left(), Top(), 121, 21);
  PropertiesChanged(GetEffectiveProperties());
}

String TkcCustomTextEdit::Text() {
  // Once the inner edit is gone, the text kept in fTextOnDestroy answers instead.
  if (!InnerEdit()) return fTextOnDestroy;
  return InnerEdit()->Text();
}

void TkcCustomTextEdit::SetText(const String& Value) {
  Variant display = Value;
  // A rejected text leaves the value untouched. An accepted one is converted in the form the check
  // leaves it in.
  if (!ActiveProperties()->IsDisplayTextValid(display, GetEditFocused())) return;
  Variant value;
  DisplayValueToEditValue(display, value, GetEditFocused());
  SetEditValue(value);
}

bool TkcCustomTextEdit::InternalSetText(const String& AText) {
  const String before = Text();
  SetText(AText);
  // Success means the exact text is shown or at least something changed. If "1234" ends up as
  // "1,234" it counts when the text was different before; a text that stays as it was and differs
  // from the request gives false.
  return Text() == AText || before != Text();
}

void TkcCustomTextEdit::ShowDisplayText(const String& AText) {
  const bool was = fSynchronizingDisplay;
  // While this flag is set, ChangeHandler returns at once, so a text written by the program is not
  // taken for typing. The earlier value is restored because calls may nest.
  fSynchronizingDisplay = true;
  try {
    InnerEdit()->SetText(AText);
  } catch (...) {
    fSynchronizingDisplay = was;
    throw;
  }
  fSynchronizingDisplay = was;
}

void TkcCustomTextEdit::SynchronizeDisplayValue() {
  if (!InnerEdit()) return;
  TkcCustomTextEditProperties* p = ActiveProperties();
  Variant display;
  Variant value = GetEditValue();
  const bool focused = GetEditFocused();
  if (p->CanValidate()) {
    // With validation on, an invalid value in an unfocused editor is shown raw instead of being
    // converted, and one that cannot be cast to text is shown as empty.
    if (p->IsEditValueValid(value, focused) || Focused()) {
      p->EditValueToDisplayValue(value, display, focused);
    } else {
      try {
        display = VarToStr(value);
      } catch (const EVariantTypeCastError&) {
        display = String();
      }
    }
  } else {
    p->EditValueToDisplayValue(value, display, focused);
  }
  // Showing a value must not count as a modification, so the write runs between a push and a pop;
  // the pop also runs on an exception to keep the pair balanced.
  PushModifiedState();
  try {
    ShowDisplayText(VarToStr(display));
  } catch (...) {
    PopModifiedState();
    throw;
  }
  PopModifiedState();
  ResetFindSelection();
  UpdateDrawValue();
}

// The opposite direction to SynchronizeDisplayValue: the shown text becomes the stored value.
void TkcCustomTextEdit::SynchronizeEditValue() { SetValidatedDisplayValue(Variant(Text())); }

void TkcCustomTextEdit::SetValidatedDisplayValue(const Variant& AValue) {
  TkcCustomTextEditProperties* p = ActiveProperties();
  // A free text that is no lookup item is announced (so the owner may add it to the items).
  if (p->GetEditingStyle() == esEdit && UseLookupData() && !fLookupData->Find(VarToStr(AValue))) {
    // An event handler may destroy this editor, so the link is checked after each one before any
    // member is touched again.
    TkcObjectLinkScope link(this);
    if (Properties()->OnNewLookupDisplayText) Properties()->OnNewLookupDisplayText(this, VarToStr(AValue));
    if (!link.Alive()) return;
    auto* item = static_cast<TkcCustomTextEditProperties*>(GetRepositoryItemProperties());
    if (item && item->OnNewLookupDisplayText) item->OnNewLookupDisplayText(this, VarToStr(AValue));
    if (!link.Alive()) return;
  }
  Variant value;
  DisplayValueToEditValue(AValue, value, GetEditFocused());
  // The text the validation may have changed is shown, not re-entered as the user's change.
  if (VarToStr(AValue) != Text()) ShowDisplayText(VarToStr(AValue));
  // The old value has to be read before SetStoredEditValue replaces it. Types are compared as well
  // as values, so a change from the number 1 to the string "1" counts. Properties whose values are
  // not comparable raise neither event here.
  const Variant old = TkcCustomEdit::GetEditValue();
  const bool changed = p->IsEditValueComparable() && (VarType(old) != VarType(value) || !VarSameValue(old, value));
  SetStoredEditValue(value);
  if (changed) {
    DoEditValueChanged();
    // Properties with separate change events do not get DoChange from here.
    if (!p->HasSeparateChangeEvents()) DoChange();
  }
}

void TkcCustomTextEdit::ChangeHandler(TObject* Sender) {
  // Regrouping rewrites the inner text from within this handler; without the fRegrouping test that
  // write would enter the handler again.
  if (fSynchronizingDisplay || fRegrouping) return;
  // Events are held until a possible regrouping is done, so the pair of text writes belongs to one
  // change.
  LockChangeEvents(true);
  try {
    TkcCustomEdit::ChangeHandler(Sender);
    TkcCustomTextEditProperties* p = ActiveProperties();
    if (Focused() && p->IsEditValueNumeric() && p->IsThousandSeparatorShown(false)) ReformatThousandSeparators();
  } catch (...) {
    LockChangeEvents(false);
    throw;
  }
  LockChangeEvents(false);
}

void TkcCustomTextEdit::ReformatThousandSeparators() {
  // The caret keeps its place among the characters that are not separators.
  const String text = Text();
  // SelStart counts characters while String is indexed in bytes, so the caret is converted here
  // and back again at the end.
  const std::size_t caret = Utf8OffsetOf(text, static_cast<std::size_t>(SelStart()));
  const TFormatSettings settings = ActiveProperties()->DisplayFormatSettings();
  String before = text.substr(0, caret);
  RemoveThousandSeparators(before, settings);
  // Number of bytes left of the caret, not counting separators. With "," as separator, "1234" and
  // the caret at its end give kept = 4; in "1,234" the walk below steps over the comma and stops
  // at 5, again the end.
  const std::size_t kept = before.size();
  String grouped = text;
  NormalizeNumberText(grouped, settings);
  // Nothing is rewritten when the grouping is already right or the text is not a number, so the
  // caret and selection stay put.
  if (grouped == text || !IsNumericText(grouped, settings)) return;
  const String& separator = settings.ThousandSeparator;
  TFlagScope regrouping(fRegrouping, true);
  SetInternalDisplayValue(Variant(grouped));
  std::size_t at = 0, seen = 0;
  while (at < grouped.size() && seen < kept) {
    // The separator is matched as a whole string because it may take more than one byte.
    if (!separator.empty() && grouped.compare(at, separator.size(), separator) == 0) {
      at += separator.size();
      continue;
    }
    ++seen;
    ++at;
  }
  SetSelStart(static_cast<int>(Utf8Length(std::string_view(grouped).substr(0, at))));
}

void TkcCustomTextEdit::SafelySetFocus() {
  TCustomEdit* inner = InnerEdit();
  const bool autoSelect = inner->AutoSelect;
  // With AutoSelect on, gaining focus would select the whole text; it is switched off just for
  // this call.
  inner->AutoSelect = false;
  try {
    SetFocus();
  } catch (...) {
    inner->AutoSelect = autoSelect;
    throw;
  }
  inner->AutoSelect = autoSelect;
}

bool TkcCustomTextEdit::IsEditValueChangingKey(WORD Key, TShiftState Shift) {
  return TkcCustomEdit::IsEditValueChangingKey(Key, Shift) || Key == VK_DELETE;
}

bool TkcCustomTextEdit::IsEditValueChangingChar(char32_t Key) {
  // Besides printable characters these are the control characters of Backspace (8), Ctrl+V (22)
  // and Ctrl+X (24). Ctrl+C (3) is left out because copying changes nothing.
  return Key == 8 || Key == 22 || Key == 24 || Key >= 32;
}


void TkcCustomTextEdit::NavigateLookup(TkcEditLookupDirection ADirection) {
  // The events of the move are raised once, after it.
  LockChangeEvents(true);
  try {
    TFlagScope navigating(fIsNavigatingLookup, true);
    const int old = fLookupData->CurrentKey();
    {
      // Clicks raised by the move itself are held back, and the scope ends before the explicit
      // Click below, which is raised only if the current key really changed.
      TClickLock clicks(this);
      fLookupData->Go(ADirection, false);
    }
    if (fLookupData->CurrentKey() != old) {
      SetModifiedAfterEnter(true);
      Click();
      if (ActiveProperties()->ImmediatePost && CanPostEditValue() && ValidateEdit(true)) PostEditValue(false);
    }
  } catch (...) {
    LockChangeEvents(false);
    throw;
  }
  LockChangeEvents(false);
}

void TkcCustomTextEdit::DoEditKeyDown(WORD& Key, TShiftState Shift) {
  TkcCustomTextEditProperties* p = ActiveProperties();
  const TkcTextEditingStyle style = p->GetEditingStyle();
  // Taken before the base handler, which may zero Key; the Enter test after it still needs to know
  // what was pressed.
  const TShortCut s = ShortCut(Key, Shift);
  // A fixed list has no caret to move and no text to delete.
  if (style == esFixedList && (Key == VK_LEFT || Key == VK_RIGHT || Key == VK_DELETE) && s != p->ClearKey &&
      s != p->ClickKey) {
    // The host hears of the key before it is consumed. The clear and click shortcuts are let past
    // this block even when they use one of these keys.
    fFindSelection = false;
    DoAfterKeyDown(Key, Shift);
    Key = 0;
    return;
  }
  const bool wasFindSelection = fFindSelection;
  TkcCustomEdit::DoEditKeyDown(Key, Shift);
  if (Key == 0) {
    // Enter consumed while a completion was showing accepts it, and the whole text becomes
    // selected.
    if (s == ShortCut(VK_RETURN, TShiftState()) && wasFindSelection) SelectAll();
    return;
  }
  const bool shift = Shift.Contains(ssShift);
  switch (Key) {
    case VK_LEFT:
    case VK_RIGHT:
      fFindSelection = false;
      // A selection collapses to the side the arrow points at.
      if (SelLength() > 0 && !shift) {
        // With characters 2 to 5 selected, Right leaves the caret at 5 and Left at 2. The key is
        // then consumed, or the window would move the caret one step further.
        if (Key == VK_RIGHT) SetSelStart(SelStart() + SelLength());
        SetSelLength(0);
        Key = 0;
      }
      return;
    case VK_DELETE:
      if (style == esEditList) {
        DoAfterKeyDown(Key, Shift);
        Key = 0;
      } else {
        fFindSelection = false;
      }
      return;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN: {
      const bool endOrHome = Key == VK_END || Key == VK_HOME;
      // Home and End walk the items only in a fixed list; in the other styles they stay caret
      // keys. When the items cannot be navigated, the remaining keys fall through to the host.
      if ((!endOrHome || style == esFixedList) && UseLookupData() && CanNavigateLookupItems(false) &&
          !fLookupData->IsEmpty()) {
        const bool ctrl = Shift.Contains(ssCtrl);
        TkcEditLookupDirection direction = ldNext;
        switch (Key) {
          case VK_PRIOR: direction = ctrl ? ldFirst : ldPageUp; break;
          case VK_NEXT: direction = ctrl ? ldLast : ldPageDown; break;
          case VK_END: direction = ldLast; break;
          case VK_HOME: direction = ldFirst; break;
          case VK_UP: direction = ldPrevious; break;
          default: break;
        }
        NavigateLookup(direction);
        Key = 0;
        return;
      }
      if (endOrHome) {
        if (Key == VK_END && SelLength() == 0 && style != esFixedList) fFindSelection = false;
        return;
      }
      // The rest belongs to whoever hosts the editor (the grid moves between cells).
      DoAfterKeyDown(Key, Shift);
      Key = 0;
      return;
    }
    default: return;
  }
}

bool TkcCustomTextEdit::LocateTyped(String APrefix) {
  String tail;
  // Locate may rewrite the prefix, which is why it is taken by value. Typing "ap" against an item
  // "Apple" can give "Ap" and "ple": the text becomes "Apple" with the caret at 2 and three
  // characters selected, so the next key replaces the tail.
  const bool found = fLookupData->Locate(APrefix, tail, false);
  fFindSelection = found;
  const TkcTextEditingStyle style = ActiveProperties()->GetEditingStyle();
  if (found) {
    // The prefix as the item spells it, and the rest of the item selected.
    SetInternalDisplayValue(Variant(APrefix + tail));
    SetSelStart(static_cast<int>(Utf8Length(APrefix)));
    SetSelLength(static_cast<int>(Utf8Length(tail)));
  } else if (APrefix.empty() && style != esFixedList) {
    // An empty prefix clears the text, as after deleting the last typed character. A failed search
    // for anything else leaves the text as it was.
    SetInternalDisplayValue(Variant(String()));
  }
  UpdateDrawValue();
  return found;
}

void TkcCustomTextEdit::DoEditKeyPress(char32_t& Key) {
  TkcCustomEdit::DoEditKeyPress(Key);
  if (Key == 0) return;
  // Cleared for each key and set again only when a search starts. While it is set,
  // PropertiesChanged does not resynchronize the current key.
  fLookupKeyFromNavigation = false;
  TkcCustomTextEditProperties* p = ActiveProperties();
  const TkcTextEditingStyle style = p->GetEditingStyle();
  if (style == esFixedList && Key == VK_BACK && !p->FixedListSelection()) {
    fFindSelection = false;
    Key = 0;
    return;
  }
  if (!UseLookupData()) return;
  // The list styles always search; a free text does so only with IncrementalSearch. Control
  // characters other than Backspace are left out by the next test.
  const bool searchActive = style == esEditList || style == esFixedList || (style == esEdit && p->IncrementalSearch);
  if (!searchActive || (Key != VK_BACK && Key < 32)) return;
  const int oldKey = fLookupData->CurrentKey();
  const bool wasFindSelection = fFindSelection;
  bool searched = false, found = false;
  {
    TClickLock clicks(this);
    const String text = Text();
    const int length = static_cast<int>(Utf8Length(text));
    if (Key == VK_BACK) {
      // Backspace takes the last typed character off the completed prefix and searches again.
      if (style == esEditList && !text.empty() && !fFindSelection) {
        // Without a completion, the caret is treated as the end of the typed part, so Backspace
        // can use the same path as after a completion.
        SetSelLength(length - SelStart());
        fFindSelection = true;
      }
      if (fFindSelection) {
        const int start = SelStart();
        fLookupKeyFromNavigation = true;
        // With "Apple" completed from "Ap", the selection starts at 2 and the search is repeated
        // for "A". A start of 0 gives an empty prefix instead of a negative length.
        found = LocateTyped(Utf8Copy(text, 0, start > 0 ? static_cast<std::size_t>(start - 1) : 0));
        searched = true;
      }
      if (style == esFixedList) Key = 0;
    } else {
      const int selStart = SelStart(), selLength = SelLength();
      // In a free text, typing in the middle without a selection or a completion is left to the
      // window; a search there would replace the text around the caret.
      const bool applies = style == esEditList || style == esFixedList || (selLength == 0 && selStart == length) ||
                           fFindSelection || selLength > 0;
      if (applies) {
        fLookupKeyFromNavigation = true;
        const String typed = Utf8Encode(Key);
        String prefix;
        if (selLength > 0) {
          // The typed character replaces the selection and whatever follows it: "Apple" with "ple"
          // selected and "r" typed searches for "Apr".
          prefix = Utf8Copy(text, 0, static_cast<std::size_t>(selStart)) + typed;
        } else if (style == esEdit) {
          prefix = Utf8Copy(text, 0, static_cast<std::size_t>(selStart)) + typed +
                   Utf8Copy(text, static_cast<std::size_t>(selStart));
        } else if (style == esFixedList && fFindSelection) {
          // A fixed list whose item is matched with no tail left first tries to extend the whole
          // text: "Ap" and "r" look for "Apr", then for "r" alone if that fails.
          found = LocateTyped(text + typed);
          searched = true;
          prefix = typed;
        } else {
          prefix = typed;
        }
        if (!found) {
          found = LocateTyped(prefix);
          searched = true;
        }
        // Last resort in a fixed list: the character starts a new search by itself. The comparison
        // avoids repeating a search that has just failed.
        if (!found && style == esFixedList && !p->FixedListSelection() && prefix != typed) found = LocateTyped(typed);
      }
    }
    if (searched && !found && (style == esEditList || style == esFixedList)) {
      // The list styles refuse a character that matches no item. In a free text the key stays set
      // and the window inserts it.
      Key = 0;
      if (style == esEditList ? !Text().empty() : (p->FixedListSelection() && wasFindSelection))
        fFindSelection = true;
    }
  }
  if (fLookupData->CurrentKey() != oldKey) {
    SetModifiedAfterEnter(true);
    Click();
  }
  // LocateTyped has already written the text including this character, so passing the key on would
  // enter it a second time.
  if (found) Key = 0;
}

void TkcCustomTextEdit::SetInternalDisplayValue(const Variant& AValue) {
  // The user's change: the editor hears of it as of typing.
  const String text = VarToStr(AValue);
  // Unlike ShowDisplayText, this sets no flag, so ChangeHandler processes the write. An equal text
  // is skipped and raises no change.
  if (text != Text()) InnerEdit()->SetText(text);
}

void TkcCustomTextEdit::DoExit() {
  TkcCustomEdit::DoExit();
  fFindSelection = false;
}

bool TkcCustomTextEdit::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  if (TkcCustomEdit::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  if (!CanNavigateLookupItems(true) || HasPopupWindow() || !UseLookupData() || fLookupData->IsEmpty()) return false;
  // An in-place editor takes the wheel only with UseMouseWheel or Ctrl. From here on the wheel
  // counts as handled, even if DoEditing refuses the change.
  if (!(!IsInplace() || ActiveProperties()->UseMouseWheel || Shift.Contains(ssCtrl))) return false;
  if (DoEditing()) NavigateLookup(WheelDelta > 0 ? ldPrevious : ldNext);
  return true;
}

void TkcCustomTextEdit::GetEditSizeProperties(TkcEditSizeProperties& AProperties) {
  AProperties = TkcEditSizeProperties{};
  AProperties.MaxLineCount = 1;
}

Variant TkcCustomTextEdit::LookupKeyToEditValue(const Variant& AKey) {
  Variant value;
  // A lookup key becomes a value by way of its display text, converted as for an unfocused editor.
  DisplayValueToEditValue(Variant(fLookupData->GetDisplayText(AKey)), value, false);
  return value;
}

void TkcCustomTextEdit::ApplySelectedLookupItem(TObject*) {
  const Variant value = LookupKeyToEditValue(fLookupData->GetCurrentKey());
  const Variant current = GetEditValue();
  const bool differ = VarType(value) != VarType(current) || !VarSameValue(value, current);
  // A new value needs permission to edit. When the value is already equal, the text is still
  // written and selected again without asking.
  if (differ && !DoEditing()) return;
  PushModifiedState();
  try {
    InternalSetEditValue(value, false);
  } catch (...) {
    PopModifiedState();
    throw;
  }
  PopModifiedState();
  // Marked after the pop, so that restoring the saved state does not take the mark away.
  if (differ) SetModifiedAfterEnter(true);
  SelectAll();
  if (HandleAllocated()) UpdateStateFromCursor(false);
}

int TkcCustomTextEdit::ItemIndex() { return fLookupData ? fLookupData->CurrentKey() : -1; }

void TkcCustomTextEdit::SetItemIndex(int AIndex) {
  if (!fLookupData) return;
  const int old = ItemIndex();
  {
    TClickLock clicks(this);
    fLookupData->SetCurrentKey(Variant(AIndex));
    const Variant value = LookupKeyToEditValue(fLookupData->GetCurrentKey());
    const Variant current = GetEditValue();
    if (VarType(value) != VarType(current) || !VarSameValue(value, current)) SetEditValue(value);
  }
  if (ItemIndex() != old) {
    // An index set by code leaves the editor unmodified, unlike a move made by the user in
    // NavigateLookup.
    SetModified(false);
    Click();
  }
}

void TkcCustomTextEdit::SetSelText(const String& Value) {
  TCustomEdit* inner = InnerEdit();
  String text;
  int caret = 0;
  // ChangeSelText works out the whole new text and the caret, and may refuse the edit. Only a
  // user's change, marked by fUserChange, must also get past DoEditing.
  if (!ActiveProperties()->ChangeSelText(Text(), inner->SelStart(), inner->SelLength(), Value, fUserChange,
                                         GetEditFocused(), text, caret))
    return;
  if (fUserChange && !DoEditing()) return;
  inner->SetText(text);
  inner->SetSelStart(caret);
  inner->SetSelLength(0);
}

void TkcCustomTextEdit::ClearSelection() {
  if (IsReadOnly()) return;
  fUserChange = true;
  try {
    SetSelText(String());
  } catch (...) {
    fUserChange = false;
    throw;
  }
  fUserChange = false;
}

void TkcCustomTextEdit::CutToClipboard() {
  if (IsReadOnly()) return CopyToClipboard();
  // An empty selection returns before the copy, which keeps the clipboard's contents.
  if (SelLength() == 0) return;
  CopyToClipboard();
  ClearSelection();
}

void TkcCustomTextEdit::PasteFromClipboard() {
  if (IsReadOnly()) return;
  fUserChange = true;
  try {
    SetSelText(Clipboard()->AsText());
  } catch (...) {
    fUserChange = false;
    throw;
  }
  fUserChange = false;
}

void TkcCustomTextEdit::PropertiesChanged(TObject* Sender) {
  TCustomEdit* inner = InnerEdit();
  if (inner) {
    TkcCustomTextEditProperties* p = ActiveProperties();
    if (auto* single = dynamic_cast<TkcCustomInnerTextEdit*>(inner)) {
      single->SetAlignment(p->Alignment()->Horz());
      single->SetEchoMode(p->EchoMode);
      single->SetPasswordCharacter(p->PasswordChar);
    }
    inner->AutoSelect = p->AutoSelect() && !IsInplace();
    inner->SetCharCase(p->CharCase());
    inner->HideSelection = p->HideSelection;
    inner->SetMaxLength(p->MaxLength());
    inner->SetReadOnly(IsReadOnly());
  }
  if (UseLookupData()) {
    fLookupData->ListChanged();
    // A key chosen by typing must stand; synchronizing here could replace the item the search has
    // just found.
    if (!fLookupKeyFromNavigation) fLookupData->SynchronizeCurrentKey();
  }
  CheckEditValue();
  TkcCustomEdit::PropertiesChanged(Sender);
}

void TkcCustomTextEdit::CheckEditValue() {
  TkcCustomTextEditProperties* p = ActiveProperties();
  // Bounds are checked here only for a numeric editor bound to an active data source.
  if (DataBinding()->IsDataSourceActive() && p->IsEditValueNumeric() && InnerEdit() && p->IsValueBoundsDefined())
    CheckEditorValueBounds();
}

void TkcCustomTextEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETTEXT: {
      // Whole characters only: a cut never leaves half of a character in the buffer.
      Message.Result = 0;
      if (Message.WParam < 1 || !Message.LParam) return;
      const String t = InternalGetText();
      // The buffer size includes the terminator, so 5 bytes leave 4 for text. For "abcé", where é
      // takes bytes 3 and 4, n = 4 falls inside é and moves back to 3.
      std::size_t n = std::min<std::size_t>(t.size(), Message.WParam - 1);
      while (n > 0 && !Utf8IsBoundary(t, n)) --n;
      char* out = reinterpret_cast<char*>(Message.LParam);
      std::copy_n(t.data(), n, out);
      out[n] = 0;
      Message.Result = static_cast<LRESULT>(n);
      return;
    }
    case WM_GETTEXTLENGTH: Message.Result = static_cast<LRESULT>(InternalGetText().size()); return;
    case WM_SETTEXT:
      // A text message arriving while one is being processed goes to the base class; otherwise it
      // would start InternalSetText over again.
      if (fSettingText) return TkcCustomEdit::Dispatch(Message);
      fSettingText = true;
      try {
        Message.Result = InternalSetText(Message.LParam ? reinterpret_cast<const char*>(Message.LParam) : "") ? 1 : 0;
      } catch (...) {
        fSettingText = false;
        throw;
      }
      fSettingText = false;
      return;
    case WM_CUT:
      fUserChange = true;
      try {
        CutToClipboard();
      } catch (...) {
        fUserChange = false;
        throw;
      }
      fUserChange = false;
      return;
    case WM_COPY: CopyToClipboard(); return;
    case WM_PASTE: PasteFromClipboard(); return;
    case WM_CLEAR: ClearSelection(); return;
    default: TkcCustomEdit::Dispatch(Message);
  }
}

// ---- Text shown by the view info --------------------------------------------------------------

bool TkcCustomTextEdit::IsInnerEditVisible() {
  if (!InnerEdit() || IsDesigning()) return false;
  // The list styles keep showing their text (and its completion) in the inner window.
  const TkcTextEditingStyle style = ActiveProperties()->GetEditingStyle();
  if (style != esEdit && style != esEditList) return true;
  // A free text or edit list that is not left-aligned is painted by the view info while unfocused,
  // and the inner window appears once it is focused. Being the form's active control counts as
  // well.
  if (ActiveProperties()->Alignment()->Horz() == taLeftJustify || Focused()) return true;
  TCustomForm* form = GetParentForm();
  return form && (form->ActiveControl() == this || form->ActiveControl() == InnerEdit());
}

void TkcCustomTextEdit::CalculateViewInfo(const TPoint& P, bool AHotAllowed) {
  TkcCustomEdit::CalculateViewInfo(P, AHotAllowed);
  TCustomEdit* inner = InnerEdit();
  if (!inner || IsContainerDestroying()) return;
  const bool visible = IsInnerEditVisible();
  if (auto* info = dynamic_cast<TkcCustomTextEditViewInfo*>(EditViewInfo())) info->HasVisibleInnerEdit = visible;
  if (inner->Visible() != visible) inner->SetVisible(visible);
  // With the inner window hidden, the painted text is the one seen, so it has to be brought up to
  // date.
  if (!visible) UpdateDrawValue();
}

void TkcCustomTextEdit::UpdateDrawValue() {
  auto* info = dynamic_cast<TkcCustomTextEditViewInfo*>(EditViewInfo());
  if (!info || !InnerEdit()) return;
  String text = Text();
  ActiveProperties()->PrepareDisplayText(text);
  // An unchanged text keeps its layout; a new one has to be laid out again before it is painted.
  if (info->Text == text) return;
  info->Text = text;
  info->IsLaidOut = false;
  if (HandleAllocated()) Invalidate();
}

void TkcCustomTextEdit::AdjustInnerEditPosition() {
  TCustomEdit* inner = InnerEdit();
  if (!inner || IsContainerDestroying()) return;
  TkcScreenCanvas canvas;
  canvas.SetFont(inner->Font());
  TEXTMETRIC metrics{};
  GetTextMetrics(canvas.Canvas()->Handle(), &metrics);
  int h = std::max<int>(canvas.TextHeight("Qq"), metrics.tmHeight);
  const TRect& r = EditViewInfo()->ClientRect;
  std::unique_ptr<TkcCustomEditViewData> data(GetEffectiveProperties()->CreateViewData(EditStyle(), IsInplace()));
  const TRect o = data->GetContentDefaultOffsets();
  const int height = r.bottom - r.top;
  int top = r.top + o.top;
  switch (ActiveProperties()->Alignment()->Vert()) {
    case taBottomJustify: top = r.bottom - h - o.bottom; break;
    // For a height of 21, offsets of 2 and 2 and a line of 13, the top is 2 + (21 - 13 - 4) / 2 =
    // 4 below the client top.
    case taVCenter: top = r.top + o.top + (height - h - o.top - o.bottom) / 2; break;
    default: break;
  }
  // A line taller than the content area would be centred or bottom-aligned above it; this keeps
  // its first row at the top offset.
  top = std::max<int>(top, r.top + o.top);
  // A line whose faces reach beyond the font's cell (a fallback face's tall script) would lose
  // rows to a window one font row high: the window takes the content rows the edit shows instead
  // (its window region may hide a transparent border's rows), where it centres the line as the
  // text stack's line edit centres it in a box of that height.
  const String shown = inner->PasswordChar() ? String() : inner->Text();
  TEXTMETRIC font{};  // the inner window's font's own, selected by the measuring above
  GetTextMetrics(canvas.Canvas()->Handle(), &font);
  if (GetTextLineExtent(canvas.Canvas()->Handle(), shown, 0).Height() > font.tmHeight) {
    TRect visible;
    GetVisibleBounds(visible);
    // The rows used are those both inside the content offsets and visible: content rows 2 to 19
    // with visible rows 0 to 17 give top 2 and height 15. If none remain, the position from the
    // font height stands.
    const int first = std::max<int>(r.top + o.top, visible.top);
    const int end = std::min<int>(r.bottom - o.bottom, visible.bottom);
    if (end - first > 0) {
      top = first;
      h = end - first;
    }
  }
  const TRect bounds{r.left + o.left, top, r.right - o.right + 1, top + h};
  // The window is moved only when its bounds differ, which avoids needless size and paint
  // messages.
  if (inner->BoundsRect() != bounds) inner->SetBounds(bounds.left, bounds.top, bounds.right - bounds.left, h);
}
