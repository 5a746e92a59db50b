#include "editors/kcMaskEditModes.h"

#include <algorithm>
#include <cstdlib>

#include "platform/win/Windows.h"

namespace {

int Length(IkcMaskEditHost* AEdit) { return static_cast<int>(kcToChars(AEdit->GetEditText()).size()); }

}  // namespace

// ---- Base ------------------------------------------------------------------------------------

void TkcMaskEditCustomMode::DoBeep() {
  if (fSettings.BeepOnError && fEdit) fEdit->Beep();
}

void TkcMaskEditCustomMode::RefuseChar() {
  ++RefusedChars;
  DoBeep();
}

bool TkcMaskEditCustomMode::IsCursorAtBegin() { return fEdit && fEdit->GetCaretPos() == 0; }

bool TkcMaskEditCustomMode::IsCursorAtEnd() { return fEdit && fEdit->GetCaretPos() == Length(fEdit); }

void TkcMaskEditCustomMode::RefreshFromEditValue() {
  if (!fEdit) return;
  const String text = fEdit->IsFocused() ? FormatText(fEdit->GetEditText(), true) : fEdit->EditValueDisplayText();
  fEdit->SetEditText(text);
}

void TkcMaskEditCustomMode::ApplyEmptyValue() {
  if (!fEdit || !fNeedUpdateEditValue) return;
  fNeedUpdateEditValue = false;
  fEdit->SetEditValue(Variant(GetEmptyValueText()));
}

// ---- Standard mode ---------------------------------------------------------------------------

void TkcMaskEditStandardMode::CompileMask(const String& AMask) {
  fEditMask = AMask;
  if (AMask.find_first_not_of(' ') != String::npos) fMask.SetMask(AMask);
  fNeedUpdateEditValue = fEdit == nullptr;
}

String TkcMaskEditStandardMode::FormatText(const String& AText, bool ALiteralsInText) {
  String text = AText;
  fMask.FitText(text, true, ALiteralsInText);
  return text;
}

String TkcMaskEditStandardMode::GetValueText(const String& AText, bool ALiteralsInText) {
  String text = AText;
  fMask.FitText(text, fSettings.CharCase == TEditCharCase::ecNormal, ALiteralsInText);
  fMask.ExtractValue(text);
  return text;
}

bool TkcMaskEditStandardMode::IsTextValid(const String& AText) {
  String text = AText;
  if (fMask.IsFullyValid(text)) return true;
  return fSettings.IgnoreMaskBlank && AText == fMask.GetEmptyText();
}

bool TkcMaskEditStandardMode::IsLiteral(int APos) const {
  return APos >= 0 && APos < fMask.Count() &&
         dynamic_cast<const TkcStandardMaskLiteralItem*>(fMask.Items(APos)) != nullptr;
}

void TkcMaskEditStandardMode::SetCaret(int APos) {
  const int length = Length(fEdit);
  APos = std::clamp(APos, 0, length);
  fEdit->SetSelection(APos, APos < length ? 1 : 0);
}

void TkcMaskEditStandardMode::SelectCharAtCaret() {
  if (!fEdit || !fEdit->HasWindow() || fMask.Count() == 0 || fEdit->GetSelLength() > 0) return;
  SetCaret(fEdit->GetSelStart());
}

void TkcMaskEditStandardMode::ClearPositions(kcChars& AText, int AStart, int AEnd) {
  ForgetTypingOf(kcToChars(fEdit->GetEditText()));
  fBlanked.resize(AText.size(), false);
  for (int i = std::max(AStart, 0); i < AEnd && i < static_cast<int>(AText.size()); ++i) {
    if (IsLiteral(i)) continue;
    AText[static_cast<std::size_t>(i)] = GetBlankChar(i);
    fBlanked[static_cast<std::size_t>(i)] = true;
  }
}

void TkcMaskEditStandardMode::SetText(const kcChars& AText) {
  fEdit->SetEditText(kcFromChars(AText));
  fTypedText = AText;
}

void TkcMaskEditStandardMode::ForgetTypingOf(const kcChars& AText) {
  if (AText == fTypedText) return;
  fBlanked.clear();
  fTypedEnd = -1;
  fTypedText = AText;
}

void TkcMaskEditStandardMode::MarkTyped(const kcChars& AText, int AFrom, int ATo) {
  for (int i = std::max(AFrom, 0); i < ATo && i < static_cast<int>(fBlanked.size()); ++i)
    fBlanked[static_cast<std::size_t>(i)] = false;
  fTypedText = AText;
  fTypedEnd = ATo;
}

void TkcMaskEditStandardMode::TextAssigned(const String&) {
  ForgetTypingOf(kcChars());
  SelectCharAtCaret();
}

