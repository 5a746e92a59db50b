/*
 * Steps a number up or down within bounds and lays a text editor with two or four spin buttons
 * over that arithmetic. Properties are gathered into an engine, which works on a value held either
 * as a 64-bit integer or as a double and decides what happens at a bound. The control reads its
 * current value, lets the engine move it, stores the result in fInternalValue and then writes the
 * text. Mouse presses reach that step through a timer-driven repeater, while keys and the wheel
 * call it directly. fTextEdited tells whether the text or fInternalValue is the current value, and
 * fKeyHeldButton keeps key and mouse spinning apart.
 */
#include "editors-extended/kcSpinEdit.h"

#include <cmath>
#include <limits>

#include "controls/kcLocalize.h"
#include "editors/kcEditChars.h"
#include "editors/kcEditUtils.h"

namespace {

using Wide = __int128;
constexpr int64_t kIntMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kIntMax = std::numeric_limits<int64_t>::max();

// Rounds to the nearest integer, so 2.5 gives 2 and 3.5 gives 4. NaN becomes 0 and anything
// outside the 64-bit range sticks to its nearer end.
int64_t SaturatedRound(double X) {
  if (std::isnan(X)) return 0;
  double r = std::nearbyint(X);  // the default rounding mode takes halves to even
  // As a double this literal is 2^63, one more than kIntMax, so the test must include equality:
  // casting 2^63 to int64_t is undefined.
  if (r >= 9223372036854775807.0) return kIntMax;
  if (r <= -9223372036854775808.0) return kIntMin;
  return static_cast<int64_t>(r);
}

// The distance from V to the bound B, or the type limit T when that distance would leave the
// type's range.
double FloatDiff(double B, double V, double T) {
  // With equal signs the difference can't grow beyond the larger operand. With opposite signs it
  // can, so the room left under T is examined before B - V is trusted: for B = T = the upper limit
  // and V = -5, D is negative like V and T is returned.
  if ((B > 0 && V > 0) || (B < 0 && V < 0)) return B - V;
  double D = (T - B) + V;
  if ((D > 0 && V > 0) || (D < 0 && V < 0)) return T;
  return B - V;
}

}  // namespace

// A maximum above the minimum defines both bounds, and equal values define neither. With the
// minimum above the maximum, a bound counts if it alone was assigned: an assigned minimum of 5
// with an unassigned maximum of 0 means "at least 5, no upper bound".
bool TkcSpinBounds::IsBoundDefined(int ABound) const {
  if (MaxValue > MinValue) return true;
  if (MaxValue == MinValue) return false;
  if (MinAssigned == MaxAssigned) return false;
  return ABound == 0 ? MinAssigned : MaxAssigned;
}

double SpinValueToDouble(const TkcSpinValue& V) {
  return std::holds_alternative<int64_t>(V) ? static_cast<double>(std::get<int64_t>(V)) : std::get<double>(V);
}

String SpinValueToText(const TkcSpinValue& V) {
  return std::holds_alternative<int64_t>(V) ? IntToStr(std::get<int64_t>(V)) : FloatToStr(std::get<double>(V));
}

// AValue is written only on success, so a caller's preset default survives a failed parse. The
// alternative stored matches AType, and bounds are not looked at here.
bool TryTextToSpinValue(const String& AText, TkcSpinEditValueType AType, TkcSpinValue& AValue) {
  if (AType == vtInt) {
    int64_t v;
    // One leading plus is stripped before the integer parse. "+7" gives 7, while "+" alone and
    // "++7" are refused.
    String t = !AText.empty() && AText[0] == '+' ? AText.substr(1) : AText;
    if (t.empty() || t[0] == '+' || !TryStrToInt64(t, v)) return false;
    AValue = v;
    return true;
  }
  double d;
  // Infinities, NaN and magnitudes beyond kcSpinFloatLimit are refused, because the range
  // arithmetic of the engine relies on finite values inside that limit.
  if (!TryStrToFloat(AText, d) || !std::isfinite(d) || d < -kcSpinFloatLimit || d > kcSpinFloatLimit) return false;
  AValue = d;
  return true;
}

// The result holds the alternative that belongs to ValueType. AddIncrement and Clamp call std::get
// on converted bounds without testing, so a conversion that returned the other alternative would
// make them throw.
TkcSpinValue TkcSpinEngine::Convert(double AValue) const {
  if (ValueType == vtInt) return SaturatedRound(AValue);
  return AValue;
}

// An undefined bound becomes the limit of the value type, so the arithmetic can treat every value
// as bounded.
TkcSpinValue TkcSpinEngine::EffectiveMin() const {
  if (Bounds.IsBoundDefined(0)) return Convert(Bounds.MinValue);
  return ValueType == vtInt ? TkcSpinValue(kIntMin) : TkcSpinValue(-kcSpinFloatLimit);
}

TkcSpinValue TkcSpinEngine::EffectiveMax() const {
  if (Bounds.IsBoundDefined(1)) return Convert(Bounds.MaxValue);
  return ValueType == vtInt ? TkcSpinValue(kIntMax) : TkcSpinValue(kcSpinFloatLimit);
}

// Directions 0 and 1 are down and up by Increment, 2 and 3 down and up by LargeIncrement. Downward
// steps are negated, so the sign carries the direction from here on. The smallest integer has no
// positive counterpart and becomes kIntMax.
TkcSpinValue TkcSpinEngine::StepIncrement(int ADirection) const {
  double step = ADirection >= 2 ? LargeIncrement : Increment;
  TkcSpinValue i = Convert(step);
  if (!IsSpinUp(ADirection)) {
    if (auto* n = std::get_if<int64_t>(&i))
      *n = *n == kIntMin ? kIntMax : -*n;
    else
      i = -std::get<double>(i);
  }
  return i;
}

