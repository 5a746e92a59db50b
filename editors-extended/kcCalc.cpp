/*
 * Runs a keypad calculator control: it lays out and paints its own buttons, and turns keys and
 * mouse clicks into button codes for a small arithmetic engine. Keyboard input goes through
 * PressButton and mouse input through MouseDown and MouseUp, and both end in ExecuteButton, which
 * guards RunButton against errors. The engine has no number of its own for the current entry: the
 * display text is the value, read by GetValue and written by SetValue. fStatus tells whether the
 * next digit starts a number, continues one or is refused after an error, while fOperator and
 * fOperand hold the pending calculation. Resizing passes through CanResize, which replaces the
 * requested size with one that fits the button grid.
 */
#include "editors-extended/kcCalc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "controls/kcGraphics.h"
#include "controls/kcLocalize.h"
#include "editors/kcTextEdit.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/Math.h"
#include "platform/core/SysUtils.h"
#include "platform/forms/Clipbrd.h"

namespace {

// TColor keeps red in its lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
constexpr TColor kMaroon = static_cast<TColor>(0x000080), kRed = static_cast<TColor>(0x0000FF),
                 kBlue = static_cast<TColor>(0xFF0000), kNavy = static_cast<TColor>(0x800000);

// Relies on the four arithmetic buttons being consecutive in the enumeration. Percent and equals
// are outside the range, so after either of them no operation is pending.
bool IsOperator(TkcCalculatorButton b) { return b >= cbtDivide && b <= cbtAdd; }

String RemoveAll(String AText, const String& APart) {
  // An empty part would be found at every position without shortening the text, and the loop would
  // never end.
  if (APart.empty()) return AText;
  for (std::size_t p = AText.find(APart); p != String::npos; p = AText.find(APart, p)) AText.erase(p, APart.size());
  return AText;
}

}  // namespace

// Covers keys that must act on key down; digits and signs come through CalculatorButtonOfChar
// instead, so one key stroke does not run twice. Ctrl+C gives cbtNone here because KeyPress
// handles it as the copy character.
TkcCalculatorButton CalculatorButtonOfKey(WORD AKey, TShiftState AShift) {
  const bool ctrl = AShift.Contains(ssCtrl);
  switch (AKey) {
    case VK_RETURN: return cbtEquals;
    case VK_ESCAPE: return cbtClear;
    case VK_DELETE: return cbtCancelEntry;
    case VK_F9: return cbtSign;
    case 'C': return ctrl ? cbtNone : cbtClear;
    case 'R': return ctrl ? cbtMemoryRecall : cbtReciprocal;
    case 'L': return ctrl ? cbtMemoryClear : cbtNone;
    case 'M': return ctrl ? cbtMemoryStore : cbtNone;
    case 'P': return ctrl ? cbtMemoryAdd : cbtNone;
    default: return cbtNone;
  }
}

TkcCalculatorButton CalculatorButtonOfChar(char32_t AChar) {
  if (AChar >= U'0' && AChar <= U'9') return static_cast<TkcCalculatorButton>(cbtDigit0 + (AChar - U'0'));
  switch (AChar) {
    case 8: return cbtBack;
    // Either character enters the decimal button, whatever the locale; RunButton then inserts the
    // separator from FormatSettings.
    case U'.':
    case U',': return cbtDecimal;
    case U'/': return cbtDivide;
    case U'*': return cbtMultiply;
    case U'-': return cbtSubtract;
    case U'+': return cbtAdd;
    case U'@': return cbtSqrt;
    case U'%': return cbtPercent;
    case U'=': return cbtEquals;
    default: return cbtNone;
  }
}