void TkcMaskEditStandardMode::FinishTyping() {
  const int at = fTypedEnd;
  fTypedEnd = -1;
  if (!fEdit || at <= 0 || !EndsShortFields()) return;
  kcChars text = kcToChars(fEdit->GetEditText());
  const int length = static_cast<int>(text.size());
  if (text != fTypedText || at >= length || at >= fMask.Count() || IsLiteral(at) || IsLiteral(at - 1)) return;
  int start = at, end = at;
  while (start > 0 && !IsLiteral(start - 1)) --start;
  while (end < length && !IsLiteral(end)) ++end;
  for (int i = at; i < end; ++i)
    if (i >= static_cast<int>(fBlanked.size()) || !fBlanked[static_cast<std::size_t>(i)]) return;
  kcChars field;
  if (!EndsField(text, start, at, end, 0, field)) return;
  std::copy(field.begin(), field.end(), text.begin() + start);
  MarkTyped(text, start, end);
  fTypedEnd = -1;
  SetText(text);
}

void TkcMaskEditStandardMode::RememberPassedLiterals(const kcChars& AText, int AFrom, int ATo) {
  fPassedLiterals.clear();
  fPassedTo = ATo;
  for (int i = std::max(AFrom, 0); i < ATo && i < static_cast<int>(AText.size()); ++i)
    if (IsLiteral(i)) fPassedLiterals.push_back(AText[static_cast<std::size_t>(i)]);
}

bool TkcMaskEditStandardMode::PressSymbol(char32_t& ACh) {
  kcChars text = kcToChars(fEdit->GetEditText());
  const int length = static_cast<int>(text.size());
  int pos = fEdit->GetSelStart();
  if (length == 0 || pos >= length) return false;
  const int selLength = fEdit->GetSelLength();
  // A literal typed right after the caret passed over it is that literal, not the next entry.
  const bool passed = pos == fPassedTo && selLength <= 1 && !fPassedLiterals.empty() && fPassedLiterals.front() == ACh;
  if (passed) {
    fPassedLiterals.erase(0, 1);
    return false;
  }
  fPassedLiterals.clear();
  fPassedTo = -1;
  ForgetTypingOf(text);
  if (IsLiteral(pos)) {
    if (selLength > 1) {
      ClearPositions(text, pos, pos + selLength);
      SetText(text);
    }
    const int start = pos;
    while (pos < length && IsLiteral(pos)) ++pos;
    if (pos >= length) return false;
    SetCaret(pos);
    if (ACh == text[static_cast<std::size_t>(start)]) {  // the literal the caret stood on, typed
      RememberPassedLiterals(text, start + 1, pos);
      return false;
    }
    return PressSymbol(ACh);
  }
  if (selLength <= 1 && EndField(text, pos, ACh)) return false;
  char32_t c = ACh;
  if (pos >= fMask.Count() || !fMask.Items(pos)->Check(c)) {
    RefuseChar();
    return false;
  }
  // A selection typed over is cleared before the edit checks the character, so that its rule
  // reads the field as it will be, not the digits being replaced.
  const kcChars before = text;
  if (selLength > 1) {
    ClearPositions(text, pos, pos + selLength);
    SetText(text);
  }
  const bool accepted = fEdit->IsCharValidForPos(c, pos + 1);
  if (!accepted && c != 0) {
    if (text != before) {
      ForgetTypingOf(kcChars());
      SetText(before);
      fEdit->SetSelection(pos, selLength);
    }
    RefuseChar();
    return false;
  }
  if (c == 0) {  // the edit's rule wrote the character itself and moved the caret on
    MarkTyped(kcToChars(fEdit->GetEditText()), pos, std::max(fEdit->GetSelStart(), pos + 1));
    return false;
  }
  text[static_cast<std::size_t>(pos)] = c;
  SetText(text);
  SetCaret(pos);
  PressRight(false);
  MarkTyped(text, pos, pos + 1);
  RememberPassedLiterals(text, pos + 1, fEdit->GetSelStart());
  return false;
}

// A separator typed inside a field, as the locale writes a short field ("1.1.2024", "1:05 PM"),
// ends the field there: what was typed moves to the field's end behind the missing digits, and
// the separator is passed over as the literal it is. Without this the next digit would fill the
// field and the rest would land in the wrong fields. A blank ends the last field too (a date and
// time typed into a mask of the date alone).
bool TkcMaskEditStandardMode::EndField(kcChars& AText, int APos, char32_t ACh) {
  const int length = static_cast<int>(AText.size());
  if (APos >= fMask.Count() || IsLiteral(APos)) return false;
  int start = APos, end = APos;
  while (start > 0 && !IsLiteral(start - 1)) --start;
  while (end < length && !IsLiteral(end)) ++end;
  if (start == APos || (end < length ? AText[static_cast<std::size_t>(end)] != ACh : ACh != U' ')) return false;
  kcChars field;
  if (!EndsField(AText, start, APos, end, ACh, field)) return false;
  std::copy(field.begin(), field.end(), AText.begin() + start);
  MarkTyped(AText, start, end);
  fTypedEnd = -1;
  SetText(AText);
  int pos = end;
  while (pos < length && IsLiteral(pos)) ++pos;
  SetCaret(pos);
  RememberPassedLiterals(AText, end + 1, pos);
  return true;
}