// Compares the increment with the distances from V to both bounds instead of comparing the sum
// with the bounds. When the step doesn't fit, Behaviour decides: refuse leaves V alone and returns
// false, clamp stops at the bound that was crossed, wrap continues from the opposite end.
bool TkcSpinEngine::AddIncrement(TkcSpinValue& V, const TkcSpinValue& AIncrement) const {
  if (ValueType == vtInt) {
    // Exact in 128 bits, so no difference or sum can overflow.
    Wide v = std::holds_alternative<int64_t>(V) ? std::get<int64_t>(V) : SaturatedRound(std::get<double>(V));
    Wide i = std::holds_alternative<int64_t>(AIncrement) ? std::get<int64_t>(AIncrement)
                                                         : SaturatedRound(std::get<double>(AIncrement));
    Wide mn = std::get<int64_t>(EffectiveMin()), mx = std::get<int64_t>(EffectiveMax());
    Wide lmin = mn - v, lmax = mx - v;
    if (lmin <= i && i <= lmax) {
      V = static_cast<int64_t>(v + i);
      return true;
    }
    switch (Behaviour) {
      case sbbRefuse: return false;
      case sbbClamp: V = static_cast<int64_t>(i < lmin ? mn : mx); return true;
      case sbbWrap: {
        // Going past one end costs one step to reach the other, since both ends are values of the
        // range. In 0..10 from 8 with +5, lmax is 2 and r = 0 + 5 - 1 - 2 = 2, the fifth value
        // after 8.
        Wide r = i < lmin ? mx + i + 1 - lmin : mn + i - 1 - lmax;
        // A step longer than the range wraps more than once.
        Wide width = mx - mn + 1;
        // The remainder of a negative operand is negative in C++, hence the second addition and
        // modulo. In 0..10 from 0 with +25, r is first 14, and 14 % 11 = 3 is where 25 single
        // steps would end.
        if (r < mn || r > mx) r = mn + (((r - mn) % width) + width) % width;
        V = static_cast<int64_t>(r);
        return true;
      }
    }
    return false;
  }
  double v = SpinValueToDouble(V), i = SpinValueToDouble(AIncrement);
  double mn = std::get<double>(EffectiveMin()), mx = std::get<double>(EffectiveMax());
  // Plain subtraction could leave the float range when a bound is at the type limit and v has the
  // opposite sign, so the distances are saturated.
  double lmin = FloatDiff(mn, v, -kcSpinFloatLimit), lmax = FloatDiff(mx, v, kcSpinFloatLimit);
  if (lmin <= i && i <= lmax) {
    V = v + i;
    return true;
  }
  switch (Behaviour) {
    case sbbRefuse: return false;
    case sbbClamp: V = i < lmin ? mn : mx; return true;
    case sbbWrap: {
      double r = i < lmin ? mx + i + 1 - lmin : mn + i - 1 - lmax;
      double width = mx - mn;
      // fmod needs a finite, positive divisor. The width is zero when both bounds coincide, and
      // the difference of two very large limits could overflow.
      if ((r < mn || r > mx) && std::isfinite(width) && width > 0) {
        r = mn + std::fmod(r - mn, width);
        if (r < mn) r += width;
      }
      // The clamp keeps rounding errors from leaving the range. A result that is not finite falls
      // back to the end opposite the one that was crossed.
      V = std::isfinite(r) ? std::min(std::max(r, mn), mx) : (i < lmin ? mx : mn);
      return true;
    }
  }
  return false;
}

// Handles a start value that already lies outside the range before any adding. With a range of
// 10..20 and V = 3, a step up lands on 10 whatever the increment. A step down goes to 20 when
// wrapping and is otherwise refused with V unchanged.
bool TkcSpinEngine::GetNextValue(int ADirection, TkcSpinValue& V, const TkcSpinValue& AIncrement) const {
  double d = SpinValueToDouble(V);
  TkcSpinValue mn = EffectiveMin(), mx = EffectiveMax();
  bool up = IsSpinUp(ADirection);
  // Integers are compared as integers, because neighbouring values above 2^53 can turn into the
  // same double.
  if (ValueType == vtInt && std::holds_alternative<int64_t>(V) ? std::get<int64_t>(V) < std::get<int64_t>(mn)
                                                               : d < SpinValueToDouble(mn)) {
    if (up)
      V = mn;
    else if (Behaviour == sbbWrap)
      V = mx;
    else
      return false;
  } else if (ValueType == vtInt && std::holds_alternative<int64_t>(V) ? std::get<int64_t>(V) > std::get<int64_t>(mx)
                                                                      : d > SpinValueToDouble(mx)) {
    if (!up)
      V = mx;
    else if (Behaviour == sbbWrap)
      V = mn;
    else
      return false;
  } else if (!AddIncrement(V, AIncrement)) {
    return false;
  }
  if (ValueType == vtInt && std::holds_alternative<double>(V)) V = SaturatedRound(std::get<double>(V));
  if (ValueType == vtFloat && std::holds_alternative<int64_t>(V)) V = static_cast<double>(std::get<int64_t>(V));
  return true;
}

// Tests only bounds that are defined and returns a double that is not yet rounded, so callers pass
// the result through Convert. Clamp, in contrast, also applies the limits of the value type.
double TkcSpinEngine::ForceIntoBounds(double AValue) const {
  if (Bounds.IsBoundDefined(0) && AValue < Bounds.MinValue) return Bounds.MinValue;
  if (Bounds.IsBoundDefined(1) && AValue > Bounds.MaxValue) return Bounds.MaxValue;
  return AValue;
}

TkcSpinValue TkcSpinEngine::Clamp(const TkcSpinValue& V) const {
  TkcSpinValue mn = EffectiveMin(), mx = EffectiveMax();
  if (ValueType == vtInt) {
    int64_t v = std::holds_alternative<int64_t>(V) ? std::get<int64_t>(V) : SaturatedRound(std::get<double>(V));
    return std::min(std::max(v, std::get<int64_t>(mn)), std::get<int64_t>(mx));
  }
  return std::min(std::max(SpinValueToDouble(V), std::get<double>(mn)), std::get<double>(mx));
}

// ---- Repeat ---------------------------------------------------------------------------------

TkcSpinRepeater::~TkcSpinRepeater() { Stop(); }

// Performs the first step at once and starts the timer afterwards, so a short click gives exactly
// one step. Stop comes first to drop a timer still running from an earlier press.
void TkcSpinRepeater::Start(int ADirection) {
  Stop();
  fDirection = ADirection;
  fStep(ADirection);
  if (fDirection < 0) return;  // the step itself stopped the repeat
  fTimer = new TkcTimer(nullptr);
  // The pause before the second step is longer than the later ones. Tick shortens it, so steps
  // come at about 0, 400, 500 and 600 ms.
  fTimer->SetInterval(400);
  fTimer->SetOnTimer([this](TObject* Sender) { Tick(Sender); });
  fTimer->SetEnabled(true);
}