TkcCustomCalculator::TkcCustomCalculator(TComponent* AOwner) : TkcControl(AOwner) {
  TControlStyle s = ControlStyle();
  s.Include(csCaptureMouse);
  s.Include(csOpaque);
  s.Exclude(csDoubleClicks);
  SetControlStyle(s);
  SetParentColor(false);
  SetColor(clBtnFace);
  SetTabStop(true);
  SetKeys({kAll, kArrows, kChars, kTab});
  // Indexed by button code, so the order must match the enumeration. The empty entry is the
  // decimal button, whose caption is taken from FormatSettings below.
  static const char* const captions[] = {"Back", "CE", "C", "MC", "MR", "MS", "M+", "0", "1", "2", "3", "4", "5", "6",
                                         "7",    "8",  "9", "+/-", "", "/", "*", "-", "+", "sqrt", "%", "1/x", "="};
  for (int i = 0; i < cbtNone; ++i) {
    fButtons[i].Caption = captions[i];
    const auto b = static_cast<TkcCalculatorButton>(i);
    // The tests run in enumeration order, each catching what the earlier ones left. Equals comes
    // after cbtAdd and needs its own test to be red like the operators; sqrt, percent and 1/x fall
    // through to navy.
    fButtons[i].TextColor = b <= cbtClear                                ? kMaroon
                            : b <= cbtMemoryAdd                          ? kRed
                            : b <= cbtDecimal                            ? kBlue
                            : b <= cbtAdd || b == cbtEquals              ? kRed
                                                                         : kNavy;
  }
  fButtons[cbtDecimal].Caption = FormatSettings.DecimalSeparator;
  // A new calculator has its nominal size; the size rule applies from the first resize on.
  fInLayout = true;
  SetBounds(Left(), Top(), 198, 131);
  fInLayout = false;
  CalculateLayout();
}