// A character the field does not take ends it; what was typed goes behind its missing digits, a
// required digit missing as a 0 and any other position as the blank.
bool TkcMaskEditStandardMode::EndsField(const kcChars& AText, int AStart, int APos, int AEnd, char32_t ACh,
                                        kcChars& AField) {
  char32_t c = ACh;
  if (ACh != 0 && fMask.Items(APos)->Check(c)) return false;
  AField.clear();
  for (int i = AStart; i < AStart + AEnd - APos; ++i) {
    const auto* item = dynamic_cast<const TkcStandardMaskNumericItem*>(fMask.Items(i));
    AField.push_back(item && !item->Optional ? U'0' : GetBlankChar(i));
  }
  AField += AText.substr(static_cast<std::size_t>(AStart), static_cast<std::size_t>(APos - AStart));
  return true;
}

bool TkcMaskEditStandardMode::PressDelete() {
  kcChars text = kcToChars(fEdit->GetEditText());
  const int start = fEdit->GetSelStart();
  ClearPositions(text, start, start + std::max(fEdit->GetSelLength(), 1));
  fTypedEnd = -1;
  SetText(text);
  SetCaret(start);
  return false;
}

bool TkcMaskEditStandardMode::PressBackspace() {
  if (fEdit->GetSelLength() <= 1) PressLeft(false);
  return PressDelete();
}

bool TkcMaskEditStandardMode::PressLeft(bool AShift) {
  const int start = fEdit->GetSelStart(), selLength = fEdit->GetSelLength();
  if (AShift) {
    if (selLength == 1) fEdit->SetSelection(start + 1, 0);
    return true;
  }
  if (selLength >= 2) {
    int pos = start;
    while (IsLiteral(pos)) ++pos;
    SetCaret(pos);
    return false;
  }
  int pos = start - 1;
  while (pos >= 0 && IsLiteral(pos)) --pos;
  SetCaret(pos < 0 ? start : pos);
  return false;
}

bool TkcMaskEditStandardMode::PressRight(bool AShift) {
  const int length = Length(fEdit);
  const int start = fEdit->GetSelStart(), selLength = fEdit->GetSelLength();
  if (AShift) {
    if (selLength == 1) fEdit->SetSelection(start, 0);
    return true;
  }
  if (selLength >= 2) {
    const int end = start + selLength;
    if (end >= length) {
      SetCaret(length);
      return false;
    }
    int pos = end - 1;
    while (pos > start && IsLiteral(pos)) --pos;
    SetCaret(pos);
    return false;
  }
  int pos = start + 1;
  while (pos < length && IsLiteral(pos)) ++pos;
  SetCaret(pos > length ? start : pos);
  return false;
}

bool TkcMaskEditStandardMode::PressHome(bool AShift) {
  if (AShift) return true;
  int pos = 0;
  const int length = Length(fEdit);
  while (pos < length && IsLiteral(pos)) ++pos;
  SetCaret(pos);
  return false;
}

bool TkcMaskEditStandardMode::PressEnd(bool AShift) {
  if (AShift) return true;
  SetCaret(Length(fEdit));
  return false;
}

// A selection is replaced whole: typing the paste's first character clears all of it, so
// nothing of what was selected stays behind a shorter paste. Without a selection the paste
// types over as many positions as it has characters.
void TkcMaskEditStandardMode::PastePreparing() {
  fPasteStart = fEdit->GetSelStart();
  const int selLength = fEdit->GetSelLength();
  fEdit->SetSelection(fPasteStart, selLength > 1 ? std::max(selLength, ClipboardTextLength) : ClipboardTextLength);
}

void TkcMaskEditStandardMode::PasteFinished() {
  FinishTyping();  // the paste's end ends its last field
  const int length = Length(fEdit);
  int pos = std::clamp(fPasteStart + ClipboardTextLength, 0, std::max(length - 1, 0));
  while (pos < length - 1 && IsLiteral(pos)) ++pos;
  SetCaret(pos);
}

void TkcMaskEditStandardMode::RefreshFromEditValue() {
  TkcMaskEditCustomMode::RefreshFromEditValue();
  SelectCharAtCaret();
}

// ---- Regular-expression mode -----------------------------------------------------------------

TkcMaskEditRegExprMode::TkcMaskEditRegExprMode(IkcMaskEditHost* AEdit, const TkcMaskModeSettings& ASettings)
    : TkcMaskEditCustomMode(AEdit, ASettings) {}