// A direction of -1 means idle. Start tests it after its first step, so a Stop reached from inside
// that step prevents the timer from being created.
void TkcSpinRepeater::Stop() {
  fDirection = -1;
  delete fTimer;
  fTimer = nullptr;
}

void TkcSpinRepeater::Tick(TObject*) {
  // The timer is touched before the step and not after it, because the step can end in Stop, which
  // deletes the timer.
  if (fTimer->Interval() == 400) fTimer->SetInterval(100);
  if (fDirection >= 0) fStep(fDirection);
}

// ---- Properties -----------------------------------------------------------------------------

void TkcSpinEditPropertiesValues::Assign(TPersistent* Source) {
  BeginUpdate();
  TkcTextEditPropertiesValues::Assign(Source);
  // Copies the flag that says a value type was assigned. The value type itself belongs to the
  // properties.
  if (auto* source = dynamic_cast<TkcSpinEditPropertiesValues*>(Source)) SetValueType(source->fValueType);
  EndUpdate();
}

void TkcSpinEditPropertiesValues::RestoreDefaults() {
  BeginUpdate();
  TkcTextEditPropertiesValues::RestoreDefaults();
  SetValueType(false);
  EndUpdate();
}

void TkcSpinEditButtons::SetPosition(TkcSpinEditButtonsPosition Value) {
  if (fPosition == Value) return;
  fPosition = Value;
  fOwner->Changed();
}

void TkcSpinEditButtons::SetShowFastButtons(bool Value) {
  if (fShowFastButtons == Value) return;
  fShowFastButtons = Value;
  fOwner->Changed();
}

// The first button is down and the second up. Layout, drawing and spinning all identify a button
// by this index, which is also its spin direction.
TkcCustomSpinEditProperties::TkcCustomSpinEditProperties(TPersistent* AOwner) : TkcCustomMaskEditProperties(AOwner) {
  Buttons()->Add();
  Buttons()->Add();
}

void TkcCustomSpinEditProperties::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TkcCustomSpinEditProperties*>(Source);
  if (!source) {
    TkcCustomMaskEditProperties::Assign(Source);
    return;
  }
  BeginUpdate();
  // A source without its own value type clears the flag here as well, so that EffectiveValueType
  // goes back to the provider or the default instead of keeping the old type.
  if (source->AssignedValues()->ValueType())
    SetValueType(source->fValueType);
  else
    AssignedValues()->SetValueType(false);
  TkcCustomMaskEditProperties::Assign(Source);
  CanEdit = source->CanEdit;
  Circular = source->Circular;
  ExceptionOnInvalidInput = source->ExceptionOnInvalidInput;
  SetIncrement(source->fIncrement);
  SetLargeIncrement(source->fLargeIncrement);
  fSpinButtons.SetPosition(source->fSpinButtons.Position());
  fSpinButtons.SetShowFastButtons(source->fSpinButtons.ShowFastButtons());
  UseCtrlIncrement = source->UseCtrlIncrement;
  OnGetValue = source->OnGetValue;
  EndUpdate();
}

void TkcCustomSpinEditProperties::Changed() {
  if (!IsChangeLocked()) {
    // Keep the buttons in step with the fast buttons: two, or four.
    bool locked = IsChangeLocked();
    // With the lock held, a Changed raised by adding or deleting a button skips this block instead
    // of entering it again. The lock is put back before the base is told.
    LockChanged(true);
    if (fSpinButtons.ShowFastButtons() && Buttons()->Count() == 2) {
      Buttons()->Add();
      Buttons()->Add();
    } else if (!fSpinButtons.ShowFastButtons() && Buttons()->Count() == 4) {
      // The higher index goes first. Deleting 2 first would move button 3 down to 2, and the next
      // index would be out of range.
      Buttons()->Delete(3);
      Buttons()->Delete(2);
    }
    LockChanged(locked);
  }
  TkcCustomMaskEditProperties::Changed();
}

TkcCustomEditPropertiesValuesClass TkcCustomSpinEditProperties::GetAssignedValuesClass() {
  return TkcCustomEditPropertiesValuesClass::Of<TkcSpinEditPropertiesValues>();
}

void TkcCustomSpinEditProperties::SetValueType(TkcSpinEditValueType Value) {
  // Equality alone is not enough to return: setting the stored type while it is unassigned must
  // still mark it as assigned.
  if (AssignedValues()->ValueType() && fValueType == Value) return;
  fValueType = Value;
  AssignedValues()->SetValueType(true);
  Changed();
}

// An assigned type wins, then the default values provider is asked, and without one the type is
// float.
TkcSpinEditValueType TkcCustomSpinEditProperties::EffectiveValueType() {
  if (AssignedValues()->ValueType()) return fValueType;
  if (IkcEditDefaultValuesProvider* p = DefaultValuesProvider()) return p->IsFloatValue() ? vtFloat : vtInt;
  return vtFloat;
}

// Circular takes precedence over stepping to the bound. In 0..10 from 8 with +5, the outcomes are
// 2 for wrap, 10 for clamp and still 8 for refuse.
TkcSpinBoundsBehaviour TkcCustomSpinEditProperties::GetBoundsBehaviour() {
  if (Circular) return sbbWrap;
  return CanStepToBound() ? sbbClamp : sbbRefuse;
}

// Builds a snapshot. Later property changes don't reach an engine already fetched, so callers take
// a new one for each operation.
TkcSpinEngine TkcCustomSpinEditProperties::Engine() {
  TkcSpinEngine e;
  e.ValueType = EffectiveValueType();
  e.Bounds.MinValue = MinValue();
  e.Bounds.MaxValue = MaxValue();
  e.Bounds.MinAssigned = AssignedValues()->MinValue();
  e.Bounds.MaxAssigned = AssignedValues()->MaxValue();
  e.Behaviour = GetBoundsBehaviour();
  e.Increment = fIncrement;
  e.LargeIncrement = fLargeIncrement;
  return e;
}

// May change AChar: a point or comma becomes the decimal separator even when the character is then
// refused. Without CanEdit, control characters other than backspace pass. With a handler for
// OnGetValue all text passes, since the handler may understand it.
bool TkcCustomSpinEditProperties::IsValidChar(char32_t& AChar, bool AHasGetValue) {
  if (AChar == U'.' || AChar == U',') AChar = kcDecimalSeparator();
  if (!CanEdit) return AChar < 32 && AChar != 8;
  if (AHasGetValue || AChar < 32) return true;
  if ((AChar >= U'0' && AChar <= U'9') || AChar == U'+' || AChar == U'-' || AChar == U'e' || AChar == U'E') return true;
  // In an integer editor the separator is not accepted by this test, but ValidChars can still
  // admit it.
  if (EffectiveValueType() == vtFloat && AChar == kcDecimalSeparator()) return true;
  return AChar < 256 && ValidChars[AChar];
}