void TkcCustomCalculator::CreateParams(TCreateParams& Params) {
  TkcControl::CreateParams(Params);
  Params.Style |= WS_CLIPCHILDREN | WS_TABSTOP;
  // Without this class style Windows sends the second of two quick clicks as an ordinary button
  // press, so fast clicking on a digit enters it each time.
  Params.WindowClass.style &= ~CS_DBLCLKS;
  if (!fIsPopup && fBorderStyle == cbsSingleBorder) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TkcCustomCalculator::SetAutoFontSize(bool Value) {
  if (fAutoFontSize == Value) return;
  fAutoFontSize = Value;
  // The bounds stay the same, but setting them again lets the size rule in CanResize choose the
  // button height for the new mode.
  SetBounds(Left(), Top(), Width(), Height());
  Invalidate();
}

void TkcCustomCalculator::SetBorderStyle(TkcCalculatorBorderStyle Value) {
  if (fBorderStyle == Value) return;
  fBorderStyle = Value;
  // The border is a window style applied in CreateParams, so it takes effect only on a newly
  // created window.
  RecreateWnd();
}

void TkcCustomCalculator::HidePopup(TkcEditCloseUpReason AReason) {
  if (OnHidePopup) OnHidePopup(this, AReason);
}

// ---- Engine ---------------------------------------------------------------------------------

long double TkcCustomCalculator::GetValue() {
  // In the error state the display holds a message and not a number, so it counts as 0.
  if (fStatus == cstError) return 0;
  String text = Trim(GetDisplayText());
  if (text.empty()) text = "0";
  // StrToFloat does not accept thousand separators. Any other text that is no number raises
  // EConvertError, which ExecuteButton turns into the error state.
  text = RemoveAll(text, FormatSettings.ThousandSeparator);
  return StrToFloat(text);
}

void TkcCustomCalculator::SetValue(long double AValue) {
  // At least two significant digits are kept even when Precision is smaller. An unchanged text
  // returns early, so OnDisplayChange does not fire for it.
  const String text = FloatToStrF(static_cast<double>(AValue), ffGeneral, std::max(2, Precision), 0);
  if (text == GetDisplayText()) return;
  SetDisplayText(text);
  if (OnDisplayChange) OnDisplayChange(this);
}

void TkcCustomCalculator::SetResult(long double AValue) {
  // SetValue narrows to double, so a long double that is finite but beyond DBL_MAX must be caught
  // here, along with infinities and NaN.
  if (!std::isfinite(AValue) || std::fabs(AValue) > static_cast<long double>(DBL_MAX))
    SetError();
  else
    SetValue(AValue);
}

void TkcCustomCalculator::SetError() {
  fStatus = cstError;
  SetDisplayText(LocalizeText("Error"));
  if (BeepOnError) MessageBeep(0);
}

void TkcCustomCalculator::ClearAll() {
  fStatus = cstStart;
  SetValue(0);
  // Equals as the operator means that nothing is pending, so the old fOperand is not used again.
  // The memory is kept, unlike in ResetEngine.
  fOperator = cbtEquals;
}

// Resets the calculation and the memory but leaves the display text as it is.
void TkcCustomCalculator::ResetEngine() {
  fOperator = cbtEquals;
  fStatus = cstStart;
  fMemory = 0;
  UpdateMemoryButtons();
}

// Replaces a shown result by "0" before the first edit of a new number. In the entering state it
// does nothing, so further digits extend the text.
void TkcCustomCalculator::BeginNumber() {
  if (fStatus != cstStart) return;
  fStatus = cstEntering;
  SetDisplayText("0");
}

void TkcCustomCalculator::UpdateMemoryButtons() {
  const bool empty = fMemory == 0;
  fButtons[cbtMemoryClear].Disabled = empty;
  fButtons[cbtMemoryRecall].Disabled = empty;
  InvalidateButton(cbtMemoryClear);
  InvalidateButton(cbtMemoryRecall);
}

void TkcCustomCalculator::ExecuteButton(TkcCalculatorButton AButton) {
  // The event fires before the button runs, and also for cbtNone and for buttons that the error
  // state refuses.
  if (OnButtonClick) OnButtonClick(this, AButton);
  if (AButton == cbtNone) return;
  // After an error only CE and C get through; any other button shows the error again, with its
  // beep if enabled.
  if (fStatus == cstError && AButton != cbtCancelEntry && AButton != cbtClear) {
    SetError();
    return;
  }
  // A display the user typed into may be no number (a lone "-"): the button then shows the
  // error instead of failing from a key or mouse handler.
  try {
    RunButton(AButton);
  } catch (const EConvertError&) {
    SetError();
  }
}

void TkcCustomCalculator::RunButton(TkcCalculatorButton AButton) {
  const String& decimal = FormatSettings.DecimalSeparator;
  switch (AButton) {
    case cbtDecimal: {
      BeginNumber();
      const String text = GetDisplayText();
      if (text.find(decimal) == String::npos) SetDisplayText(text + decimal);
      break;
    }
    case cbtBack: {
      BeginNumber();
      const String text = GetDisplayText();
      // Removing the last digit leaves "0" and never an empty text or a lone minus: "12" becomes
      // "1", "-5" becomes "0". After a result BeginNumber has already put "0" there, so a result
      // is not shortened digit by digit.
      if (text.size() <= 1 || (text.size() == 2 && text[0] == '-'))
        SetDisplayText("0");
      else
        SetDisplayText(text.substr(0, text.size() - 1));
      break;
    }
    case cbtSign: SetResult(-GetValue()); break;
    case cbtSqrt:
    case cbtReciprocal: {
      // With an operator pending the root or reciprocal must count as an entered operand, or
      // equals would skip the operation: 9 + 16 sqrt = gives 9 + 4 = 13. With none pending, the
      // next digit starts a new number.
      fStatus = IsOperator(fOperator) ? cstEntering : cstStart;
      const long double x = GetValue();
      if (AButton == cbtSqrt ? x < 0 : x == 0)
        SetError();
      else
        SetResult(AButton == cbtSqrt ? std::sqrt(x) : 1 / x);
      break;
    }
    case cbtDivide:
    case cbtMultiply:
    case cbtSubtract:
    case cbtAdd:
    case cbtPercent:
    case cbtEquals: {
      // The pending operation runs only if a second operand was entered. Pressing + and then *
      // without a number between them just replaces the operator. For 2 + 3 =, the + stores
      // operand 2, and the = finds y = 3 and shows 5.
      if (fStatus == cstEntering) {
        fStatus = cstStart;
        long double y = GetValue();
        if (AButton == cbtPercent) {
          if (fOperator == cbtDivide || fOperator == cbtMultiply)
            y = y / 100;
          else if (fOperator == cbtSubtract || fOperator == cbtAdd)
            y = fOperand * y / 100;
        }
        switch (fOperator) {
          case cbtDivide:
            if (y == 0)
              SetError();
            else
              SetResult(fOperand / y);
            break;
          case cbtMultiply: SetResult(fOperand * y); break;
          case cbtSubtract: SetResult(fOperand - y); break;
          case cbtAdd: SetResult(fOperand + y); break;
          default: break;
        }
      }
      fOperator = AButton;
      // Reading back the display makes the result the left operand of the next operation, so 2 + 3
      // + 4 = chains through 5 to 9. After a division by zero GetValue gives 0 here.
      fOperand = GetValue();
      if ((AButton == cbtPercent || AButton == cbtEquals) && OnResult) OnResult(this);
      break;
    }
    case cbtCancelEntry:
    case cbtClear: ClearAll(); break;
    case cbtMemoryClear:
      fMemory = 0;
      UpdateMemoryButtons();
      break;
    case cbtMemoryAdd:
    case cbtMemoryStore:
      // The stored number stays on the display, but the next digit replaces it.
      fStatus = cstStart;
      fMemory = AButton == cbtMemoryAdd ? fMemory + GetValue() : GetValue();
      UpdateMemoryButtons();
      break;
    case cbtMemoryRecall:
      // Going through the start state discards what was typed and leaves the entering state, so
      // the recalled number counts as an operand: 10 - MR = gives 6 with 4 in the memory.
      fStatus = cstStart;
      BeginNumber();
      // M+ can sum past what a display shows: recalling that is an error, not "INF".
      SetResult(fMemory);
      break;
    default: {  // a digit
      BeginNumber();
      String text = GetDisplayText();
      // Drops the leading zero, so 0 followed by 7 shows "7" and not "07".
      if (text == "0") text.clear();
      // A minus sign does not use up a place but a decimal separator does: with a Precision of 10,
      // "-" may be followed by ten characters.
      const std::size_t limit = (text.find('-') != String::npos ? 1 : 0) + std::max(2, Precision);
      if (text.size() < limit)
        SetDisplayText(text + static_cast<char>('0' + (AButton - cbtDigit0)));
      else if (BeepOnError)
        MessageBeep(0);
      break;
    }
  }
}

void TkcCustomCalculator::CopyToClipboard() { Clipboard()->SetAsText(GetDisplayText()); }

void TkcCustomCalculator::PasteFromClipboard() {
  if (!Clipboard()->HasText()) return;
  if (!PasteText(Clipboard()->AsText())) SetValue(0);
}

// The currency string is taken only before or after the amount: inside it, it may be the
// exponent's letter ("1E20" where the currency is "E").
bool TkcCustomCalculator::PasteText(const String& AText) {
  double value = 0;
  if (!TryAmountTextToFloat(AText, value)) return false;
  SetValue(value);
  // A pasted amount counts as typed, so it serves as the second operand of a pending operation,
  // and further digits extend it. A text that cannot be read leaves display and state alone.
  fStatus = cstEntering;
  return true;
}

// ---- Layout ---------------------------------------------------------------------------------

void TkcCustomCalculator::CalculateSize(int& AWidth, int& AHeight) {
  int h;
  if (fAutoFontSize) {
    const int available = std::min(AHeight, MulDiv(AWidth, 131, 198));
    auto total = [](int x) { return 5 * x + 6 * MulDiv(x, 3, 22); };
    // Searches upwards from the smallest height, 22, for the total nearest to the room available.
    // The total grows with the height, so the first step that comes no closer ends the search: for
    // 160, height 27 gives 135 + 24 = 159, while 28 would give 164.
    h = 22;
    while (std::abs(total(h + 1) - available) < std::abs(total(h) - available)) ++h;
  } else {
    TkcScreenCanvas canvas;
    canvas.SetFont(Font());
    // Without automatic font size the font decides, and the size asked for is ignored.
    h = 2 * canvas.TextHeight("Qq");
  }
  fButtonHeight = h;
  fButtonWidth = MulDiv(h, 28, 22);
  fXOffset = fYOffset = MulDiv(h, 3, 22);
  fLargeButtonWidth = MulDiv(fButtonWidth, 17, 10);
  fFontSize = MulDiv(h, 8, 22);
  AHeight = fCalcHeight = 5 * h + 6 * fYOffset;
  AWidth = fCalcWidth = 6 * fButtonWidth + 8 * fXOffset + 4;
  CalculateLayout();
}

// Places row 0 with the three wide buttons, the memory column at the left, and the grid of four
// rows by five columns. It uses the measures CalculateSize stored, so those must be set first.
void TkcCustomCalculator::CalculateLayout() {
  const int x = fXOffset, y = fYOffset, w = fButtonWidth, h = fButtonHeight, L = fLargeButtonWidth;
  auto rowTop = [&](int r) { return r * (y + h) + y; };
  auto rowBottom = [&](int r) { return (r + 1) * (y + h); };
  const TkcCalculatorButton memory[] = {cbtMemoryClear, cbtMemoryRecall, cbtMemoryStore, cbtMemoryAdd};
  for (int r = 1; r <= 4; ++r) fButtons[memory[r - 1]].Bounds = Rect(x, rowTop(r), x + w, rowBottom(r));
  // The grid starts after the memory column, its two gaps and 4 extra pixels. With a width of 28
  // and gaps of 3, x0 is 38, the first grid column spans 41 to 69, and the right edge is 193.
  const int x0 = w + 2 * x + 4;
  static const TkcCalculatorButton grid[4][5] = {
      {cbtDigit7, cbtDigit8, cbtDigit9, cbtDivide, cbtSqrt},
      {cbtDigit4, cbtDigit5, cbtDigit6, cbtMultiply, cbtPercent},
      {cbtDigit1, cbtDigit2, cbtDigit3, cbtSubtract, cbtReciprocal},
      {cbtDigit0, cbtSign, cbtDecimal, cbtAdd, cbtEquals}};
  for (int r = 1; r <= 4; ++r)
    for (int c = 0; c < 5; ++c)
      fButtons[grid[r - 1][c]].Bounds = Rect(x + x0 + c * (x + w), rowTop(r), x0 + (c + 1) * (x + w), rowBottom(r));
  const int right = x0 + 5 * (x + w);
  // The wide buttons are set from the right edge leftwards so that C ends flush with the last grid
  // column: with the same measures C spans 145 to 193, CE 94 to 142 and Back 43 to 91.
  fButtons[cbtClear].Bounds = Rect(right - L, y, right, y + h);
  fButtons[cbtCancelEntry].Bounds = Rect(right - L - y - L, y, right - L - y, y + h);
  fButtons[cbtBack].Bounds = Rect(right - 3 * L - 2 * y, y, right - 2 * L - 2 * y, y + h);
  // Only the buttons move: a resize keeps what the user entered, pending and in the memory.
  UpdateMemoryButtons();
}

// Gives cbtNone for the gaps between buttons. Disabled buttons are returned too, so callers check
// for them.
TkcCalculatorButton TkcCustomCalculator::ButtonAtPoint(int X, int Y) const {
  const POINT p{X, Y};
  for (int i = 0; i < cbtNone; ++i)
    if (PtInRect(&fButtons[i].Bounds, p)) return static_cast<TkcCalculatorButton>(i);
  return cbtNone;
}

bool TkcCustomCalculator::CanResize(int& NewWidth, int& NewHeight) {
  // While fInLayout is set the size passes unchanged; the constructor uses this to keep its
  // nominal size.
  if (fInLayout) return TkcControl::CanResize(NewWidth, NewHeight);
  fInLayout = true;
  // The keypad fills the client area: a border is no room for buttons.
  const int borderWidth = Width() - ClientWidth(), borderHeight = Height() - ClientHeight();
  int width = NewWidth - borderWidth, height = NewHeight - borderHeight;
  CalculateSize(width, height);
  NewWidth = width + borderWidth;
  NewHeight = height + borderHeight;
  fInLayout = false;
  return TkcControl::CanResize(NewWidth, NewHeight);
}

void TkcCustomCalculator::FontChanged() {
  TkcControl::FontChanged();
  // A font set on the control itself ends the link to the parent's font, but not while the form is
  // still loading its properties.
  if (!ComponentState().Contains(csLoading)) SetParentFont(false);
  if (!fAutoFontSize) SetBounds(Left(), Top(), Width(), Height());
  Invalidate();
}

// ---- Painting -------------------------------------------------------------------------------

void TkcCustomCalculator::InvalidateButton(TkcCalculatorButton AButton) {
  // The constructor lays out the buttons before there is a window, and then there is nothing to
  // repaint. cbtNone has no entry in fButtons.
  if (AButton == cbtNone || !HandleAllocated()) return;
  RECT r = fButtons[AButton].Bounds;
  ::InvalidateRect(Handle(), &r, FALSE);
}

// Expects the canvas font to be set by Paint. The first matching state wins: disabled, pressed,
// hot, then default for a focused equals button. A button held by the mouse is not shown hot, so
// it looks released when the pointer is dragged off it.
void TkcCustomCalculator::DrawButton(TkcCanvas* ACanvas, TkcCalculatorButton AButton) {
  TkcCalculatorButtonInfo& b = fButtons[AButton];
  TkcButtonState state = kcbsNormal;
  if (b.Disabled || !Enabled())
    state = kcbsDisabled;
  else if (b.Down)
    state = kcbsPressed;
  else if (AButton == fActiveButton && AButton != fDownButton)
    state = kcbsHot;
  else if (AButton == cbtEquals && Focused())
    state = kcbsDefault;
  TkcLookAndFeelPainterClass painter = GetPainter();
  // The painter gets an empty caption and draws only the face; the caption follows separately in
  // the button's own colour, moved by the painter's shift while pressed.
  painter->DrawButton(ACanvas, b.Bounds, "", state);
  TRect text = b.Bounds;
  if (state == kcbsPressed) {
    const int shift = painter->GetButtonPressedShift();
    OffsetRect(&text, shift, shift);
  }
  ACanvas->Font()->SetColor(b.TextColor);
  ACanvas->Brush()->SetStyle(bsClear);
  ACanvas->DrawText(b.Caption, text, kctfHCenter | kctfVCenter | kctfSingleLine, state != kcbsDisabled);
  ACanvas->Brush()->SetStyle(bsSolid);
  if (AButton == cbtEquals && Focused() && FocusRectVisible) {
    TRect focus = b.Bounds;
    InflateRect(&focus, -3, -3);
    ACanvas->DrawFocusRect(focus);
  }
}

void TkcCustomCalculator::Paint() {
  TkcCanvas* c = Canvas();
  c->FillRect(fIsPopup ? TRect(ClientRect()) : GetBounds(), Color());
  c->SetFont(Font());
  if (fAutoFontSize) {
    c->Font()->SetSize(fFontSize);
    TFontStyles style = c->Font()->Style();
    // The size follows the button height, so bold starts at a height of 27, where 27 * 8 / 22
    // rounds to 10; a height of 26 still gives 9.
    if (fFontSize >= 10)
      style.Include(fsBold);
    else
      style.Exclude(fsBold);
    c->Font()->SetStyle(style);
  }
  for (int i = 0; i < cbtNone; ++i)
    if (c->RectVisible(fButtons[i].Bounds)) DrawButton(c, static_cast<TkcCalculatorButton>(i));
}

void TkcCustomCalculator::FocusChanged() {
  TkcControl::FocusChanged();
  // Only the equals button shows the focus, so it alone needs repainting.
  InvalidateButton(cbtEquals);
}

// ---- Keyboard and mouse ---------------------------------------------------------------------

void TkcCustomCalculator::PressButton(TkcCalculatorButton AButton) {
  if (AButton == cbtNone || AButton == fPressedButton) return;
  ReleaseButton();
  fPressedButton = AButton;
  fButtons[AButton].Down = true;
  InvalidateButton(AButton);
  // Paints the pressed look at once, before the button's work and event handlers run.
  if (HandleAllocated()) UpdateWindow(Handle());
  // Back is only shown pressed here; KeyPress runs it, and running it here as well would delete
  // two characters on the first stroke.
  if (AButton != cbtBack) ExecuteButton(AButton);
}

void TkcCustomCalculator::ReleaseButton() {
  if (fPressedButton == cbtNone) return;
  fButtons[fPressedButton].Down = false;
  InvalidateButton(fPressedButton);
  fPressedButton = cbtNone;
}

void TkcCustomCalculator::KeyDown(WORD& Key, TShiftState Shift) {
  TkcControl::KeyDown(Key, Shift);
  // A handler that sets the key to 0 has consumed it.
  if (Key == 0) return;
  const TkcCalculatorButton b = CalculatorButtonOfKey(Key, Shift);
  if (b != cbtNone && b != fPressedButton) PressButton(b);
}

void TkcCustomCalculator::KeyPress(char32_t& Key) {
  TkcControl::KeyPress(Key);
  // Ctrl+V and Ctrl+C arrive as the control characters 22 and 3.
  if (Key == 22) PasteFromClipboard();
  if (Key == 3) CopyToClipboard();
  const TkcCalculatorButton b = CalculatorButtonOfChar(Key);
  if (b != cbtNone && b != fPressedButton) PressButton(b);
  // A held Backspace repeats: it runs on every character it types.
  if (fPressedButton == cbtBack) ExecuteButton(cbtBack);
}

void TkcCustomCalculator::KeyUp(WORD& Key, TShiftState Shift) {
  TkcControl::KeyUp(Key, Shift);
  ReleaseButton();
}

void TkcCustomCalculator::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!fIsPopup && CanFocus() && !Focused()) SetFocus();
  TkcControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  const TkcCalculatorButton b = ButtonAtPoint(X, Y);
  if (b == cbtNone || fButtons[b].Disabled) return;
  // The mouse button only arms the keypad button; it runs in MouseUp. Capture keeps the moves and
  // the release coming here when the pointer leaves the control.
  fTracking = true;
  SetCapture(Handle());
  fDownButton = b;
  fButtons[b].Down = true;
  InvalidateButton(b);
}