void TkcMaskEditRegExprMode::CompileMask(const String& AMask) {
  fEditMask = AMask;
  fNeedUpdateEditValue = fEdit == nullptr;
  if (AMask.find_first_not_of(' ') == String::npos) return;
  fExpr.SetCaseInsensitive(fSettings.CaseInsensitive);
  try {
    fExpr.Compile(AMask);
  } catch (const EkcRegExprError& e) {
    String message = "Regular expression errors:";
    for (const TkcRegExprError& error : *e.Errors) message += "\r\n" + error.Text();
    throw EkcMaskEditError(message);
  }
  fHead.clear();
  fTail.clear();
}

std::unique_ptr<TkcRegExpr> TkcMaskEditRegExprMode::CreateExpression() {
  auto expr = std::make_unique<TkcRegExpr>();
  expr->SetCaseInsensitive(fSettings.CaseInsensitive);
  expr->Compile(fExpr.GetSource());
  return expr;
}

void TkcMaskEditRegExprMode::Synchronize() {
  const kcChars text = kcToChars(fEdit->GetEditText());
  if (!((fHead.empty() && fTail.empty() && !text.empty()) || fMouseAction)) return;
  fMouseAction = false;
  SplitAtCaret(text);
}

void TkcMaskEditRegExprMode::SplitAtCaret(const kcChars& text) {
  fExpr.Reset();
  fHead.clear();
  fTail = text;
  const int caret = std::min(fEdit->GetCaretPos(), static_cast<int>(text.size()));
  for (int i = 0; i < caret; ++i) {
    char32_t c = fTail.front();
    fExpr.Next(c);
    fHead.push_back(fTail.front());
    fTail.erase(0, 1);
  }
}

void TkcMaskEditRegExprMode::CutSelection() {
  fSelect.clear();
  fCut = false;
  const int start = fEdit->GetSelStart(), length = fEdit->GetSelLength();
  if (length <= 0) return;
  const int caret = static_cast<int>(fHead.size());
  if (start == caret) {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), fTail.size());
    fSelect = fTail.substr(0, n);
    fTail.erase(0, n);
    fBeginCursor = true;
  } else {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), fHead.size());
    fSelect = fHead.substr(fHead.size() - n);
    for (std::size_t i = 0; i < n; ++i) fExpr.Prev();
    fHead.erase(fHead.size() - n);
    fBeginCursor = false;
  }
  fCut = true;
}

void TkcMaskEditRegExprMode::RemoveSelection() {
  CutSelection();
  fSelect.clear();
  fCut = false;
}

void TkcMaskEditRegExprMode::UndoCutSelection() {
  if (!fCut) return;
  if (fBeginCursor) {
    fTail = fSelect + fTail;
  } else {
    for (char32_t c : fSelect) {
      char32_t ch = c;
      fExpr.Next(ch);
      fHead.push_back(c);
    }
  }
  fSelect.clear();
  fCut = false;
}

bool TkcMaskEditRegExprMode::TailFits() {
  std::size_t fed = 0;
  for (char32_t c : fTail) {
    char32_t ch = c;
    if (!fExpr.Next(ch)) break;
    ++fed;
  }
  for (std::size_t i = 0; i < fed; ++i) fExpr.Prev();
  return fed == fTail.size();
}

void TkcMaskEditRegExprMode::DropTail() {
  fEdit->SetEditText(kcFromChars(fHead));
  fEdit->SetSelection(static_cast<int>(fHead.size()), 0);
  fTail.clear();
}

bool TkcMaskEditRegExprMode::PressSymbol(char32_t& ACh) {
  if (!fExpr.IsCompiled()) return true;  // no mask: plain editing
  Synchronize();
  CutSelection();
  char32_t c = ACh;
  if (!fExpr.Next(c)) {
    UndoCutSelection();
    RefuseChar();
    return false;
  }
  fHead.push_back(c);
  ACh = c;
  const bool cut = fCut;
  fSelect.clear();
  fCut = false;
  if (TailFits()) return true;
  if (cut) fEdit->SendKey(VK_DELETE);
  fEdit->SendChar(c);
  DropTail();
  return false;
}

bool TkcMaskEditRegExprMode::KeepOrDropTail(bool ABackspace) {
  if (TailFits()) return true;  // the edit's own removal keeps text and automaton in step
  if (ABackspace)
    fEdit->SendChar(U'\b');
  else
    fEdit->SendKey(VK_DELETE);
  DropTail();
  return false;
}

bool TkcMaskEditRegExprMode::PressBackspace() {
  if (!fExpr.IsCompiled()) return true;
  Synchronize();
  if (fEdit->GetSelLength() > 0) {
    RemoveSelection();
  } else {
    if (fHead.empty()) return false;
    fExpr.Prev();
    fHead.pop_back();
  }
  return KeepOrDropTail(true);
}