Variant TkcCustomSpinEditProperties::SpinValueToVariant(const TkcSpinValue& V) {
  if (std::holds_alternative<int64_t>(V)) return Variant::FromInt64(std::get<int64_t>(V));
  return Variant(std::get<double>(V));
}

// Null and empty become 0 of the effective type, not moved into the bounds. Values that are not
// numeric are returned unchanged.
Variant TkcCustomSpinEditProperties::NormalizeValue(const Variant& AValue) {
  if (AValue.IsNull() || AValue.IsEmpty()) return SpinValueToVariant(Engine().Convert(0));
  if (!AValue.IsNumeric()) return AValue;
  return SpinValueToVariant(ToSpinValue(AValue));
}

TkcSpinValue TkcCustomSpinEditProperties::ToSpinValue(const Variant& AValue) {
  TkcSpinEngine e = Engine();
  if (AValue.IsNumeric()) {
    // An ordinal skips the trip through double, which would turn 9007199254740993 into
    // 9007199254740992.
    if (e.ValueType == vtInt && VarIsOrdinal(AValue)) return AValue.AsInt64();
    return e.Convert(AValue.AsDouble());
  }
  return e.Convert(0);
}

// Checks by converting to text and parsing it, then replaces AEditValue with the typed result. In
// an integer editor 2.5 is therefore refused, not rounded. Null, empty and dates pass untouched,
// and bounds are not checked.
bool TkcCustomSpinEditProperties::IsEditValueValid(Variant& AEditValue, bool) {
  if (AEditValue.IsNull() || AEditValue.IsEmpty() || AEditValue.VarType() == varDate) return true;
  if (!AEditValue.IsNumeric() && !AEditValue.IsStr()) return false;
  TkcSpinValue v;
  if (!TryTextToSpinValue(Trim(AEditValue.AsString()), EffectiveValueType(), v)) return false;
  AEditValue = SpinValueToVariant(v);
  return true;
}

// The mask check of the base comes first. Accepted text is rewritten in its standard form, so "+5"
// in an integer editor becomes "5", while empty text stays empty.
bool TkcCustomSpinEditProperties::IsDisplayTextValid(Variant& ADisplayValue, bool AEditFocused) {
  if (!TkcCustomMaskEditProperties::IsDisplayTextValid(ADisplayValue, AEditFocused)) return false;
  if (!ChecksNumericText()) return true;
  String text = Trim(ADisplayValue.AsString());
  if (text.empty()) return true;
  TkcSpinValue v;
  if (!TryTextToSpinValue(text, EffectiveValueType(), v)) return false;
  ADisplayValue = SpinValueToText(v);
  return true;
}

void TkcCustomSpinEditProperties::GetDefaultDisplayValue(Variant& AValue) {
  TkcSpinEngine e = Engine();
  AValue = SpinValueToText(e.Convert(e.ForceIntoBounds(0)));
}

// Works in stages: text to number, then the handler for text that is no number, then the bounds.
// DoValidate runs last in every case and receives the outcome so far, including an error.
void TkcCustomSpinEditProperties::ValidateDisplayValue(Variant& ADisplayValue, String& AErrorText, bool& AError,
                                                       IkcEditHost* AEdit) {
  TkcSpinEngine e = Engine();
  String text = Trim(ADisplayValue.IsNull() ? String() : ADisplayValue.AsString());
  TkcSpinValue v = e.Convert(0);
  AError = false;
  if (text.empty()) {
    v = e.Convert(e.ForceIntoBounds(0));
  } else if (!TryTextToSpinValue(text, e.ValueType, v)) {
    // A handler may read what is no number.
    bool handlerError = true;
    Variant handled;
    String handlerText;
    if (OnGetValue) OnGetValue(AEdit ? AEdit->GetEditObject() : this, text, handled, handlerText, handlerError);
    if (!handlerError && handled.IsNumeric()) {
      v = e.ValueType == vtInt && VarIsOrdinal(handled) ? TkcSpinValue(handled.AsInt64()) : e.Convert(handled.AsDouble());
    } else {
      AError = true;
      AErrorText = !handlerText.empty() ? handlerText
                   : ExceptionOnInvalidInput ? LocalizeText("Invalid numeric value")
                                             : String();
    }
  }
  if (!AError) {
    TkcSpinValue clamped = e.Clamp(v);
    // With a maximum of 10 and the text "15", ExceptionOnInvalidInput reports an error and leaves
    // the text. Without it the text silently becomes "10".
    if (ExceptionOnInvalidInput) {
      if (SpinValueToDouble(clamped) != SpinValueToDouble(v)) {
        AError = true;
        AErrorText = LocalizeText("Value out of bounds");
      }
    } else {
      v = clamped;
    }
    if (!AError) ADisplayValue = SpinValueToText(v);
  }
  bool changedByUser = false;
  DoValidate(ADisplayValue, AErrorText, AError, AEdit, changedByUser);
}

// ---- Spin buttons layout --------------------------------------------------------------------

