#include "editor/SxEditTextBuffer.h"

#include "editor/SxEditFileEncoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

TSxEditStringList::TSxEditStringList() : fConvertTabsProc(GetBestConvertTabsProcEx(8)) {}

TSxEditStringList::~TSxEditStringList() {
  // Tearing down the list notifies nobody.
  OnChange = nullptr;
  OnChanging = nullptr;
}

void TSxEditStringList::CheckIndex(int Index, int Last) const {
  if (Index < 0 || Index > Last) throw ESxEditStringList("Invalid stringlist index " + std::to_string(Index));
}

String TSxEditStringList::Get(int Index) const {
  if (Index < 0 || Index >= GetCount()) return String();
  return fList[static_cast<std::size_t>(Index)].Text;
}

TObject* TSxEditStringList::GetObject(int Index) const {
  if (Index < 0 || Index >= GetCount()) return nullptr;
  return fList[static_cast<std::size_t>(Index)].Data;
}

namespace {
// A byte that continues a sequence: a character never starts there, unless it stands alone.
bool IsContinuation(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

// The characters of UTF-8 text as a walk of the line counts them: a valid sequence is one, and
// so is every byte outside one (a lone lead or continuation byte).
int CountChars(std::string_view t) {
  int c = 0;
  for (std::size_t p = 0; p < t.size(); ++c)
    p += static_cast<unsigned char>(t[p]) < 0x80 ? 1 : static_cast<std::size_t>(SxCharBytes(t, p));
  return c;
}

// The characters of bytes [From, To) of a line whose index is up to date.
int CharsIn(const TSxLineIndex& idx, std::string_view s, std::size_t From, std::size_t To);

// ASCII without tabs: characters are bytes and columns. In passes that vectorize, as a line
// (or text joined into one) can be long.
bool IsPlainText(std::string_view t) {
  unsigned char high = 0;
  for (const char b : t) high |= static_cast<unsigned char>(b);
  return !(high & 0x80) && t.find('\t') == std::string_view::npos;
}

// A long line gets room to grow when it is stored: the first keystroke that lengthens it would
// otherwise copy it whole into a new buffer.
std::size_t Room(std::size_t Bytes) { return Bytes >= 4096 ? Bytes + Bytes / 16 : Bytes; }
void GiveRoom(String& S) {
  if (Room(S.size()) > S.capacity()) S.reserve(Room(S.size()));
}
// A copy of S with that room, allocated and copied once.
String WithRoom(const String& S) {
  String s;
  s.reserve(Room(S.size()));
  s.append(S);
  return s;
}
}  // namespace

void TSxEditStringList::Grow(std::size_t Needed) {
  std::size_t cap = fList.capacity();
  if (Needed <= cap) return;
  while (cap < Needed) cap += cap <= 64 ? 16 : cap / 4;
  fList.reserve(cap);
}

void TSxEditStringList::Shrunk() {
  // Down to a small part of its room, the list gives the room back: deleting most of a large
  // text would otherwise keep a record's room for every line it deleted.
  if (fList.capacity() > 1024 && fList.size() < fList.capacity() / 4) fList.shrink_to_fit();
}

void TSxEditStringList::InsertItem(int Index, String S, TObject* Obj, TSxLineIndex* Known) {
  Grow(fList.size() + 1);
  TextChanged();
  TSxEditStringRec rec;
  if (Journaling()) Journal(TSxTextEdit{TSxTextEdit::Insert, Index, 0, {}, {}, {S}, 0});
  rec.Text = std::move(S);
  GiveRoom(rec.Text);
  rec.Data = Obj;
  if (Known) rec.Index = std::move(*Known);
  fList.insert(fList.begin() + Index, std::move(rec));
  // The longest line stays known without a rescan: one per change would make loading and
  // typing quadratic.
  if (fIndexOfLongestLine >= Index) ++fIndexOfLongestLine;
  NoteLength(Index);
}

void TSxEditStringList::NoteLength(int Index) {
  if (fIndexOfLongestLine < 0) return;
  if (ExpandedLength(Index) > ExpandedLength(fIndexOfLongestLine)) fIndexOfLongestLine = Index;
  fLongestLength = ExpandedLength(fIndexOfLongestLine);
}

int TSxEditStringList::Add(const String& S) { return AddObject(S, nullptr); }

int TSxEditStringList::AddObject(const String& S, TObject* Obj) {
  BeginUpdate();
  try {
    const int index = GetCount();
    InsertItem(index, WithRoom(S), Obj);
    Fire(OnLinesInserted, index, 1);
    EndUpdate();
    return index;
  } catch (...) {
    EndUpdate();
    throw;
  }
}

void TSxEditStringList::Insert(int Index, const String& S) {
  CheckIndex(Index, GetCount());
  BeginUpdate();
  try {
    InsertItem(Index, WithRoom(S), nullptr);
    Fire(OnLinesInserted, Index, 1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

namespace {
// The length of the common start of a and b (n bytes at most), compared in blocks first.
std::size_t CommonHead(const char* a, const char* b, std::size_t n) {
  std::size_t i = 0;
  while (i + 1024 <= n && std::memcmp(a + i, b + i, 1024) == 0) i += 1024;
  while (i + 32 <= n && std::memcmp(a + i, b + i, 32) == 0) i += 32;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}
// The length of the common end of a[0, na) and b[0, nb) (n bytes at most).
std::size_t CommonTail(const char* a, std::size_t na, const char* b, std::size_t nb, std::size_t n) {
  std::size_t i = 0;
  while (i + 1024 <= n && std::memcmp(a + na - i - 1024, b + nb - i - 1024, 1024) == 0) i += 1024;
  while (i + 32 <= n && std::memcmp(a + na - i - 32, b + nb - i - 32, 32) == 0) i += 32;
  while (i < n && a[na - i - 1] == b[nb - i - 1]) ++i;
  return i;
}
}  // namespace

void TSxEditStringList::Put(int Index, const String& S) {
  if (Index == GetCount()) {
    Add(S);
    return;
  }
  PutText(Index, String(S));
}

void TSxEditStringList::PutText(int Index, String&& S) {
  if (Index == GetCount()) {
    Add(S);
    return;
  }
  CheckIndex(Index, GetCount() - 1);
  BeginUpdate();
  try {
    auto& rec = fList[static_cast<std::size_t>(Index)];
    // The common start and end of the old and new text: an edit inside a long line keeps the
    // line's index, and tells where it happened.
    const String& old = rec.Text;
    const std::size_t n = std::min(old.size(), S.size());
    std::size_t head = CommonHead(old.data(), S.data(), n);
    while (head > 0 && head < S.size() && (static_cast<unsigned char>(S[head]) & 0xC0) == 0x80) --head;
    while (head > 0 && head < old.size() && (static_cast<unsigned char>(old[head]) & 0xC0) == 0x80) --head;
    std::size_t tail = CommonTail(old.data(), old.size(), S.data(), S.size(), n - head);
    while (tail > 0 && (static_cast<unsigned char>(S[S.size() - tail]) & 0xC0) == 0x80) --tail;
    const std::size_t oldBytes = old.size() - head - tail, newBytes = S.size() - head - tail;
    LineIndex(Index);
    TextChanged();
    if (Journaling())
      Journal(TSxTextEdit{TSxTextEdit::Edit, Index, head, old.substr(head, oldBytes), S.substr(head, newBytes), {}, 0});
    String before = std::move(S);
    std::swap(rec.Text, before);
    LineEdited(Index, head, oldBytes, CountChars(std::string_view(before).substr(head, oldBytes)), newBytes);
    Fire(OnLinesChanged, Index, 1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TSxEditStringList::EditLine(int Index, std::size_t Byte, std::size_t Count, std::string_view Text,
                                 std::string_view More) {
  CheckIndex(Index, GetCount() - 1);
  BeginUpdate();
  try {
    auto& rec = fList[static_cast<std::size_t>(Index)];
    LineIndex(Index);
    TextChanged();
    String& t = rec.Text;
    // An end of the edit at a continuation byte (in the old text or the new) may join bytes on
    // its two sides into one sequence or part them: the index counts again from the nearest
    // bytes around it that start a character whatever stands beside them.
    std::size_t from = Byte, to = Byte + Count;
    const char* first = !Text.empty() ? Text.data() : !More.empty() ? More.data() : to < t.size() ? t.data() + to : nullptr;
    if ((Byte < t.size() && IsContinuation(t[Byte])) || (first && IsContinuation(*first)))
      while (from > 0 && IsContinuation(t[--from])) {
      }
    while (to < t.size() && IsContinuation(t[to])) ++to;
    const int oldChars = CharsIn(rec.Index, rec.Text, from, to);
    if (Journaling()) {
      String inserted(Text);
      inserted.append(More);
      Journal(TSxTextEdit{TSxTextEdit::Edit, Index, Byte, t.substr(Byte, Count), std::move(inserted), {}, 0});
    }
    if (More.empty()) {
      t.replace(Byte, Count, Text);
    } else if (Byte + Count == t.size()) {
      t.resize(Byte);
      t.append(Text).append(More);
    } else {
      // One gap for both pieces: the text after them moves once.
      t.replace(Byte, Count, Text.size() + More.size(), '\0');
      std::copy(Text.begin(), Text.end(), t.begin() + static_cast<std::ptrdiff_t>(Byte));
      std::copy(More.begin(), More.end(), t.begin() + static_cast<std::ptrdiff_t>(Byte + Text.size()));
    }
    LineEdited(Index, from, to - from, oldChars, to - from - Count + Text.size() + More.size());
    Fire(OnLinesChanged, Index, 1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

namespace {
// A value set for one call only (the line being joined, the line being cut), then put back.
template <typename T>
struct ScopedValue {
  T& slot;
  T old;
  ScopedValue(T& Slot, T Value) : slot(Slot), old(Slot) { slot = Value; }
  ~ScopedValue() { slot = old; }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;
};
// The changes a call makes through other calls are journaled as its own one.
struct QuietJournal {
  int& depth;
  explicit QuietJournal(int& Depth) : depth(Depth) { ++depth; }
  ~QuietJournal() { --depth; }
  QuietJournal(const QuietJournal&) = delete;
  QuietJournal& operator=(const QuietJournal&) = delete;
};
}  // namespace

void TSxEditStringList::JoinLines(int Index, std::string_view Between) {
  CheckIndex(Index, GetCount() - 2);
  BeginUpdate();
  try {
    const std::size_t i = static_cast<std::size_t>(Index);
    if (Journaling())
      Journal(TSxTextEdit{TSxTextEdit::Join, Index, fList[i].Text.size(), {}, String(Between), {}, 0});
    const QuietJournal quiet(fJournalQuiet);
    // The other line's text goes in from where it is (not copied first).
    // A joined line's index is taken over only where no sequence runs across a seam.
    const String& upper = fList[i].Text;
    const String& lower = fList[i + 1].Text;
    const bool clean = (Between.empty() || !IsContinuation(Between.front())) &&
                       (lower.empty() || !IsContinuation(lower.front()));
    if (fList[i + 1].Text.size() > fList[i].Text.size()) {
      // The joined line starts as the first did: its start range is known while it changes.
      fList[i + 1].Range = fList[i].Range;
      // The joined text's marks are the first line's own: not walked again.
      {
        const ScopedValue joined(fJoined, {clean ? &fList[i] : nullptr, 0});
        EditLine(Index + 1, 0, 0, fList[i].Text, Between);
      }
      fList[i + 1].Data = fList[i].Data;
      Delete(Index);
    } else {
      {
        const ScopedValue joined(fJoined, {clean ? &fList[i + 1] : nullptr, upper.size() + Between.size()});
        EditLine(Index, fList[i].Text.size(), 0, Between, fList[i + 1].Text);
      }
      Delete(Index + 1);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TSxEditStringRec TSxEditStringList::CutPart(TSxEditStringRec& Whole, std::size_t Byte, bool First) {
  TSxEditStringRec part;
  const std::size_t from = First ? 0 : Byte, n = First ? Byte : Whole.Text.size() - Byte;
  part.Text.reserve(Room(n));
  part.Text.append(Whole.Text, from, n);
  const TSxLineIndex& idx = LineIndexOf(Whole);
  if (part.Text.size() <= static_cast<std::size_t>(TSxLineIndex::kStep)) return part;  // walked when needed
  // A cut inside a sequence (or before a lone continuation byte) counts differently alone.
  if (Byte < Whole.Text.size() && IsContinuation(Whole.Text[Byte])) return part;
  // The line's index, changed as by an edit that removes the other part.
  part.Index.Valid = true;
  part.Index.Plain = idx.Plain;
  part.Index.Chars = idx.Chars;
  if (idx.Marks) part.Index.Marks = std::make_unique<TSxLineIndex::MarkList>(*idx.Marks);
  const std::string_view other = First ? std::string_view(Whole.Text).substr(Byte) : std::string_view(Whole.Text).substr(0, Byte);
  int at = 0, newChars = 0;
  const int otherChars = First ? CharsIn(idx, Whole.Text, Byte, Whole.Text.size()) : CharsIn(idx, Whole.Text, 0, Byte);
  if (!UpdateIndex(part, First ? Byte : 0, other.size(), otherChars, 0, at, newChars)) part.Index = TSxLineIndex();
  return part;
}

void TSxEditStringList::SplitLine(int Index, std::size_t Byte) {
  CheckIndex(Index, GetCount() - 1);
  BeginUpdate();
  try {
    const std::size_t i = static_cast<std::size_t>(Index);
    const std::size_t size = fList[i].Text.size();
    if (Journaling()) Journal(TSxTextEdit{TSxTextEdit::Split, Index, Byte, {}, {}, {}, 0});
    const QuietJournal quiet(fJournalQuiet);
    if (size - Byte > Byte) {
      // The new line's index is taken from the line's: it is not walked again.
      TSxEditStringRec head = CutPart(fList[i], Byte, true);
      InsertItem(Index, std::move(head.Text), nullptr, &head.Index);
      {
        const ScopedValue cutting(fCuttingFrom, Index + 1);
        Fire(OnLinesInserted, Index, 1);
      }
      std::swap(fList[i].Data, fList[i + 1].Data);
      fList[i].Range = fList[i + 1].Range;
      EditLine(Index + 1, 0, Byte, std::string_view());
    } else {
      TSxEditStringRec tail = CutPart(fList[i], Byte, false);
      InsertItem(Index + 1, std::move(tail.Text), nullptr, &tail.Index);
      {
        const ScopedValue cutting(fCuttingFrom, Index);
        Fire(OnLinesInserted, Index + 1, 1);
      }
      EditLine(Index, Byte, size - Byte, std::string_view());
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TSxEditStringList::LineEdited(int Index, std::size_t Byte, std::size_t OldBytes, int OldChars,
                                   std::size_t NewBytes) {
  auto& rec = fList[static_cast<std::size_t>(Index)];
  // A line without tabs that got none stays without: its marks are not all asked again.
  const bool noTabs = (rec.Flags & lfHasNoTabs) &&
                      std::string_view(rec.Text).substr(Byte, NewBytes).find('\t') == std::string_view::npos;
  const int oldLength = rec.Flags & lfExpandedLengthUnknown ? -1 : rec.ExpandedLength;
  rec.Flags = noTabs ? lfExpandedLengthUnknown | lfHasNoTabs : lfExpandedLengthUnknown;
  rec.ExpandedLength = -1;
  int at = 0, newChars = 0;
  TEndMove end;
  if (UpdateIndex(rec, Byte, OldBytes, OldChars, NewBytes, at, newChars, &end)) {
    fLastEdit = TSxInLineEdit{Index, fTextSerial, at, OldChars, newChars, Byte, OldBytes, NewBytes};
    if (fJoined.Rec) fLastEdit.Joined = fJoined.Rec < &rec ? -1 : 1;
    // The new width where the walk of the edit tells it: the line's end is not walked to again.
    const int length = end.Col >= 0 ? end.Col : end.Shifted && oldLength >= 0 ? oldLength + end.Shift : -1;
    if (length >= 0) KnownLength(rec, length);
  } else {
    rec.Index.Valid = false;
  }
  {
    if (fIndexOfLongestLine == Index) {
      // Still the longest when it did not shrink below the old length; else rescan lazily.
      const int old = fLongestLength;
      if (ExpandedLength(Index) < old) fIndexOfLongestLine = -1;
    } else {
      NoteLength(Index);
    }
    if (fIndexOfLongestLine >= 0) fLongestLength = ExpandedLength(fIndexOfLongestLine);
  }
}

void TSxEditStringList::PutObject(int Index, TObject* Obj) {
  CheckIndex(Index, GetCount() - 1);
  BeginUpdate();
  fList[static_cast<std::size_t>(Index)].Data = Obj;
  EndUpdate();
}

void TSxEditStringList::Delete(int Index) {
  CheckIndex(Index, GetCount() - 1);
  BeginUpdate();
  try {
    if (Journaling()) JournalLines(TSxTextEdit::Delete, Index, 1);
    fList.erase(fList.begin() + Index);
    Shrunk();
    TextChanged();
    if (fIndexOfLongestLine == Index)
      fIndexOfLongestLine = -1;
    else if (fIndexOfLongestLine > Index)
      --fIndexOfLongestLine;
    Fire(OnLinesDeleted, Index, 1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TSxEditStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1, GetCount() - 1);
  CheckIndex(Index2, GetCount() - 1);
  BeginUpdate();
  if (Journaling()) Journal(TSxTextEdit{TSxTextEdit::Exchange, Index1, 0, {}, {}, {}, Index2});
  std::swap(fList[static_cast<std::size_t>(Index1)], fList[static_cast<std::size_t>(Index2)]);
  TextChanged();
  if (fIndexOfLongestLine == Index1)
    fIndexOfLongestLine = Index2;
  else if (fIndexOfLongestLine == Index2)
    fIndexOfLongestLine = Index1;
  EndUpdate();
}

void TSxEditStringList::Clear() {
  if (!fList.empty()) {
    BeginUpdate();
    try {
      if (Journaling()) JournalLines(TSxTextEdit::Delete, 0, GetCount());
      std::vector<TSxEditStringRec>().swap(fList);
      TextChanged();
      fIndexOfLongestLine = -1;
      if (OnCleared) OnCleared(this);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  }
  fIndexOfLongestLine = -1;
}

void TSxEditStringList::AddStrings(TStrings* Strings) {
  if (!Strings || Strings->Count() == 0) return;
  BeginUpdate();
  try {
    const int first = GetCount(), n = Strings->Count();
    const std::size_t want = static_cast<std::size_t>(first + n + 15) / 16 * 16;
    if (want > fList.capacity()) fList.reserve(want);
    for (int i = 0; i < n; ++i) {
      TSxEditStringRec rec;
      rec.Text = Strings->Get(i);
      GiveRoom(rec.Text);
      rec.Data = Strings->GetObject(i);
      fList.push_back(std::move(rec));
    }
    if (Journaling()) JournalLines(TSxTextEdit::Insert, first, n);
    fIndexOfLongestLine = -1;
    TextChanged();
    Fire(OnLinesInserted, first, n);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

String TSxEditStringList::Text() const {
  if (fList.empty()) return String();
  std::size_t size = 2 * (fList.size() - 1);
  for (const auto& rec : fList) size += rec.Text.size();
  String out;
  out.reserve(size);
  for (std::size_t i = 0; i < fList.size(); ++i) {
    if (i) out += "\r\n";
    out += fList[i].Text;
  }
  return out;
}

void TSxEditStringList::DoSetCapacity(int NewCapacity) {
  if (NewCapacity < GetCount()) throw EListError("Stringlist capacity cannot be smaller than count");
  if (static_cast<std::size_t>(NewCapacity) > fList.capacity()) {
    fList.reserve(static_cast<std::size_t>(NewCapacity));
  } else if (static_cast<std::size_t>(NewCapacity) < fList.capacity()) {
    std::vector<TSxEditStringRec> copy;
    copy.reserve(static_cast<std::size_t>(NewCapacity));
    for (auto& rec : fList) copy.push_back(std::move(rec));
    fList.swap(copy);
  }
}

void TSxEditStringList::SetUpdateState(bool Updating) {
  // Every change happens inside an update.
  Changed();
  if (Updating) {
    if (OnChanging) OnChanging(this);
  } else {
    if (OnChange) OnChange(this);
  }
}

void TSxEditStringList::InsertLines(int Index, int NumLines) {
  CheckIndex(Index, GetCount());
  if (NumLines <= 0) return;
  BeginUpdate();
  try {
    // Grows geometrically rather than to the exact size, so that a run of single-line
    // inserts does not reallocate every time.
    Grow(fList.size() + static_cast<std::size_t>(NumLines));
    if (Journaling())
      Journal(TSxTextEdit{TSxTextEdit::Insert, Index, 0, {}, {}, TSxLineTexts(static_cast<std::size_t>(NumLines)), 0});
    fList.insert(fList.begin() + Index, static_cast<std::size_t>(NumLines), TSxEditStringRec{});
    TextChanged();
    if (fIndexOfLongestLine >= Index) fIndexOfLongestLine += NumLines;
    Fire(OnLinesInserted, Index, NumLines);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TSxEditStringList::DeleteLines(int Index, int NumLines) {
  if (NumLines <= 0) return;
  CheckIndex(Index, GetCount());
  const int count = std::min(NumLines, GetCount() - Index);
  BeginUpdate();
  try {
    if (Journaling()) JournalLines(TSxTextEdit::Delete, Index, count);
    fList.erase(fList.begin() + Index, fList.begin() + Index + count);
    Shrunk();
    TextChanged();
    if (fIndexOfLongestLine >= Index + count)
      fIndexOfLongestLine -= count;
    else if (fIndexOfLongestLine >= Index)
      fIndexOfLongestLine = -1;
    Fire(OnLinesDeleted, Index, count);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TSxEditStringList::JournalLines(TSxTextEdit::TKind Kind, int Index, int Count) {
  // In lists of at most TSxLineTexts::kMaxBytes bytes each: the lines of an insertion where they
  // now stand, those of a deletion each from where the one before took its lines out.
  const std::size_t end = static_cast<std::size_t>(Index) + static_cast<std::size_t>(Count);
  for (std::size_t i = static_cast<std::size_t>(Index); i < end;) {
    std::size_t j = i, bytes = 0;
    while (j < end && (j == i || bytes + fList[j].Text.size() <= TSxLineTexts::kMaxBytes))
      bytes += fList[j++].Text.size();
    TSxTextEdit e{Kind, Kind == TSxTextEdit::Insert ? static_cast<int>(i) : Index, 0, {}, {}, {}, 0};
    e.Lines.Reserve(j - i, bytes);
    for (std::size_t k = i; k < j; ++k) e.Lines.Add(fList[k].Text);
    Journal(std::move(e));
    i = j;
  }
}

bool TSxEditStringList::EditFits(const TSxTextEdit& E, bool Forward) const {
  const int count = GetCount();
  auto has = [&](int line, std::size_t byte, const String& bytes) {
    if (line < 0 || line >= count) return false;
    const String& t = fList[static_cast<std::size_t>(line)].Text;
    return byte <= t.size() && t.size() - byte >= bytes.size() && t.compare(byte, bytes.size(), bytes) == 0;
  };
  auto are = [&](int line, const TSxLineTexts& texts) {
    if (line < 0 || line + static_cast<int>(texts.size()) > count) return false;
    for (std::size_t k = 0; k < texts.size(); ++k)
      if (fList[static_cast<std::size_t>(line) + k].Text != texts[k]) return false;
    return true;
  };
  auto sizeIs = [&](int line, std::size_t size) {
    return line >= 0 && line < count && fList[static_cast<std::size_t>(line)].Text.size() == size;
  };
  switch (E.Kind) {
    case TSxTextEdit::Edit: return has(E.Line, E.Byte, Forward ? E.Removed : E.Inserted);
    case TSxTextEdit::Insert: return Forward ? E.Line >= 0 && E.Line <= count : are(E.Line, E.Lines);
    case TSxTextEdit::Delete: return Forward ? are(E.Line, E.Lines) : E.Line >= 0 && E.Line <= count;
    case TSxTextEdit::Join: return Forward ? E.Line + 1 < count && sizeIs(E.Line, E.Byte) : has(E.Line, E.Byte, E.Inserted);
    case TSxTextEdit::Split:
      return Forward ? has(E.Line, E.Byte, String()) : E.Line + 1 < count && sizeIs(E.Line, E.Byte);
    case TSxTextEdit::Exchange: return E.Line >= 0 && E.Line < count && E.Other >= 0 && E.Other < count;
  }
  return false;
}

void TSxEditStringList::ReplayEdit(const TSxTextEdit& E, bool Forward) {
  const QuietJournal quiet(fJournalQuiet);
  const int n = static_cast<int>(E.Lines.size());
  auto insertLines = [&] {
    BeginUpdate();
    try {
      for (int k = 0; k < n; ++k) Insert(E.Line + k, String(E.Lines[static_cast<std::size_t>(k)]));
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  };
  switch (E.Kind) {
    case TSxTextEdit::Edit:
      if (Forward)
        EditLine(E.Line, E.Byte, E.Removed.size(), E.Inserted);
      else
        EditLine(E.Line, E.Byte, E.Inserted.size(), E.Removed);
      break;
    case TSxTextEdit::Insert:
      if (Forward)
        insertLines();
      else
        DeleteLines(E.Line, n);
      break;
    case TSxTextEdit::Delete:
      if (Forward)
        DeleteLines(E.Line, n);
      else
        insertLines();
      break;
    case TSxTextEdit::Join:
      if (Forward) {
        JoinLines(E.Line, E.Inserted);
      } else {
        BeginUpdate();
        try {
          SplitLine(E.Line, E.Byte + E.Inserted.size());
          if (!E.Inserted.empty()) EditLine(E.Line, E.Byte, E.Inserted.size(), std::string_view());
        } catch (...) {
          EndUpdate();
          throw;
        }
        EndUpdate();
      }
      break;
    case TSxTextEdit::Split:
      if (Forward)
        SplitLine(E.Line, E.Byte);
      else
        JoinLines(E.Line);
      break;
    case TSxTextEdit::Exchange: Exchange(E.Line, E.Other); break;
  }
}

TSxRange TSxEditStringList::Range(int Index) const {
  if (Index < 0 || Index >= GetCount()) return 0;
  return fList[static_cast<std::size_t>(Index)].Range;
}

void TSxEditStringList::SetRange(int Index, TSxRange Value) {
  CheckIndex(Index, GetCount() - 1);
  BeginUpdate();
  fList[static_cast<std::size_t>(Index)].Range = Value;
  EndUpdate();
}

const String& TSxEditStringList::LineRef(int Index) const {
  static const String empty;
  if (Index < 0 || Index >= GetCount()) return empty;
  return fList[static_cast<std::size_t>(Index)].Text;
}

namespace {
// The column after the character at byte p that starts at column x; p moves past it. A walk
// passes the end of the cluster it is in (see SxCellsAt).
int NextColumn(const String& s, std::size_t& p, int x, int tabWidth, std::size_t* clusterEnd = nullptr) {
  int n;
  x += SxCellsAt(s, p, x, tabWidth, n, clusterEnd);
  p += static_cast<std::size_t>(n);
  return x;
}

// The mark at byte B of text that is plain up to it (a character is a byte and a column).
TSxLineIndex::Mark PlainMark(std::size_t B) {
  const int c = static_cast<int>(B);
  return TSxLineIndex::Mark{static_cast<std::uint32_t>(B), c, c, false};
}

// The mark moved on through the bytes up to `to`: character and column there.
TSxLineIndex::Mark WalkTo(const String& s, TSxLineIndex::Mark m, std::size_t to, int tabWidth) {
  std::size_t clusterEnd = m.Byte;  // marks stand at cluster starts
  for (std::size_t p = m.Byte; p < to;) {
    m.Col = NextColumn(s, p, m.Col, tabWidth, &clusterEnd);
    ++m.Char;
  }
  m.Byte = static_cast<std::uint32_t>(to);
  return m;
}

// Text whose columns moved by a shift that is no whole number of tab stops: past a tab in
// [from, to) the shift becomes one. Answers the shift after the interval, walked once from its
// new column and its old one.
int ShiftAfterTab(const String& s, std::size_t from, std::size_t to, int newCol, int oldCol, int tabWidth) {
  for (std::size_t p = from; p < to;) {
    std::size_t q = p;
    newCol = NextColumn(s, q, newCol, tabWidth);
    oldCol = NextColumn(s, p, oldCol, tabWidth);
  }
  return newCol - oldCol;
}

// The number of the index's first marks for which Before holds (it holds for a start of them).
template <typename Pred>
std::size_t MarksBefore(const TSxLineIndex& idx, Pred Before) {
  return idx.Marks ? idx.Marks->CountBefore(Before) : Before(idx.At(0)) ? 1 : 0;
}

// The last mark at or before the 0-based character.
std::size_t MarkBeforeChar(const TSxLineIndex& idx, int c0) {
  const std::size_t n = MarksBefore(idx, [c0](const TSxLineIndex::Mark& m) { return m.Char <= c0; });
  return n == 0 ? 0 : n - 1;
}

int CharsIn(const TSxLineIndex& idx, std::string_view s, std::size_t From, std::size_t To) {
  if (idx.Valid && idx.Plain) return static_cast<int>(To - From);
  // A long range of a long line is counted from the marks at its ends.
  if (!idx.Valid || !idx.Marks || To - From < 4 * static_cast<std::size_t>(TSxLineIndex::kStep))
    return CountChars(s.substr(From, To - From));
  auto before = [&](std::size_t b) {
    const TSxLineIndex::Mark m = idx.At(MarksBefore(idx, [b](const TSxLineIndex::Mark& k) { return k.Byte <= b; }) - 1);
    return m.Char + CountChars(s.substr(m.Byte, b - m.Byte));
  };
  return before(To) - before(From);
}
}  // namespace

int TSxEditStringList::WalkMarks(const String& s, TSxLineIndex::Mark from, std::size_t to,
                                 std::vector<TSxLineIndex::Mark>& marks, TSxLineIndex::Mark* end) const {
  // Appends marks about every kStep characters from `from` (a mark itself) until byte `to`, each
  // at the start of a cluster (the cells after a mark then do not depend on the text before it);
  // answers the character index reached.
  std::size_t pos = from.Byte, clusterEnd = from.Byte;
  int ci = from.Char, x = from.Col, step = 0;
  for (; pos < to; ++ci, ++step) {
    if (step == 0 || (step >= TSxLineIndex::kStep && pos >= clusterEnd)) {
      marks.push_back({static_cast<std::uint32_t>(pos), ci, x, false});
      step = 0;
    }
    if (s[pos] == '\t') marks.back().Tab = true;
    x = NextColumn(s, pos, x, fTabWidth, &clusterEnd);
  }
  if (end) *end = TSxLineIndex::Mark{static_cast<std::uint32_t>(to), ci, x, false};
  return ci;
}

void TSxEditStringList::WalkMarksJoined(const String& s, TSxLineIndex::Mark From, std::size_t To,
                                         std::vector<TSxLineIndex::Mark>& Marks, TSxLineIndex::Mark& End) const {
  // Walked to where the joined line's text starts, its marks moved there, walked on from its end.
  const TSxLineIndex& known = fJoined.Rec->Index;
  const std::size_t kb = fJoined.At, ke = kb + fJoined.Rec->Text.size();
  TSxLineIndex::Mark at{};
  WalkMarks(s, From, kb, Marks, &at);
  // Its marks: the known ones, or every kStep characters of a plain line.
  const std::size_t n = known.Plain ? (ke - kb + TSxLineIndex::kStep - 1) / TSxLineIndex::kStep : known.Count();
  auto mark = [&](std::size_t k) { return known.Plain ? PlainMark(k * TSxLineIndex::kStep) : known.At(k); };
  int dCol = at.Col;
  for (std::size_t k = 0; k < n; ++k) {
    TSxLineIndex::Mark m = mark(k);
    const int oldCol = m.Col;
    m.Byte = static_cast<std::uint32_t>(m.Byte + kb);
    m.Char += at.Char;
    m.Col += dCol;
    Marks.push_back(m);
    // Past a tab the shift becomes a whole number of tab stops: walked once over the interval.
    if (m.Tab && fTabWidth > 1 && dCol % fTabWidth != 0)
      dCol = ShiftAfterTab(s, m.Byte, k + 1 < n ? mark(k + 1).Byte + kb : ke, m.Col, oldCol, fTabWidth);
  }
  const TSxLineIndex::Mark joinedEnd = WalkTo(s, Marks.empty() ? at : Marks.back(), ke, fTabWidth);
  if (ke < To)
    WalkMarks(s, joinedEnd, To, Marks, &End);
  else
    End = joinedEnd;
}

bool TSxEditStringList::UpdateIndex(TSxEditStringRec& Rec, std::size_t Byte, std::size_t OldBytes, int OldChars,
                                    std::size_t NewBytes, int& Char, int& NewChars, TEndMove* End) {
  TSxLineIndex& idx = Rec.Index;
  const String& s = Rec.Text;
  TEndMove unused;
  TEndMove& moved = End ? *End : unused;
  moved = TEndMove();
  if (!idx.Valid) return false;
  if (s.empty()) {
    // An emptied line is plain, as it would be measured afresh: a line joined to it later is
    // then known to bring no text to walk.
    idx = TSxLineIndex();
    idx.Valid = idx.Plain = true;
    Char = NewChars = 0;
    moved.Col = 0;
    return true;
  }
  const std::string_view text(s);
  // A line joined into the new text is known from its index: only the text around it is read.
  // (Not when its first character goes on a cluster before it: alone it started one.)
  const bool joined = fJoined.Rec && fJoined.Rec->Index.Valid && fJoined.At >= Byte &&
                      fJoined.At + fJoined.Rec->Text.size() <= Byte + NewBytes && !SxJoinsBefore(text, fJoined.At);
  const std::size_t joinedEnd = joined ? fJoined.At + fJoined.Rec->Text.size() : Byte + NewBytes;
  const std::string_view before = text.substr(Byte, (joined ? fJoined.At : joinedEnd) - Byte),
                         after = text.substr(joinedEnd, Byte + NewBytes - joinedEnd);
  NewChars = CountChars(before) + CountChars(after) + (joined ? fJoined.Rec->Index.Chars : 0);
  if (idx.Plain) {
    const bool plain = IsPlainText(before) && IsPlainText(after) && (!joined || fJoined.Rec->Index.Plain);
    Char = static_cast<int>(Byte);
    if (plain) {
      idx.Chars += NewChars - OldChars;
      moved.Col = idx.Chars;
      return true;
    }
    if (s.size() <= static_cast<std::size_t>(TSxLineIndex::kStep)) {
      idx.Valid = false;
      LineIndexOf(Rec);
      return true;
    }
    // A first tab or accent in a long line: marks from here on. The text before and after the
    // new bytes is still plain (a character is a byte and a column): its marks are counted, only
    // the new bytes are walked, from the character before them (they may end its cluster's
    // cells). Plain text that goes on the new bytes' last cluster (after a prepended mark) is
    // walked whole.
    const std::size_t end = Byte + NewBytes;
    if (SxJoinsBefore(text, end)) {
      idx.Valid = false;
      LineIndexOf(Rec);
      return true;
    }
    idx.Plain = false;
    idx.Marks = std::make_unique<TSxLineIndex::MarkList>();
    std::vector<TSxLineIndex::Mark>& marks = idx.Marks->List;
    constexpr std::size_t step = TSxLineIndex::kStep;
    marks.reserve(s.size() / step + NewBytes / step + 2);
    const std::size_t from = Byte > 0 ? Byte - 1 : 0;
    for (std::size_t b = 0; b + step <= from; b += step) marks.push_back(PlainMark(b));
    TSxLineIndex::Mark at{};
    WalkMarks(s, PlainMark(from / step * step), end, marks, &at);
    for (int c = std::max(marks.back().Char + TSxLineIndex::kStep, at.Char); end + static_cast<std::size_t>(c - at.Char) < s.size();
         c += TSxLineIndex::kStep) {
      const int past = c - at.Char;
      marks.push_back({static_cast<std::uint32_t>(end + static_cast<std::size_t>(past)), c, at.Col + past, false});
    }
    idx.Chars = at.Char + static_cast<int>(s.size() - end);
    moved.Col = at.Col + static_cast<int>(s.size() - end);  // plain after the new bytes
    return true;
  }
  if (!idx.Marks) {
    // A short line: walked whole again.
    Char = CountChars(text.substr(0, Byte));
    idx.Valid = false;
    LineIndexOf(Rec);
    return true;
  }
  std::vector<TSxLineIndex::Mark>& marks = idx.Marks->List;
  TSxLineIndex::MarkList& owed = *idx.Marks;
  // The last mark before the edit stays (the cluster before the edit may go on into it); new
  // marks are walked from it past the edit to the first old mark after it where the clusters are
  // those of the old text again, whose column tells how the columns after the edit moved.
  const std::size_t k0 = MarksBefore(idx, [Byte](const TSxLineIndex::Mark& m) {
                           return Byte > 0 ? m.Byte < Byte : m.Byte == 0;
                         }) - 1;
  const std::size_t oldEnd = Byte + OldBytes;
  const std::ptrdiff_t dByte = static_cast<std::ptrdiff_t>(NewBytes) - static_cast<std::ptrdiff_t>(OldBytes);
  const std::size_t settled = GraphemeSettledStart(text, Byte + NewBytes);
  std::size_t k1 = k0 + 1;
  while (k1 < marks.size() && (idx.At(k1).Byte < oldEnd ||
                               static_cast<std::size_t>(static_cast<std::ptrdiff_t>(idx.At(k1).Byte) + dByte) < settled))
    ++k1;
  // The marks up to k1 are changed or replaced here: they get the shift still owed to them.
  idx.Settle(k1);
  const int dChar = NewChars - OldChars;
  // The marks from k0 up to k1 are walked again into fFreshMarks; those from k1 on move where they
  // are, and the walked ones then take the place of the old ones (the marks after them shift
  // once, and only when their number changed).
  std::vector<TSxLineIndex::Mark>& fresh = fFreshMarks;
  fresh.clear();
  const TSxLineIndex::Mark start = marks[k0];
  const std::size_t to = k1 < marks.size() ? static_cast<std::size_t>(static_cast<std::ptrdiff_t>(idx.At(k1).Byte) + dByte) : s.size();
  TSxLineIndex::Mark reached{};
  // Not when the text after it goes on its last cluster (marks no letter carried before): the
  // walk on from its end would start inside that cluster.
  if (fJoined.Rec && fJoined.Rec->Index.Valid && (fJoined.Rec->Index.Plain || fJoined.Rec->Index.Marks) &&
      fJoined.At >= start.Byte && !SxJoinsBefore(text, fJoined.At) &&
      !SxJoinsBefore(text, fJoined.At + fJoined.Rec->Text.size()) &&
      fJoined.At + fJoined.Rec->Text.size() <= std::min(to, Byte + NewBytes) && fJoined.At >= Byte)
    WalkMarksJoined(s, start, to, fresh, reached);
  else
    WalkMarks(s, start, to, fresh, &reached);
  // The edit's character index: from the kept mark through the unchanged bytes before it.
  Char = start.Char + CountChars(text.substr(start.Byte, Byte - start.Byte));
  // The column at `to`, where the walk ended.
  const int x = reached.Col;
  int dCol = k1 < marks.size() ? x - idx.At(k1).Col : 0;
  // Whether the columns moved by whole tab stops (tabs then keep their widths).
  bool stops = fTabWidth <= 1 || dCol % fTabWidth == 0;
  std::size_t i = k1;
  for (; i < marks.size() && !stops; ++i) {
    idx.Settle(i + 1);
    TSxLineIndex::Mark& m = marks[i];
    m.Byte = static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(m.Byte) + dByte);
    m.Char += dChar;
    const int oldCol = m.Col;
    m.Col += dCol;
    // Past a tab the shift becomes a whole number of tab stops: walked once over the interval.
    if (m.Tab && i + 1 < marks.size()) {
      const std::size_t end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(idx.At(i + 1).Byte) + dByte);
      dCol = ShiftAfterTab(s, m.Byte, end, m.Col, oldCol, fTabWidth);
      stops = dCol % fTabWidth == 0;
    }
  }
  // The rest moves by whole tab stops: the marks from i on owe that shift. So does the line's
  // end, unless a tab after the last mark took up a shift that is not.
  if (k1 >= marks.size())
    moved.Col = x;
  else if (stops || !marks.back().Tab)
    moved = TEndMove{-1, dCol, true};
  owed.Move(i, {dByte, dChar, dCol});
  const std::size_t walked = k1 - k0;
  if (fresh.size() > walked && fresh.size() >= 2) {
    // The last walked mark goes when the interval it closes stays under two steps: typing in
    // one place then does not move every mark after it at each keystroke.
    const int next = k1 < marks.size() ? idx.At(k1).Char : idx.Chars + dChar;
    const TSxLineIndex::Mark last = fresh.back();
    if (next - fresh[fresh.size() - 2].Char < 2 * TSxLineIndex::kStep) {
      fresh.pop_back();
      fresh.back().Tab = fresh.back().Tab || last.Tab;
    }
  }
  owed.Replace(k0, walked, fresh);
  if (marks.empty()) {
    marks.push_back({0, 0, 0, false});
    idx.NoneMoved();
  }
  idx.Chars += dChar;
  return true;
}

const TSxLineIndex& TSxEditStringList::LineIndex(int Index) {
  static const TSxLineIndex none = [] {
    TSxLineIndex i;
    i.Valid = i.Plain = true;
    return i;
  }();
  if (Index < 0 || Index >= GetCount()) return none;
  return LineIndexOf(fList[static_cast<std::size_t>(Index)]);
}

const TSxLineIndex& TSxEditStringList::LineIndexOf(TSxEditStringRec& rec) {
  TSxLineIndex& idx = rec.Index;
  if (idx.Valid) return idx;
  const String& s = rec.Text;
  idx.NoneMoved();
  idx.Plain = IsPlainText(s);
  if (idx.Plain) {
    idx.Marks.reset();
    idx.Chars = static_cast<int>(s.size());
  } else if (s.size() <= static_cast<std::size_t>(TSxLineIndex::kStep)) {
    // A short line needs no marks (a walk from its start is as short): most lines of a file
    // with tabs or accents cost nothing more to hold.
    idx.Marks.reset();
    int ci = 0;
    for (std::size_t pos = 0; pos < s.size(); ++ci) pos += static_cast<std::size_t>(SxCharBytes(s, pos));
    idx.Chars = ci;
  } else {
    if (!idx.Marks) idx.Marks = std::make_unique<TSxLineIndex::MarkList>();
    std::vector<TSxLineIndex::Mark>& marks = idx.Marks->List;
    marks.clear();
    idx.Chars = WalkMarks(s, TSxLineIndex::Mark{0, 0, 0, false}, s.size(), marks);
    if (marks.empty()) marks.push_back({0, 0, 0, false});
  }
  idx.Valid = true;
  return idx;
}

bool TSxEditStringList::IsPlainLine(int Index) { return LineIndex(Index).Plain; }

int TSxEditStringList::CharCount(int Index) { return LineIndex(Index).Chars; }

namespace {
bool stretchesKept = true;
}  // namespace

void SxKeepLineStretches(bool On) { stretchesKept = On; }

const TSxEditStringList::TStretch* TSxEditStringList::StretchFrom(int Index, const TSxLineIndex& Idx,
                                                                  std::size_t MarkIndex) {
  if (!stretchesKept) return nullptr;
  const TSxLineIndex::Mark m = Idx.At(MarkIndex);
  auto from = [&](const TStretch& st) {
    return st.Line == Index && st.Serial == fTextSerial && st.TabWidth == fTabWidth && st.From.Byte == m.Byte &&
           st.From.Char == m.Char && st.From.Col == m.Col;
  };
  for (const TStretch& st : fStretches)
    if (from(st) && !st.Chars.empty()) return &st;
  // A stretch asked once is walked as far as asked: it is kept from its second ask on.
  if (!from(fAskedStretch)) {
    fAskedStretch.Line = Index;
    fAskedStretch.Serial = fTextSerial;
    fAskedStretch.TabWidth = fTabWidth;
    fAskedStretch.From = m;
    return nullptr;
  }
  TStretch& st = fStretches[fNextStretch];
  fNextStretch = (fNextStretch + 1) % kStretches;
  st.Line = -1;
  const String& s = LineRef(Index);
  const int end = MarkIndex + 1 < Idx.Count() ? Idx.At(MarkIndex + 1).Char : Idx.Chars;
  // Columns and bytes as CharToColumn and CharOffset walk them from the mark.
  st.Chars.clear();
  std::size_t pos = m.Byte, clusterEnd = m.Byte;
  int x = m.Col;
  // The column walk finds each cluster's end at its start (the mark stands at one): its clusters
  // are ClusterAround's unless it jumped past an end it carried or the last cluster goes on past
  // the stretch, where the clusters are walked again below.
  std::size_t first = 0;  // where the cluster being walked starts in Chars
  bool sure = true;
  auto closeCluster = [&](std::size_t k) {
    for (std::size_t j = first; j < k; ++j) {
      st.Chars[j].Start = m.Char + 1 + static_cast<int>(first);
      st.Chars[j].End = m.Char + 1 + static_cast<int>(k);
    }
    first = k;
  };
  for (int ci = m.Char; ci < end && pos < s.size(); ++ci) {
    if (pos > clusterEnd) sure = false;
    if (pos == clusterEnd) closeCluster(st.Chars.size());
    st.Chars.push_back({static_cast<std::uint32_t>(pos), x, 0, 0});
    x = NextColumn(s, pos, x, fTabWidth, &clusterEnd);
  }
  const std::size_t n = st.Chars.size();
  if (pos == clusterEnd) closeCluster(n);
  st.Chars.push_back({static_cast<std::uint32_t>(pos), x, 0, 0});
  if (sure && first == n) {
    st.Line = Index;
    st.Serial = fTextSerial;
    st.TabWidth = fTabWidth;
    st.From = m;
    return &st;
  }
  // Clusters as ClusterAround walks them from the mark.
  std::size_t p = m.Byte, k = 0;
  int start = m.Char + 1;
  while (k < n && p < s.size()) {
    const std::size_t e = GraphemeEnd(s, p);
    const int next = start + CountChars(std::string_view(s).substr(p, e - p));
    for (; k < n && st.Chars[k].Byte < e; ++k) {
      st.Chars[k].Start = start;
      st.Chars[k].End = next;
    }
    start = next;
    p = e;
  }
  if (k < n) return nullptr;
  st.Line = Index;
  st.Serial = fTextSerial;
  st.TabWidth = fTabWidth;
  st.From = m;
  return &st;
}

const TSxEditStringList::TWalkedChar* TSxEditStringList::KeptWalkFrom(int Index, int Char, std::size_t& Count,
                                                                       int& NextTry) {
  Count = 0;
  NextTry = INT32_MAX;
  const TSxLineIndex& idx = LineIndex(Index);
  const int c0 = Char - 1;
  if (!stretchesKept || idx.Plain || c0 < 0 || c0 >= idx.Chars) return nullptr;
  const std::size_t k = MarkBeforeChar(idx, c0);
  const TSxLineIndex::Mark m = idx.At(k);
  if (k + 1 < idx.Count()) NextTry = idx.At(k + 1).Char + 1;
  for (const TStretch& st : fStretches)
    if (st.Line == Index && st.Serial == fTextSerial && st.TabWidth == fTabWidth && st.From.Byte == m.Byte &&
        st.From.Char == m.Char && st.From.Col == m.Col && c0 - m.Char + 1 < static_cast<int>(st.Chars.size())) {
      Count = st.Chars.size() - static_cast<std::size_t>(c0 - m.Char);
      return &st.Chars[static_cast<std::size_t>(c0 - m.Char)];
    }
  return nullptr;
}

std::size_t TSxEditStringList::CharOffset(int Index, int Char) {
  const TSxLineIndex& idx = LineIndex(Index);
  const String& s = LineRef(Index);
  const int c0 = Char - 1;
  if (c0 <= 0) return 0;
  if (c0 >= idx.Chars) return s.size();
  if (idx.Plain) return static_cast<std::size_t>(c0);
  const std::size_t k = MarkBeforeChar(idx, c0);
  const TSxLineIndex::Mark m = idx.At(k);
  if (c0 == m.Char) return m.Byte;
  if (const TStretch* st = StretchFrom(Index, idx, k);
      st && c0 - m.Char < static_cast<int>(st->Chars.size()))
    return st->Chars[static_cast<std::size_t>(c0 - m.Char)].Byte;
  std::size_t pos = m.Byte;
  for (int ci = m.Char; ci < c0 && pos < s.size(); ++ci)
    pos += static_cast<std::size_t>(SxCharBytes(s, pos));
  return pos;
}

int TSxEditStringList::CharToColumn(int Index, int Char) {
  const TSxLineIndex& idx = LineIndex(Index);
  const int c0 = std::max(Char - 1, 0);
  if (idx.Plain) return c0 + 1;
  // The caret's column is asked several times a key (its place, the scroll, the status).
  TAskedColumn& asked = fAskedColumn;
  if (stretchesKept && asked.Line == Index && asked.Char == c0 && asked.Serial == fTextSerial &&
      asked.TabWidth == fTabWidth)
    return asked.Column;
  const int column = WalkedColumn(Index, idx, c0);
  asked = {fTextSerial, Index, c0, fTabWidth, column};
  return column;
}

int TSxEditStringList::WalkedColumn(int Index, const TSxLineIndex& idx, int c0) {
  const String& s = LineRef(Index);
  const std::size_t k = MarkBeforeChar(idx, std::min(c0, idx.Chars));
  const TSxLineIndex::Mark m = idx.At(k);
  // At the mark itself (Home's caret at a long line's start): nothing to walk, nor to keep.
  if (c0 == m.Char) return m.Col + 1;
  const TStretch* st = StretchFrom(Index, idx, k);
  // A walk to the line's end (End's caret) walks its last stretch whole, as keeping it does, and
  // the caret's column is asked again next: a first ask keeps it at once.
  if (!st && k + 1 == idx.Count() && c0 >= idx.Chars) st = StretchFrom(Index, idx, k);
  if (st) {
    const int in = std::min(c0 - m.Char, static_cast<int>(st->Chars.size()) - 1);
    return st->Chars[static_cast<std::size_t>(in)].Col + (c0 - m.Char - in) + 1;
  }
  std::size_t pos = m.Byte, clusterEnd = m.Byte;
  int x = m.Col;
  int ci = m.Char;
  for (; ci < c0 && pos < s.size(); ++ci) x = NextColumn(s, pos, x, fTabWidth, &clusterEnd);
  return x + (c0 - ci) + 1;
}

int TSxEditStringList::ColumnToChar(int Index, int Column) {
  std::size_t byte;
  int col;
  return ColumnPlace(Index, Column, byte, col);
}

int TSxEditStringList::ColumnPlace(int Index, int Column, std::size_t& Byte, int& Col) {
  const TSxLineIndex& idx = LineIndex(Index);
  const String& s = LineRef(Index);
  if (idx.Plain) {
    const int c = std::max(Column, 1);
    Byte = std::min(static_cast<std::size_t>(c - 1), s.size());
    Col = c;
    return c;
  }
  // The last indexed character whose column lies before the wanted one.
  const std::size_t k = MarksBefore(idx, [Column](const TSxLineIndex::Mark& m) { return m.Col < Column; });
  const TSxLineIndex::Mark m = idx.At(k == 0 ? 0 : k - 1);
  if (const TStretch* st = StretchFrom(Index, idx, k == 0 ? 0 : k - 1)) {
    // The walk below read from the kept columns; one that goes on past the next mark walks.
    const auto& c = st->Chars;
    const std::size_t n = c.size() - 1;
    for (std::size_t j = 0; j < n; ++j)
      if (c[j + 1].Col >= Column && c[j + 1].Col > c[j].Col) {
        Byte = c[j].Byte;
        Col = c[j].Col + 1;
        return m.Char + static_cast<int>(j) + 1;
      }
    if (c[n].Byte >= s.size()) {
      // Past the line's end a character takes a column.
      const int past = std::max(Column - 1 - c[n].Col, 0);
      Byte = s.size();
      Col = c[n].Col + past + 1;
      return m.Char + static_cast<int>(n) + past + 1;
    }
  }
  std::size_t pos = m.Byte, clusterEnd = m.Byte;
  int w = m.Col, consumed = m.Char;
  // A character of no cells is passed: the one before it holds the column.
  while (true) {
    std::size_t next = pos;
    const int x = pos < s.size() ? NextColumn(s, next, w, fTabWidth, &clusterEnd) : w + 1;
    if (x >= Column && x > w) break;
    w = x;
    ++consumed;
    pos = next;
  }
  Byte = std::min(pos, s.size());
  Col = w + 1;
  return consumed + 1;
}

void TSxEditStringList::ClusterAround(int Index, int Char, int& Start, int& End) {
  // From the last mark before the character (marks stand at cluster starts) cluster by cluster:
  // no look back, which in a run of regional indicators would cost the run's length.
  const TSxLineIndex& idx = LineIndex(Index);
  const String& s = LineRef(Index);
  const std::size_t k = MarkBeforeChar(idx, Char - 1);
  const TSxLineIndex::Mark m = idx.At(k);
  // The walk below costs about what keeping the stretch does, and the caret's row is painted from
  // the same stretch next: a first ask keeps it at once.
  const TStretch* st = StretchFrom(Index, idx, k);
  if (!st) st = StretchFrom(Index, idx, k);
  if (st && Char - 1 >= m.Char && Char - 1 - m.Char < static_cast<int>(st->Chars.size()) - 1) {
    const TStretch::Char& c = st->Chars[static_cast<std::size_t>(Char - 1 - m.Char)];
    Start = c.Start;
    End = c.End;
    return;
  }
  const std::size_t target = CharOffset(Index, Char);
  std::size_t p = m.Byte;
  Start = m.Char + 1;
  while (true) {
    const std::size_t e = GraphemeEnd(s, p);
    End = Start + CountChars(std::string_view(s).substr(p, e - p));
    if (e > target || e >= s.size()) return;
    Start = End;
    p = e;
  }
}

int TSxEditStringList::ClusterStart(int Index, int Char) {
  const TSxLineIndex& idx = LineIndex(Index);
  if (idx.Plain || Char < 2 || Char > idx.Chars) return Char;
  int start, end;
  ClusterAround(Index, Char, start, end);
  return start;
}

int TSxEditStringList::ClusterEnd(int Index, int Char) {
  const TSxLineIndex& idx = LineIndex(Index);
  if (idx.Plain || Char < 1 || Char >= idx.Chars) return std::max(Char, 0) + 1;
  int start, end;
  ClusterAround(Index, Char, start, end);
  return end;
}

String TSxEditStringList::ExpandString(int Index) {
  auto& rec = fList[static_cast<std::size_t>(Index)];
  if (rec.Text.empty()) {
    rec.Flags = lfHasNoTabs;
    rec.ExpandedLength = 0;
    return String();
  }
  bool hasTabs = false;
  String s = fConvertTabsProc(rec.Text, fTabWidth, hasTabs);
  rec.ExpandedLength = GetExpandedLength(rec.Text, fTabWidth);
  rec.Flags = hasTabs ? lfHasTabs : lfHasNoTabs;
  return s;
}

String TSxEditStringList::ExpandedString(int Index) {
  if (Index < 0 || Index >= GetCount()) return String();
  const auto& rec = fList[static_cast<std::size_t>(Index)];
  if (rec.Flags & lfHasNoTabs) return rec.Text;
  return ExpandString(Index);
}

int TSxEditStringList::ExpandedLength(int Index) {
  if (Index < 0 || Index >= GetCount()) return 0;
  auto& rec = fList[static_cast<std::size_t>(Index)];
  if (rec.Flags & lfExpandedLengthUnknown) {
    // Only the width is needed: measure without building the expanded string.
    const TSxLineIndex& idx = LineIndex(Index);
    KnownLength(rec, idx.Plain ? idx.Chars : CharToColumn(Index, idx.Chars + 1) - 1);
  }
  return rec.ExpandedLength;
}

void TSxEditStringList::KnownLength(TSxEditStringRec& Rec, int Length) {
  const TSxLineIndex& idx = Rec.Index;
  Rec.ExpandedLength = Length;
  bool tabs = false;
  if (Rec.Flags & lfHasNoTabs) {
    // Known to have none.
  } else if (idx.Marks) {
    tabs = std::any_of(idx.Marks->List.begin(), idx.Marks->List.end(), [](const TSxLineIndex::Mark& m) { return m.Tab; });
  } else if (!idx.Plain) {
    tabs = Rec.Text.find('\t') != String::npos;
  }
  Rec.Flags = tabs ? lfHasTabs : lfHasNoTabs;
}

int TSxEditStringList::LengthOfLongestLine() {
  if (fIndexOfLongestLine < 0) {
    int best = 0;
    for (int i = 0; i < GetCount(); ++i) {
      const int len = ExpandedLength(i);
      if (len > best) {
        best = len;
        fIndexOfLongestLine = i;
      }
    }
    fLongestLength = best;
  }
  return fIndexOfLongestLine < 0 ? 0 : fList[static_cast<std::size_t>(fIndexOfLongestLine)].ExpandedLength;
}

void TSxEditStringList::SetTabWidth(int Value) {
  if (Value == fTabWidth) return;
  fTabWidth = Value;
  Changed();
  fConvertTabsProc = GetBestConvertTabsProcEx(Value);
  fIndexOfLongestLine = -1;
  for (auto& rec : fList) {
    rec.ExpandedLength = -1;
    rec.Flags = static_cast<std::uint8_t>((rec.Flags & ~lfHasNoTabs) | lfExpandedLengthUnknown);
    rec.Index.Valid = false;
  }
  TextChanged();
}

// ---------------------------------------------------------------------------------------------
// Loading and saving

const char* TSxEditStringList::LineBreak() const {
  switch (fLineBreakStyle) {
    case lbsLf: return "\n";
    case lbsCr: return "\r";
    default: return "\r\n";
  }
}

void TSxEditStringList::LoadFromStream(TStream* Stream) {
  Stream->SetPosition(0);
  const std::int64_t size = Stream->Size();
  String data(static_cast<std::size_t>(size), '\0');
  if (size > 0) Stream->ReadBuffer(data.data(), size);
  // The lines hold UTF-8 without the byte-order mark, whatever the file's encoding.
  const TSxFileEncoding encoding = SxDetectFileEncoding(data);
  std::string utf16Fault = encoding == feUtf16LE || encoding == feUtf16BE ? std::string() : SxUtf16Fault(data);
  std::string_view text = data;
  if (encoding == feUtf8Bom)
    text.remove_prefix(SxByteOrderMark(encoding).size());
  else if (encoding != feUtf8)
    text = data = SxDecodeFileText(data, encoding);
  BeginUpdate();
  try {
    Clear();
    bool crSeen = false, lfSeen = false;
    std::size_t p = 0;
    const std::size_t n = text.size();
    // The records are allocated once, at their final number (a large file would otherwise
    // grow the list step by step and keep the slack).
    std::size_t breaks = 1;
    for (std::size_t i = 0; i < n; ++i)
      if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= n || text[i + 1] != '\n'))) ++breaks;
    fList.reserve(breaks);
    while (p < n) {
      std::size_t e = p;
      while (e < n && text[e] != '\r' && text[e] != '\n') ++e;
      Add(String(text.substr(p, e - p)));
      p = e;
      if (p < n && text[p] == '\r') {
        ++p;
        crSeen = true;
      }
      if (p < n && text[p] == '\n') {
        ++p;
        lfSeen = true;
      }
    }
    if (!fAppendLineBreakAtEnd && n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) Add(String());
    fLineBreakStyle = crSeen && !lfSeen ? lbsCr : lfSeen && !crSeen ? lbsLf : lbsCrLf;
    fEncoding = encoding;
    fUtf16Fault = std::move(utf16Fault);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TSxEditStringList::LoadFromFile(const String& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(&stream);
}

void TSxEditStringList::CheckEncodable() const {
  if (fEncoding == feUtf8 || fEncoding == feUtf8Bom) return;
  for (std::size_t i = 0; i < fList.size(); ++i) {
    const String& line = fList[i].Text;
    const std::size_t at = SxFindUnencodable(line, fEncoding);
    if (at != String::npos) throw ESxEditStringList(SxUnencodableMessage(line, static_cast<int>(i), at, fEncoding));
  }
}

void TSxEditStringList::SaveToStream(TStream* Stream) {
  CheckEncodable();
  const std::string_view bom = SxByteOrderMark(fEncoding);
  if (fList.empty() && bom.empty()) return;
  const String sep = LineBreak();
  const bool utf8 = fEncoding == feUtf8 || fEncoding == feUtf8Bom;
  std::size_t size = bom.size();
  for (const auto& rec : fList) size += rec.Text.size() + sep.size();
  if (!fAppendLineBreakAtEnd && !fList.empty()) size -= sep.size();
  String out(bom);
  out.reserve(utf8 ? size : size * 2);
  for (std::size_t i = 0; i < fList.size(); ++i) {
    const bool withBreak = fAppendLineBreakAtEnd || i + 1 < fList.size();
    if (utf8) {
      out += fList[i].Text;
      if (withBreak) out += sep;
    } else {
      SxAppendEncoded(out, fList[i].Text, fEncoding);
      if (withBreak) SxAppendEncoded(out, sep, fEncoding);
    }
  }
  Stream->WriteBuffer(out.data(), static_cast<std::int64_t>(out.size()));
}

namespace {

// A temporary file beside the target, removed again unless committed.
class TempBeside {
public:
  explicit TempBeside(const String& target) : fTarget(target) {
    struct stat st {};
    const bool exists = lstat(target.c_str(), &st) == 0;
    // Replacing a link or a special file by rename would change what the name is.
    if (exists && !S_ISREG(st.st_mode)) return;
    // A file the user may not write stays refused, as writing it in place would be.
    if (exists && access(target.c_str(), W_OK) != 0) return;
    // A new file gets 0666 less the umask, as any newly created file; a replaced file keeps
    // its permission bits.
    const mode_t mode = exists ? (st.st_mode & 07777) : 0666;
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const unsigned tag = static_cast<unsigned>(getpid()) * 2654435761u ^
                           static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           (++counter * 40503u);
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, ".~%06x", tag & 0xFFFFFF);
      const String name = target + suffix;
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return;
      }
      if (exists) fchmod(fd, mode);  // the umask may have removed bits
      close(fd);
      fName = name;
      return;
    }
  }
  ~TempBeside() {
    if (!fName.empty() && !fCommitted) std::remove(fName.c_str());
  }
  const String& Name() const { return fName; }
  bool Commit() {
    fCommitted = std::rename(fName.c_str(), fTarget.c_str()) == 0;
    return fCommitted;
  }

private:
  String fTarget, fName;
  bool fCommitted = false;
};

}  // namespace

void TSxEditStringList::SaveToFile(const String& FileName) {
  // Refused before the file is touched: a character the encoding cannot hold is never replaced.
  CheckEncodable();
  auto writeAll = [this](const String& name, std::uint16_t mode, bool sync) {
    auto* stream = new TFileStream(name, mode);
    TSxEditFileWriter writer(stream);
    writer.SetLineBreakStyle(fLineBreakStyle);
    writer.Write(String(SxByteOrderMark(fEncoding)));
    const bool utf8 = fEncoding == feUtf8 || fEncoding == feUtf8Bom;
    String encoded;
    for (std::size_t i = 0; i < fList.size(); ++i) {
      const bool withBreak = fAppendLineBreakAtEnd || i + 1 < fList.size();
      if (utf8) {
        if (withBreak)
          writer.WriteLine(fList[i].Text);
        else
          writer.Write(fList[i].Text);
        continue;
      }
      encoded.clear();
      SxAppendEncoded(encoded, fList[i].Text, fEncoding);
      if (withBreak) SxAppendEncoded(encoded, LineBreak(), fEncoding);
      writer.Write(encoded);
    }
    writer.Flush();
    // A full disk can show only when the data reaches it: the temporary file replaces the
    // target only once it is known to be complete.
    if (sync && fsync(stream->Handle()) != 0) throw EWriteError("Stream write error");
  };
  TempBeside temp(FileName);
  if (temp.Name().empty()) {
    // No temporary file possible here (a read-only folder, a link): write in place.
    writeAll(FileName, fmCreate, false);
    return;
  }
  writeAll(temp.Name(), fmOpenWrite, true);
  if (!temp.Commit()) throw EFCreateError("Cannot create file \"" + FileName + "\". Rename failed");
}

TSxEditFileWriter::TSxEditFileWriter(TStream* Stream) : fStream(Stream), fBuffer(16384) {}

TSxEditFileWriter::~TSxEditFileWriter() {
  try {
    Flush();
  } catch (...) {
    // A failure here cannot be reported; callers that need to know call Flush first.
  }
  delete fStream;
}

void TSxEditFileWriter::Append(const char* p, std::size_t n) {
  if (n > fBuffer.size() - fPos) {
    Flush();
    if (n > fBuffer.size()) fBuffer.resize(n);
  }
  std::copy(p, p + n, fBuffer.begin() + static_cast<std::ptrdiff_t>(fPos));
  fPos += n;
}

void TSxEditFileWriter::Write(const String& Text) { Append(Text.data(), Text.size()); }

void TSxEditFileWriter::WriteLine(const String& Text) {
  const char* sep = fLineBreakStyle == lbsCrLf ? "\r\n" : fLineBreakStyle == lbsLf ? "\n" : "\r";
  String s = Text;
  s += sep;
  Append(s.data(), s.size());
}

void TSxEditFileWriter::Flush() {
  if (fPos == 0) return;
  // The buffer counts as written even when writing fails, so that it is never written twice.
  const std::size_t n = fPos;
  fPos = 0;
  fStream->WriteBuffer(fBuffer.data(), static_cast<std::int64_t>(n));
}