bool TkcMaskEditRegExprMode::PressDelete() {
  if (!fExpr.IsCompiled()) return true;
  Synchronize();
  if (fEdit->GetSelLength() > 0) {
    RemoveSelection();
  } else {
    if (fTail.empty()) return false;
    fTail.erase(0, 1);
  }
  return KeepOrDropTail(false);
}

bool TkcMaskEditRegExprMode::PressLeft(bool AShift) {
  if (!fExpr.IsCompiled()) return true;
  Synchronize();
  const int start = fEdit->GetSelStart(), length = fEdit->GetSelLength();
  const int caret = static_cast<int>(fHead.size());
  int steps = 1;
  if (!AShift && length > 0) steps = start + length == caret ? length : 0;
  for (int i = 0; i < steps && !fHead.empty(); ++i) {
    fExpr.Prev();
    fTail.insert(fTail.begin(), fHead.back());
    fHead.pop_back();
  }
  return true;
}

bool TkcMaskEditRegExprMode::PressRight(bool AShift) {
  if (!fExpr.IsCompiled()) return true;
  Synchronize();
  const int start = fEdit->GetSelStart(), length = fEdit->GetSelLength();
  const int caret = static_cast<int>(fHead.size());
  int steps = 1;
  if (!AShift && length > 0) steps = start == caret ? length : 0;
  for (int i = 0; i < steps && !fTail.empty(); ++i) {
    char32_t c = fTail.front();
    fExpr.Next(c);
    fHead.push_back(fTail.front());
    fTail.erase(0, 1);
  }
  return true;
}

bool TkcMaskEditRegExprMode::PressHome(bool) {
  if (!fExpr.IsCompiled()) return true;
  Synchronize();
  fTail = fHead + fTail;
  fHead.clear();
  fExpr.Reset();
  return true;
}

bool TkcMaskEditRegExprMode::PressEnd(bool) {
  if (!fExpr.IsCompiled()) return true;
  Synchronize();
  for (char32_t c : fTail) {
    char32_t ch = c;
    fExpr.Next(ch);
    fHead.push_back(c);
  }
  fTail.clear();
  return true;
}

void TkcMaskEditRegExprMode::PrepareSelectAll() { PressEnd(false); }

bool TkcMaskEditRegExprMode::IsTextValid(const String& AText) {
  if (AText.empty()) return true;
  if (!fExpr.IsCompiled()) return true;
  std::unique_ptr<TkcRegExpr> expr = CreateExpression();
  for (char32_t c : kcToChars(AText))
    if (!expr->Next(c)) return false;
  return fSettings.IgnoreMaskBlank || expr->IsFinal();
}

String TkcMaskEditRegExprMode::FormatText(const String& AText, bool) {
  if (!fExpr.IsCompiled()) return AText;
  fExpr.Reset();
  const String result = fExpr.FilterText(AText);
  fExpr.Reset();
  fHead.clear();
  fTail.clear();
  return result;
}

void TkcMaskEditRegExprMode::PastePreparing() { fPasteStart = fEdit->GetSelStart(); }

void TkcMaskEditRegExprMode::TextAssigned(const String& AText) {
  if (!fExpr.IsCompiled()) return;
  fExpr.Reset();
  const kcChars text = kcToChars(AText);
  fHead.clear();
  fTail = text;
  if (ClipboardTextLength > 0) {
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(fPasteStart + ClipboardTextLength));
    for (std::size_t i = 0; i < n; ++i) {
      char32_t c = text[i];
      fExpr.Next(c);
    }
    fHead = text.substr(0, n);
    fTail = text.substr(n);
    ClipboardTextLength = 0;
  }
}

void TkcMaskEditRegExprMode::RefreshFromEditValue() {
  TkcMaskEditCustomMode::RefreshFromEditValue();
  if (!fEdit || !fExpr.IsCompiled()) return;
  fHead = kcToChars(fEdit->GetEditText());
  fTail.clear();
  fEdit->SetSelection(static_cast<int>(fHead.size()), 0);
  fExpr.Reset();
  for (char32_t c : fHead) {
    char32_t ch = c;
    fExpr.Next(ch);
  }
}

// ---- Extended mode ---------------------------------------------------------------------------
// The live automaton always stands where the head's characters, one step each, take a fresh
// one: completion runs only where a forced run is wanted, and the characters it gives are put
// into the text (or passed over where the text already holds them) as they are stepped over.

TkcMaskEditRegExprExMode::TkcMaskEditRegExprExMode(IkcMaskEditHost* AEdit, const TkcMaskModeSettings& ASettings)
    : TkcMaskEditRegExprMode(AEdit, ASettings) {
  fExpr.OnCharAppended = [this](char32_t c) { fUpdate.push_back(c); };
  fExpr.OnCharRemoved = [this](char32_t) { ++fDeleteNumber; };
}