TkcSpinButtonsLayout CalculateSpinButtonsLayout(const TRect& ABounds, int AButtonWidth,
                                                TkcSpinEditButtonsPosition APosition, bool AShowFastButtons,
                                                bool ANative, int ANativeHalfHeight) {
  // R shrinks as buttons are cut from its edges, and what is left goes to the text. The order of
  // the cuts therefore fixes the order of the buttons: the fast up button is cut first and sits at
  // the far right.
  TkcSpinButtonsLayout l;
  TRect R = ABounds;
  int W = AButtonWidth, N = ANative ? 1 : 0, H;
  if (ANative) {
    H = ANativeHalfHeight;
  } else {
    TSize arrow = CalcArrowSize(TSize{W + 2, (R.bottom - R.top) / 2 + 2}, adUp);
    l.ArrowSize = arrow.cy;
    // Outside the native look the width of a side-by-side button follows from its arrow: an arrow
    // 3 high gives H = 9, and a fast button is then (3 * 9 + 1) / 2 = 14 wide.
    H = 4 * arrow.cy - 3;
  }
  int FW = (3 * H + 1) / 2;
  if (AShowFastButtons) {
    l.FastUp = TRect{R.right - FW, R.top, R.right, R.bottom};
    R.right -= FW;
  }
  if (APosition == sbpVert) {
    int h = R.bottom - R.top;
    // The lower button takes the odd pixel. In a height of 21 without a native separator the upper
    // one gets 10 and the lower one 11.
    l.Up = TRect{R.right - W, R.top, R.right, R.top + (h - N) / 2};
    l.Down = TRect{R.right - W, l.Up.bottom + N, R.right, R.bottom};
    R.right -= W;
    if (ANative) l.Separator = TRect{l.Up.left, l.Up.bottom, l.Up.right, l.Up.bottom + 1};
  } else {
    l.Up = TRect{R.right - H, R.top, R.right, R.bottom};
    R.right -= H + N;
  }
  if (APosition == sbpHorzLeftRight) {
    if (AShowFastButtons) {
      // With buttons on both sides the fast down button is cut before the down button, which
      // mirrors the order at the right edge.
      l.FastDown = TRect{R.left, R.top, R.left + FW, R.bottom};
      R.left += FW;
    }
    l.Down = TRect{R.left, R.top, R.left + H, R.bottom};
    R.left += H;
  } else {
    if (APosition == sbpHorzRight) {
      l.Down = TRect{R.right - H, R.top, R.right, R.bottom};
      R.right -= H;
      if (ANative) l.Separator = TRect{l.Down.right, l.Down.top, l.Down.right + 1, l.Down.bottom};
    }
    if (AShowFastButtons) {
      // Cut last, so it lies left of the up and down buttons and next to the text.
      l.FastDown = TRect{R.right - FW, R.top, R.right, R.bottom};
      R.right -= FW;
    }
  }
  l.Remaining = R;
  return l;
}

// ---- View data and view info ------------------------------------------------------------------

#include "platform/core/Utf8.h"
#include "platform/forms/Forms.h"

TClass TkcCustomSpinEditProperties::GetContainerClass() { return TkcSpinEdit::StaticClass(); }

TkcCustomEditViewData* TkcCustomSpinEditProperties::CreateViewData(TkcCustomEditStyle* AStyle, bool AIsInplace,
                                                                   bool APreviewMode) {
  // The caller owns the returned object. A descendant's override must still return a
  // TkcSpinEditViewData, because CalculateViewInfo casts to it without a check.
  auto* data = new TkcSpinEditViewData(this, AStyle, AIsInplace);
  data->PreviewMode = APreviewMode;
  return data;
}

namespace {

bool HoldsButton(TShiftState AShift) {
  return AShift.Contains(ssLeft) || AShift.Contains(ssRight) || AShift.Contains(ssMiddle);
}

}  // namespace

// Lets the base build the button list and the text area, then replaces the button rectangles,
// their states and the text area. Without buttons the base result stands.
void TkcSpinEditViewData::Calculate(TkcCanvas* ACanvas, const TRect& ABounds, POINT P, TShiftState AShift,
                                    TkcCustomEditViewInfo* AViewInfo, bool AIsMouseEvent) {
  TkcCustomTextEditViewData::Calculate(ACanvas, ABounds, P, AShift, AViewInfo, AIsMouseEvent);
  auto* info = static_cast<TkcSpinEditViewInfo*>(AViewInfo);
  auto* p = static_cast<TkcCustomSpinEditProperties*>(Properties);
  info->ButtonsPosition = p->SpinButtons()->Position();
  if (info->ButtonsInfo.empty()) return;
  const TRect frameExtent = GetFrameExtent();
  const TRect area{ABounds.left + frameExtent.left, ABounds.top + frameExtent.top, ABounds.right - frameExtent.right,
                   ABounds.bottom - frameExtent.bottom};
  // The width has to be read before the loop below, which overwrites the bounds of this same
  // button. If the base gave none, it is derived from the height: 20 pixels give 14.
  const TRect& last = info->ButtonsInfo.back()->Bounds;
  int width = last.right - last.left;
  if (width <= 0) width = std::max(0, (int)(area.bottom - area.top) / 2 + 4);
  const TkcSpinButtonsLayout l = CalculateSpinButtonsLayout(area, width, info->ButtonsPosition,
                                                            p->SpinButtons()->ShowFastButtons(), false, 0);
  info->ArrowSize = l.ArrowSize;
  // Ordered by button index. The loop variable v is instead the position among the visible
  // buttons, and PressedButton and HotButton store that position.
  const TRect byIndex[] = {l.Down, l.Up, l.FastDown, l.FastUp};
  info->PressedButton = info->HotButton = -1;
  for (std::size_t v = 0; v < info->ButtonsInfo.size(); ++v) {
    TkcEditButtonViewInfo& b = *info->ButtonsInfo[v];
    b.Bounds = b.Index >= 0 && b.Index < 4 ? byIndex[b.Index] : TRect{};
    IntersectRect(&b.VisibleBounds, &b.Bounds, &info->BorderRect);
    b.Data.LeftAlignment = info->ButtonsPosition == sbpHorzLeftRight && (b.Index == 0 || b.Index == 2);
    TkcEditButtonState s = ebsNormal;
    const bool over = PtInRect(&b.Bounds, P);
    // The order decides. Disabled wins, then a button held down by key, then the mouse.
    // KeyHeldButton is the index plus one, with 0 for none, and a held key keeps the mouse from
    // pressing a button. Hovering counts only while no mouse button is down.
    if (b.Data.State == ebsDisabled || !Enabled)
      s = ebsDisabled;
    else if (KeyHeldButton == b.Index + 1)
      s = ebsPressed;
    else if (over && AIsMouseEvent && AShift.Contains(ssLeft) && KeyHeldButton == 0)
      s = ebsPressed;
    else if (over && !HoldsButton(AShift))
      s = ebsSelected;
    b.Data.State = s;
    if (s == ebsPressed) info->PressedButton = static_cast<int>(v);
    if (s == ebsSelected) info->HotButton = static_cast<int>(v);
  }
  // The text keeps its own padding where no button took its side.
  if (l.Remaining.left != area.left) info->ClientRect.left = l.Remaining.left;
  info->ClientRect.right = std::min(info->ClientRect.right, l.Remaining.right);
  if (l.Remaining.right > info->ClientRect.right && l.Remaining.right == area.right)
    info->ClientRect.right = l.Remaining.right - (area.right - info->BorderRect.right);
  info->InnerEditRect = info->ClientRect;
  info->TextRect = info->ClientRect;
}