void TkcCustomCalculator::MouseMove(TShiftState Shift, int X, int Y) {
  TkcControl::MouseMove(Shift, X, Y);
  const TkcCalculatorButton at = ButtonAtPoint(X, Y);
  if (fTracking) {
    // The button goes up when the pointer is dragged off it and down again when it returns, so the
    // user can still cancel the click. Hot tracking pauses meanwhile.
    const bool down = at == fDownButton;
    if (fButtons[fDownButton].Down != down) {
      fButtons[fDownButton].Down = down;
      InvalidateButton(fDownButton);
    }
    return;
  }
  if (!GetPainter()->IsButtonHotTrackingEnabled() || !Enabled() || at == fActiveButton) return;
  const TkcCalculatorButton old = fActiveButton;
  fActiveButton = at;
  if (old != cbtNone && !fButtons[old].Disabled) InvalidateButton(old);
  if (at != cbtNone && !fButtons[at].Disabled) InvalidateButton(at);
}

void TkcCustomCalculator::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TkcControl::MouseUp(Button, Shift, X, Y);
  if (!fTracking) return;
  fTracking = false;
  ReleaseCapture();
  const TkcCalculatorButton b = fDownButton;
  fDownButton = cbtNone;
  // Read before Down is cleared: it tells whether the pointer was still over the button. The
  // tracking state is fully reset before ExecuteButton, so its event handlers find no click in
  // progress.
  const bool wasDown = fButtons[b].Down;
  fButtons[b].Down = false;
  InvalidateButton(b);
  if (wasDown && Button == mbLeft) ExecuteButton(b);
}

void TkcCustomCalculator::MouseLeave(TControl* AControl) {
  TkcControl::MouseLeave(AControl);
  if (fActiveButton == cbtNone || !GetPainter()->IsButtonHotTrackingEnabled()) return;
  const TkcCalculatorButton old = fActiveButton;
  fActiveButton = cbtNone;
  InvalidateButton(old);
}