// The tail is tried on a fresh expression behind the head, leaving the live one where it is.
bool TkcMaskEditRegExprExMode::TailFits() {
  if (fTail.empty()) return true;
  std::unique_ptr<TkcRegExpr> expr = CreateExpression();
  for (char32_t c : fHead + fTail)
    if (!expr->Next(c)) return false;
  return true;
}

kcChars TkcMaskEditRegExprExMode::Complete() {
  fUpdate.clear();
  fExpr.Automat()->AutoCompleteForward();
  kcChars forced;
  forced.swap(fUpdate);
  return forced;
}

bool TkcMaskEditRegExprExMode::SameChar(char32_t A, char32_t B) const {
  return A == B || (fSettings.CaseInsensitive && kcUpperChar(A) == kcUpperChar(B));
}

void TkcMaskEditRegExprExMode::PlaceForced(const kcChars& AForced, bool AInsert) {
  std::size_t placed = 0;
  for (; placed < AForced.size(); ++placed) {
    const char32_t c = AForced[placed];
    if (!fTail.empty() && fTail.front() == c) {
      fTail.erase(0, 1);
    } else if (AInsert || fTail.empty()) {
      fEdit->SetSelection(static_cast<int>(fHead.size()), 0);
      fEdit->SendChar(c);
    } else {
      break;
    }
    fHead.push_back(c);
  }
  for (std::size_t i = placed; i < AForced.size(); ++i) fExpr.Prev();
  if (placed == 0) return;
  fEdit->SetSelection(static_cast<int>(fHead.size()), 0);
  fTypeOver = AForced.substr(0, placed);
  fTypeOverHead = fHead;
}

void TkcMaskEditRegExprExMode::SkipForced() { PlaceForced(Complete(), false); }

// Typing what completion has just put in before the caret types over it: "2024" completed to
// "2024. " and then typed ". " stays "2024. ", where the blank would otherwise be taken as the
// next field's (a Korean time's optional marker).
bool TkcMaskEditRegExprExMode::TypeOver(char32_t ACh) {
  const bool over = !fTypeOver.empty() && fEdit->GetSelLength() == 0 && fHead == fTypeOverHead &&
                    SameChar(ACh, fTypeOver.front());
  if (over)
    fTypeOver.erase(0, 1);
  else
    fTypeOver.clear();
  return over;
}

// An empty head and tail also resynchronise an empty text, so that the forced start is filled in.
// The text is read up to the caret; where it cannot be read that far (a field typed over keeps
// the old text after it until it is complete), the head ends where reading stops, or at the
// start of a selection that begins before it, which typing then replaces.
void TkcMaskEditRegExprExMode::Synchronize() {
  const kcChars text = kcToChars(fEdit->GetEditText());
  if (!((fHead.empty() && fTail.empty()) || fMouseAction)) return;
  fMouseAction = false;
  fTypeOver.clear();
  fExpr.Reset();
  const int caret = std::min(fEdit->GetCaretPos(), static_cast<int>(text.size()));
  int read = 0;
  for (; read < caret; ++read)
    if (!fExpr.Next(text[static_cast<std::size_t>(read)])) break;
  int split = read;
  if (read < caret) {
    const int selStart = fEdit->GetSelStart();
    if (fEdit->GetSelLength() > 0 && selStart <= read)
      split = selStart;
    else
      fEdit->SetSelection(read, 0);
  }
  for (int i = read; i > split; --i) fExpr.Prev();
  fHead = text.substr(0, static_cast<std::size_t>(split));
  fTail = text.substr(static_cast<std::size_t>(split));
  if (fEdit->GetSelLength() == 0) SkipForced();  // a selection stays as it was made
}

bool TkcMaskEditRegExprExMode::TailCanFollow(const kcChars& ATail) {
  return ATail.empty() || fExpr.Automat()->CanFollow(ATail, fExpr.CaseInsensitive());
}

void TkcMaskEditRegExprExMode::FitTail() {
  if (TailCanFollow(fTail)) return;
  std::size_t drop = 1;
  while (drop < fTail.size() && !TailCanFollow(fTail.substr(drop))) ++drop;
  fTail.erase(0, drop);
  fEdit->SetEditText(kcFromChars(fHead + fTail));
  fEdit->SetSelection(static_cast<int>(fHead.size()), 0);
}

bool TkcMaskEditRegExprExMode::StepIntoTail(std::size_t ACount) {
  ACount = std::min(ACount, fTail.size());
  std::size_t fed = 0;
  while (fed < ACount) {
    char32_t c = fTail[fed];
    if (!fExpr.Next(c)) break;
    ++fed;
  }
  if (fed < ACount || !TailCanFollow(fTail.substr(fed))) {
    for (std::size_t i = 0; i < fed; ++i) fExpr.Prev();
    return false;
  }
  fHead += fTail.substr(0, fed);
  fTail.erase(0, fed);
  return true;
}