void TkcSpinEditViewInfo::DrawButton(TkcCanvas* ACanvas, int AButtonVisibleIndex) {
  TkcEditButtonViewInfo& b = *ButtonsInfo[static_cast<std::size_t>(AButtonVisibleIndex)];
  if (IsRectEmpty(&b.VisibleBounds)) return;
  // The frame and face as for a glyph button without a glyph, then the arrows.
  const TkcEditButtonKind kind = b.Data.Kind;
  TBitmap* glyph = b.Glyph;
  // The kind and glyph are changed just for the base call and must be restored, since the same
  // button info is used for later drawing.
  b.Data.Kind = bkGlyph;
  b.Glyph = nullptr;
  TkcCustomTextEditViewInfo::DrawButton(ACanvas, AButtonVisibleIndex);
  b.Data.Kind = kind;
  b.Glyph = glyph;
  TkcArrowDirection direction;
  const bool fast = b.Index >= 2;
  if (fast)
    direction = b.Index == 2 ? adLeft : adRight;
  else if (ButtonsPosition == sbpVert)
    direction = b.Index == 0 ? adDown : adUp;
  else
    direction = b.Index == 0 ? adLeft : adRight;
  const bool pressed = b.Data.State == ebsPressed;
  const bool hotFlat = b.Data.Style == btsHotFlat && (pressed || b.Data.State == ebsSelected);
  TRect r = b.Bounds;
  InflateRect(&r, -1, -1);
  // ArrowSize is the short side of the triangle. A value of 3 gives arrows 5 wide and 3 high for
  // up and down, and 3 wide and 5 high for left and right.
  const TSize size = ArrowSize > 0 ? (direction == adLeft || direction == adRight ? TSize{ArrowSize, 2 * ArrowSize - 1}
                                                                                   : TSize{2 * ArrowSize - 1, ArrowSize})
                                   : CalcArrowSize(TSize{r.right - r.left, r.bottom - r.top}, direction);
  if (b.Data.State == ebsDisabled) {
    TRect shifted = r;
    OffsetRect(&shifted, 1, 1);
    // The highlight copy, one pixel down and right, goes first so that the shadow-coloured arrow
    // covers it and leaves an engraved edge.
    DrawArrows(ACanvas, size, shifted, clBtnHighlight, false, fast, direction);
    DrawArrows(ACanvas, size, r, clBtnShadow, false, fast, direction);
  } else {
    DrawArrows(ACanvas, size, r, hotFlat ? clBtnHighlight : clBtnText, pressed, fast, direction);
  }
}

// ---- The control ----------------------------------------------------------------------------

TkcCustomSpinEdit::~TkcCustomSpinEdit() { fRepeater.Stop(); }

void TkcCustomSpinEdit::Initialize() {
  TkcCustomMaskEdit::Initialize();
  // fInternalValue needs a number before the first spin or read, which may take it instead of the
  // text.
  fInternalValue = Variant::FromInt64(0);
  SetEditValue(Variant::FromInt64(0));
}

TkcSpinValue TkcCustomSpinEdit::ToSpinValue(const Variant& AValue) { return ActiveProperties()->ToSpinValue(AValue); }

// Returns true with AValue set, or false with AValue holding the last good value. Empty text
// succeeds as Null unless a value is required. Text that is no number goes to the handlers, and
// failure raises only if both the caller and ExceptionOnInvalidInput ask for it.
bool TkcCustomSpinEdit::TextToValue(const String& AText, bool ARaiseException, String& AErrorText, Variant& AValue) {
  TkcCustomSpinEditProperties* p = ActiveProperties();
  TkcSpinEngine e = p->Engine();
  AValue = Null();
  const String text = Trim(AText);
  if (text.empty()) {
    // A required field never holds Null: its empty text is 0 within the bounds.
    IkcEditDefaultValuesProvider* provider = p->DefaultValuesProvider();
    if (provider && provider->GetDefaultRequired()) AValue = p->SpinValueToVariant(e.Convert(e.ForceIntoBounds(0)));
    return true;
  }
  TkcSpinValue v;
  if (TryTextToSpinValue(text, e.ValueType, v)) {
    AValue = p->SpinValueToVariant(v);
    return true;
  }
  // The handlers may read what is no number (the own properties' first, then the item's).
  bool error = true;
  AErrorText.clear();
  // When both handlers are set, both run on the same variables, so the second can overrule the
  // first.
  for (TkcCustomEditProperties* props : {TkcCustomEdit::GetOwnProperties(), GetRepositoryItemProperties()}) {
    auto* spin = dynamic_cast<TkcCustomSpinEditProperties*>(props);
    if (!spin || !spin->OnGetValue) continue;
    try {
      spin->OnGetValue(this, text, AValue, AErrorText, error);
    } catch (const Exception& E) {
      // An exception from a handler passes on to a caller that wants exceptions. For others its
      // message becomes the error text.
      if (ARaiseException) throw;
      AErrorText = E.Message();
      AValue = fInternalValue;
      return false;
    }
  }
  if (!error) {
    AValue = AValue.IsNumeric() ? p->SpinValueToVariant(ToSpinValue(AValue)) : AValue;
    return true;
  }
  if (AErrorText.empty() || !p->ExceptionOnInvalidInput)
    AErrorText = p->ExceptionOnInvalidInput ? LocalizeText("Invalid numeric value") : String();
  if (ARaiseException && p->ExceptionOnInvalidInput) throw EkcEditError(AErrorText);
  AValue = fInternalValue;
  return false;
}

void TkcCustomSpinEdit::DisplayValueToEditValue(const Variant& ADisplayValue, Variant& AEditValue, bool) {
  String error;
  TextToValue(VarIsNull(ADisplayValue) ? String() : VarToStr(ADisplayValue), true, error, AEditValue);
}