// A removal the tail no longer fits behind is made here, and the tail kept where it can follow.
bool TkcMaskEditRegExprExMode::KeepOrDropTail(bool ABackspace) {
  if (TailFits()) return true;
  if (ABackspace)
    fEdit->SendChar(U'\b');
  else
    fEdit->SendKey(VK_DELETE);
  FitTail();
  return false;
}

// End stops before a character the text cannot be read on with: the rest of a field being typed.
bool TkcMaskEditRegExprExMode::PressEnd(bool AShift) {
  if (!fExpr.IsCompiled()) return true;
  Synchronize();
  if (StepIntoTail(fTail.size())) return true;
  const int selStart = fEdit->GetSelStart(), selEnd = selStart + fEdit->GetSelLength();
  const int anchor = fEdit->GetCaretPos() == selEnd ? selStart : selEnd;
  while (!fTail.empty() && StepIntoTail(1)) continue;
  const int caret = static_cast<int>(fHead.size());
  if (AShift)
    fEdit->SetSelection(std::min(anchor, caret), std::abs(caret - anchor));
  else
    fEdit->SetSelection(caret, 0);
  return false;
}

bool TkcMaskEditRegExprExMode::PressHome(bool) {
  if (!fExpr.IsCompiled()) return true;
  Synchronize();
  fTail = fHead + fTail;
  fHead.clear();
  fExpr.Reset();
  fEdit->SetSelection(0, 0);
  SkipForced();
  return false;
}

// Left and Right move over the forced characters beside the caret too, so that the caret never
// rests inside a forced run.
bool TkcMaskEditRegExprExMode::PressLeft(bool AShift) {
  if (!fExpr.IsCompiled()) return true;
  Synchronize();
  if (AShift || fEdit->GetSelLength() > 0) return TkcMaskEditRegExprMode::PressLeft(AShift);
  if (fHead.empty()) return false;
  fDeleteNumber = 0;
  fExpr.Prev();
  fExpr.Automat()->StepBackForced();
  const std::size_t count = std::min(static_cast<std::size_t>(fDeleteNumber) + 1, fHead.size());
  fTail.insert(0, fHead.substr(fHead.size() - count));
  fHead.erase(fHead.size() - count);
  fEdit->SetSelection(static_cast<int>(fHead.size()), 0);
  if (fExpr.IsStart()) SkipForced();  // the forced start is not the user's to edit
  return false;
}

// Right does not pass a character the text cannot be read on with.
bool TkcMaskEditRegExprExMode::PressRight(bool AShift) {
  if (!fExpr.IsCompiled()) return true;
  Synchronize();
  const int length = fEdit->GetSelLength();
  if (AShift || length > 0) {
    const std::size_t steps = AShift ? 1 : fEdit->GetSelStart() == static_cast<int>(fHead.size()) ? length : 0;
    if (StepIntoTail(steps)) return true;
    DoBeep();
    return false;
  }
  if (fTail.empty()) return false;
  if (!StepIntoTail(1)) {
    DoBeep();
    return false;
  }
  fEdit->SetSelection(static_cast<int>(fHead.size()), 0);
  SkipForced();
  return false;
}

void TkcMaskEditRegExprExMode::CompileMask(const String& AMask) {
  TkcMaskEditRegExprMode::CompileMask(AMask);
  fUpdate.clear();
  fTypeOver.clear();
}

String TkcMaskEditRegExprExMode::GetEmptyValueText() {
  if (!fExpr.IsCompiled()) return String();
  std::unique_ptr<TkcRegExpr> expr = CreateExpression();
  kcChars forced;
  expr->OnCharAppended = [&forced](char32_t c) { forced.push_back(c); };
  expr->SetUpdateOn(true);
  return kcFromChars(forced);
}

// The text's own characters come first: a forced character is filled in only where the next
// one cannot follow without it ("1234" under "\d\d/\d\d"), never between characters that
// follow each other already. A forced run at the end is filled in.
String TkcMaskEditRegExprExMode::FormatText(const String& AText, bool) {
  if (!fExpr.IsCompiled()) return AText;
  std::unique_ptr<TkcRegExpr> expr = CreateExpression();
  kcChars appended, result;
  expr->OnCharAppended = [&appended](char32_t c) { appended.push_back(c); };
  const auto complete = [&] {
    appended.clear();
    expr->Automat()->AutoCompleteForward();
    return appended;
  };
  for (char32_t c : kcToChars(AText)) {
    char32_t ch = c;
    if (expr->Next(ch)) {
      result.push_back(ch);
      continue;
    }
    const kcChars forced = complete();
    if (!forced.empty() && expr->Next(ch)) {
      result += forced;
      result.push_back(ch);
    } else {
      for (std::size_t i = 0; i < forced.size(); ++i) expr->Prev();
    }
  }
  return kcFromChars(result + complete());
}