// While focused, typed text is parsed, which can raise. Untyped text is ignored in favour of
// fInternalValue, so digits hidden by a display format are not lost. Without focus the edit value
// counts, and a string in it is returned as it is.
Variant TkcCustomSpinEdit::GetValue() {
  TkcCustomSpinEditProperties* p = ActiveProperties();
  Variant v;
  if (Focused()) {
    if (fTextEdited) {
      String error;
      TextToValue(Text(), true, error, v);
    } else {
      v = fInternalValue;
    }
    if (!v.IsNumeric()) v = Variant::FromInt64(0);
  } else {
    v = EditValue();
    if (!v.IsNumeric() && !v.IsStr()) {
      TkcSpinEngine e = p->Engine();
      v = p->SpinValueToVariant(e.Convert(e.ForceIntoBounds(0)));
    }
  }
  return v.IsStr() ? v : p->SpinValueToVariant(ToSpinValue(v));
}

void TkcCustomSpinEdit::SetValue(const Variant& AValue) {
  if (!AValue.IsNumeric()) return;
  // The validity check rewrites its argument, so it gets a copy.
  Variant v = AValue;
  if (!ActiveProperties()->IsEditValueValid(v, GetEditFocused())) return;
  SetEditValue(v);
}

String TkcCustomSpinEdit::ValueToText(const Variant& AValue) {
  Variant display;
  ActiveProperties()->EditValueToDisplayValue(AValue, display, GetEditFocused());
  return VarToStr(display);
}

// One step: read, compute, show, and post if wanted. Returns true only if the displayed text
// changed. The change event lock is released by a destructor, so each early return and an
// exception release it too.
bool TkcCustomSpinEdit::Spin(int ADirection) {
  LockChangeEvents(true);
  struct Unlock {
    TkcCustomSpinEdit* e;
    ~Unlock() { e->LockChangeEvents(false); }
  } unlock{this};
  if (!DoEditing()) return false;
  TkcCustomSpinEditProperties* p = ActiveProperties();
  TkcSpinEngine e = p->Engine();
  TkcSpinValue v = ToSpinValue(GetValue());
  if (!e.GetNextValue(ADirection, v)) return false;
  const Variant value = p->SpinValueToVariant(v);
  const String oldText = Text();
  const int selStart = SelStart(), selLength = SelLength();
  const String text = ValueToText(value);
  // The new value is stored before the text is set, so code that runs during the text change
  // already finds it.
  fInternalValue = value;
  fTextEdited = false;
  InnerTextEdit()->SetText(text);
  // Setting the text can reach ChangeHandler, which raises the flag while typing is pending.
  // Clearing it again makes fInternalValue, not the text, the base of the next step.
  fTextEdited = false;
  if (text == oldText) return false;
  SetModifiedAfterEnter(true);
  if (p->KeepsSelectionOnSpin()) {
    SetSelStart(selStart);
    SetSelLength(selLength);
  } else {
    // The caret position counts characters, whereas the size of the string counts UTF-8 bytes.
    SetSelStart(static_cast<int>(Utf8Length(text)));
  }
  if (p->ImmediatePost && CanPostEditValue() && ValidateEdit(true)) {
    PostEditValue(false);
    SynchronizeDisplayValue();
  }
  return true;
}

// When the pointer slides off the button with the mouse still held, ticks do nothing but the timer
// runs on, so spinning resumes when the pointer returns. The position in PressedButton is
// translated to an index before it is compared with the direction.
void TkcCustomSpinEdit::RepeatStep(int ADirection) {
  // The mouse repeats only while its button stays pressed; a key repeats while held.
  if (fKeyHeldButton == 0) {
    TkcSpinEditViewInfo* info = SpinViewInfo();
    const int pressed = info->PressedButton;
    if (pressed < 0 || info->ButtonsInfo[static_cast<std::size_t>(pressed)]->Index != ADirection) return;
  }
  TkcObjectLinkScope link(this);
  Spin(ADirection);
}

void TkcCustomSpinEdit::DoButtonDown(int AButtonVisibleIndex) {
  if (fKeyHeldButton != 0) return;
  const auto& buttons = SpinViewInfo()->ButtonsInfo;
  if (AButtonVisibleIndex < 0 || AButtonVisibleIndex >= static_cast<int>(buttons.size())) return;
  const int AButtonIndex = buttons[static_cast<std::size_t>(AButtonVisibleIndex)]->Index;
  // A read-only edit gets a single attempt and no repeat timer.
  if (IsReadOnly()) {
    Spin(AButtonIndex);
    return;
  }
  fRepeater.Start(AButtonIndex);
}

void TkcCustomSpinEdit::StopSpinning() {
  const bool keyHeld = fKeyHeldButton != 0;
  // Cleared before the state update, because CalculateViewInfo passes this field on and would
  // otherwise draw the button as still pressed.
  fKeyHeldButton = 0;
  fRepeater.Stop();
  if (keyHeld) UpdateStateFromCursor(false);
  if (HandleAllocated() && GetCapture() == Handle()) ReleaseCapture();
}

void TkcCustomSpinEdit::CalculateViewInfo(const TPoint& P, bool AHotAllowed) {
  // During construction the properties or view info may not exist yet, and then there are no
  // buttons to calculate.
  if (!Properties() || !ViewInfo()) return TkcContainer::CalculateViewInfo(P, AHotAllowed);
  std::unique_ptr<TkcCustomEditViewData> base(GetEffectiveProperties()->CreateViewData(EditStyle(), IsInplace()));
  auto* data = static_cast<TkcSpinEditViewData*>(base.get());
  data->Edit = this;
  data->Enabled = Enabled();
  data->Focused = Focused();
  data->KeyHeldButton = fKeyHeldButton;
  TkcScreenCanvas canvas;
  data->Calculate(&canvas, TRect{0, 0, Width(), Height()}, P, fShift, EditViewInfo(), fIsMouseEvent);
  if (HandleAllocated()) ::InvalidateRect(Handle(), nullptr, FALSE);
}

bool TkcCustomSpinEdit::UpdateContainerState(const TPoint& P, int AButton, TShiftState AShift, bool AIsMouseEvent) {
  // CalculateViewInfo has no parameters for these two, so they are stored before the base call
  // that can lead to it.
  fShift = AShift;
  fIsMouseEvent = AIsMouseEvent;
  TkcObjectLinkScope link(this);
  const bool result = TkcCustomMaskEdit::UpdateContainerState(P, AButton, AShift, AIsMouseEvent);
  fIsMouseEvent = false;
  if (!link.Alive()) return result;
  // A newly pressed button reaches DoButtonDown through the base's view-info comparison.
  const int pressed = SpinViewInfo()->PressedButton;
  // A missing pressed button is not enough to stop: the left mouse button must be up as well,
  // otherwise sliding off the button would end the repeat.
  if (pressed < 0 && fKeyHeldButton == 0 && fRepeater.Spinning() && !AShift.Contains(ssLeft)) {
    StopSpinning();
  }
  return result;
}