bool TkcMaskEditRegExprExMode::IsTextValid(const String& AText) {
  if (AText == GetEmptyValueText()) return true;
  return TkcMaskEditRegExprMode::IsTextValid(AText);
}

bool TkcMaskEditRegExprExMode::PressSymbol(char32_t& ACh) {
  if (!fExpr.IsCompiled()) return true;
  Synchronize();
  if (TypeOver(ACh)) return false;
  CutSelection();
  // The forced run at the caret: its first character typed where the text already holds it
  // passes over it; a character that can only follow the run gets the run put in first.
  const kcChars forced = Complete();
  for (std::size_t i = 0; i < forced.size(); ++i) fExpr.Prev();
  if (!fCut && !forced.empty() && !fTail.empty() && fTail.front() == forced.front() &&
      SameChar(ACh, forced.front())) {
    fExpr.Next(forced.front());
    fHead.push_back(fTail.front());
    fTail.erase(0, 1);
    fEdit->SetSelection(static_cast<int>(fHead.size()), 0);
    SkipForced();
    return false;
  }
  char32_t c = ACh;
  kcChars before;
  if (!fExpr.Next(c)) {
    for (char32_t f : forced) fExpr.Next(f);
    c = ACh;
    if (forced.empty() || !fExpr.Next(c)) {
      for (std::size_t i = 0; i < forced.size(); ++i) fExpr.Prev();
      UndoCutSelection();
      RefuseChar();
      return false;
    }
    before = forced;  // the automaton stands after the run and the character
  }
  if (fCut) fEdit->SendKey(VK_DELETE);
  fSelect.clear();
  fCut = false;
  PlaceForced(before, true);
  fHead.push_back(c);
  fEdit->SetSelection(static_cast<int>(fHead.size()) - 1, 0);
  fEdit->SendChar(c);
  fTypeOver.clear();
  PlaceForced(Complete(), true);
  if (!TailFits()) FitTail();
  return false;
}

bool TkcMaskEditRegExprExMode::PressBackspace() {
  if (!fExpr.IsCompiled()) return true;
  Synchronize();
  fTypeOver.clear();
  if (fEdit->GetSelLength() > 0) return TkcMaskEditRegExprMode::PressBackspace();
  if (fHead.empty() || fExpr.IsStart() || kcFromChars(fHead) == GetEmptyValueText()) {
    DoBeep();  // the forced start stays
    return false;
  }
  // The character before the caret goes with the forced run it completed. A tail that was
  // waiting for its field to be completed may go on waiting behind the shorter head.
  const bool waiting = !TailFits();
  fDeleteNumber = 0;
  fExpr.Automat()->StepBackForced();
  fExpr.Prev();
  const int count = std::min(fDeleteNumber + 1, static_cast<int>(fHead.size()));
  const kcChars removed = fHead.substr(fHead.size() - static_cast<std::size_t>(count));
  fHead.erase(fHead.size() - static_cast<std::size_t>(count));
  if (!TailFits() && !(waiting && TailCanFollow(fTail))) {
    // The text after the caret would not fit behind the shorter head: a deletion the mask
    // cannot make leaves the text, and the automaton steps forward to where it was.
    fHead += removed;
    for (char32_t c : removed) fExpr.Next(c);
    DoBeep();
    return false;
  }
  for (int i = 0; i < count; ++i) fEdit->SendChar(U'\b');
  return false;
}

// The text set from outside is split again at the caret on the next key.
void TkcMaskEditRegExprExMode::TextAssigned(const String&) {
  if (!fExpr.IsCompiled()) return;
  fExpr.Reset();
  fHead.clear();
  fTail.clear();
  fTypeOver.clear();
  ClipboardTextLength = 0;
}

void TkcMaskEditRegExprExMode::ApplyEmptyValue() {
  if (!fEdit || !fNeedUpdateEditValue) return;
  fNeedUpdateEditValue = false;
  fEdit->SetEditValue(Variant(GetEmptyValueText()));
}

std::unique_ptr<TkcMaskEditCustomMode> CreateMaskEditMode(TkcEditMaskKind AKind, IkcMaskEditHost* AEdit,
                                                          const TkcMaskModeSettings& ASettings) {
  switch (AKind) {
    case emkRegExpr: return std::make_unique<TkcMaskEditRegExprMode>(AEdit, ASettings);
    case emkRegExprEx: return std::make_unique<TkcMaskEditRegExprExMode>(AEdit, ASettings);
    default: return std::make_unique<TkcMaskEditStandardMode>(AEdit, ASettings);
  }
}