// Brings fInternalValue in line with the edit value, using 0 moved into the bounds for a value
// that is not valid. The edited flag is cleared last, since updating the text in the base can set
// it.
void TkcCustomSpinEdit::SynchronizeDisplayValue() {
  TkcCustomSpinEditProperties* p = ActiveProperties();
  Variant value = EditValue();
  if (p->IsEditValueValid(value, GetEditFocused())) {
    fInternalValue = p->NormalizeValue(value);
  } else {
    TkcSpinEngine e = p->Engine();
    fInternalValue = p->SpinValueToVariant(e.Convert(e.ForceIntoBounds(0)));
  }
  TkcCustomMaskEdit::SynchronizeDisplayValue();
  fTextEdited = false;
}

void TkcCustomSpinEdit::SynchronizeEditValue() {
  TkcCustomMaskEdit::SynchronizeEditValue();
  fInternalValue = EditValue();
}

void TkcCustomSpinEdit::ChangeHandler(TObject* Sender) {
  // Separates typing from text set by code: a change counts as edited only if a key or paste
  // announced it. Once set, the flag survives later changes until a spin or synchronization clears
  // it.
  fTextEdited = fTextEdited || fTypingPending;
  TkcCustomMaskEdit::ChangeHandler(Sender);
  fTypingPending = false;
}

// Up and Down step by Increment, Page Up and Page Down by LargeIncrement, with Ctrl needed if
// UseCtrlIncrement is set. A held key repeats through the keyboard's own key-down messages, so the
// repeater is not started here.
void TkcCustomSpinEdit::DoEditKeyDown(WORD& Key, TShiftState Shift) {
  fTypingPending = false;
  TkcCustomSpinEditProperties* p = ActiveProperties();
  const bool stepKey = Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT;
  if (stepKey && (!p->UseCtrlIncrement || Shift.Contains(ssCtrl))) {
    if (!ModifiedAfterEnter() && !DoEditing()) {
      Key = 0;
      return;
    }
    const int direction = Key == VK_UP ? 1 : Key == VK_DOWN ? 0 : Key == VK_PRIOR ? 3 : 2;
    // Repeated messages of a held key find the field already set, and the button is redrawn only
    // for the first.
    if (fKeyHeldButton != direction + 1) {
      fKeyHeldButton = direction + 1;
      UpdateStateFromCursor(false);
    }
    if (HandleAllocated() && GetCapture() == Handle()) ReleaseCapture();
    TkcObjectLinkScope link(this);
    Spin(direction);
    if (link.Alive()) Key = 0;
    return;
  }
  StopSpinning();
  // Set here and not just on key press, because a key such as Delete changes the text without
  // producing a character.
  if (Key != VK_ESCAPE) fTypingPending = true;
  if (!p->CanEdit && IsEditValueChangingKey(Key, Shift)) {
    DoAfterKeyDown(Key, Shift);
    Key = 0;
    return;
  }
  TkcCustomMaskEdit::DoEditKeyDown(Key, Shift);
}

void TkcCustomSpinEdit::DoEditKeyPress(char32_t& Key) {
  Key = kcNumberKey(Key, false);
  if (Key == 0) return;
  if (Key >= 32 || Key == U'\b') {
    // The check can replace Key, so a typed comma may reach the base as the decimal separator. A
    // refused character becomes 0 and goes no further.
    if (ActiveProperties()->IsValidChar(Key, static_cast<bool>(ActiveProperties()->OnGetValue)) &&
        (ActiveProperties()->CanEdit || Key < 32)) {
      fTypingPending = true;
    } else {
      Key = 0;
      if (ActiveProperties()->BeepOnError) MessageBeep(0);
      return;
    }
  }
  TkcCustomMaskEdit::DoEditKeyPress(Key);
}

void TkcCustomSpinEdit::DoEditKeyUp(WORD& Key, TShiftState Shift) {
  fTypingPending = false;
  TkcCustomMaskEdit::DoEditKeyUp(Key, Shift);
  if (Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT) StopSpinning();
}

void TkcCustomSpinEdit::CutToClipboard() {
  if (!ActiveProperties()->CanEdit) return;
  TkcCustomMaskEdit::CutToClipboard();
}

void TkcCustomSpinEdit::PasteFromClipboard() {
  if (!ActiveProperties()->CanEdit) return;
  // Marks the pasted text as user input for ChangeHandler, so GetValue parses it. The flag is
  // cleared afterwards because a paste may change nothing.
  fTypingPending = true;
  TkcCustomMaskEdit::PasteFromClipboard();
  fTypingPending = false;
}

void TkcCustomSpinEdit::PropertiesChanged(TObject* Sender) {
  TkcCustomMaskEdit::PropertiesChanged(Sender);
  // Only a value the user has changed since entering is adjusted. Others keep their value when the
  // bounds change.
  if (IsDesigning() || !ModifiedAfterEnter() || IsDestroying()) return;
  // A value outside new bounds is brought inside them.
  TkcSpinEngine e = ActiveProperties()->Engine();
  const double v = SpinValueToDouble(ToSpinValue(GetValue()));
  const double forced = e.ForceIntoBounds(v);
  if (forced != v) SetValue(ActiveProperties()->SpinValueToVariant(e.Convert(forced)));
}

void TkcCustomSpinEdit::FocusChanged() {
  TkcCustomMaskEdit::FocusChanged();
  // After a focus change the release of a held key goes to another window, so the spinning has to
  // end here.
  StopSpinning();
}

// The base is asked first. Afterwards a wheel turn over a focused edit counts as handled even if
// the step was refused at a bound.
bool TkcCustomSpinEdit::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  if (TkcCustomMaskEdit::DoMouseWheelDown(Shift, MousePos)) return true;
  if (!Focused() || !ActiveProperties()->UseMouseWheel) return false;
  Spin(0);
  return true;
}

bool TkcCustomSpinEdit::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  if (TkcCustomMaskEdit::DoMouseWheelUp(Shift, MousePos)) return true;
  if (!Focused() || !ActiveProperties()->UseMouseWheel) return false;
  Spin(1);
  return true;
}
