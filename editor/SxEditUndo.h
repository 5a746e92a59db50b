#pragma once
// The editor's undo (and redo) list: change records, newest last, numbered so that every
// record of one user action or begin/end block shares a number.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "editor/SxEditTypes.h"
#include "platform/core/SysUtils.h"

// Reasons the list itself knows: an empty list reports crNothing; crGroupBreak ends a run.
constexpr std::uint8_t crNothing = 20;
constexpr std::uint8_t crGroupBreak = 21;

// Whole lines of one change, kept as one block of bytes and where each line ends in it: a line
// costs its bytes and four more, not a string and a heap block of its own, so that a deletion of
// a large text holds about the text once. One list holds at most kMaxBytes bytes.
class TSxLineTexts {
public:
  static constexpr std::size_t kMaxBytes = UINT32_MAX;
  TSxLineTexts() = default;
  // Count empty lines.
  explicit TSxLineTexts(std::size_t Count) : fEnds(Count, 0) {}
  TSxLineTexts(std::initializer_list<std::string_view> Lines) {
    for (std::string_view l : Lines) Add(l);
  }
  std::size_t size() const { return fEnds.size(); }
  bool empty() const { return fEnds.empty(); }
  std::string_view operator[](std::size_t I) const {
    const std::size_t from = I == 0 ? 0 : fEnds[I - 1];
    return std::string_view(fBytes).substr(from, fEnds[I] - from);
  }
  void Reserve(std::size_t Lines, std::size_t Bytes) {
    fEnds.reserve(Lines);
    fBytes.reserve(Bytes);
  }
  void Add(std::string_view Line) {
    fBytes.append(Line);
    fEnds.push_back(static_cast<std::uint32_t>(fBytes.size()));
  }

private:
  String fBytes;
  std::vector<std::uint32_t> fEnds;
};

// One change of the line buffer's bytes, as the buffer made it: replayed forward it makes the
// change again, backward it gives back exactly the bytes before it, whatever they hold and
// whatever the view (tab width, word wrap) is by then.
struct TSxTextEdit {
  enum TKind : std::uint8_t { Edit, Insert, Delete, Join, Split, Exchange };
  TKind Kind = Edit;
  int Line = 0;            // 0-based; Exchange: the first of the two lines
  std::size_t Byte = 0;    // Edit: where; Join: the first line's length; Split: where the line broke
  String Removed;          // Edit: the bytes that went
  String Inserted;         // Edit: the bytes that came; Join: the bytes put between the lines
  TSxLineTexts Lines;      // Insert, Delete: the lines that came or went
  int Other = 0;           // Exchange: the second line
};

// Where the caret and the selection stood around a recorded step.
struct TSxEditState {
  TBufferCoord Caret{0, 0}, SelBegin{0, 0}, SelEnd{0, 0};
  TSxSelectionMode Mode = smNormal;
};

// A record says what a step was and where (reasons group steps, markers bracket them); the text
// a step changed is kept once, in the journal of its last record.
class TSxEditUndoItem {
public:
  std::uint8_t ChangeReason = 0;
  TSxSelectionMode ChangeSelMode = smNormal;
  TBufferCoord ChangeStartPos;
  TBufferCoord ChangeEndPos;
  int ChangeNumber = 0;
  // The text changes of the step this record closes, in the order made, with the caret and
  // selection before and after them: undo and redo replay exactly these.
  std::vector<TSxTextEdit> Edits;
  TSxEditState Before, After;
  bool HasState = false;  // Before and After are kept (the record closes a step)

  void Assign(const TSxEditUndoItem& source) { *this = source; }
};

class TSxEditUndoList {
public:
  TSxEditUndoList() = default;
  TSxEditUndoList(const TSxEditUndoList&) = delete;
  TSxEditUndoList& operator=(const TSxEditUndoList&) = delete;

  // Ignored while locked. Inside a block the record takes the block's number.
  void AddChange(std::uint8_t reason, const TBufferCoord& start, const TBufferCoord& end, TSxSelectionMode selMode);
  void BeginBlock();
  void EndBlock();
  void AddGroupBreak();
  void PushItem(std::unique_ptr<TSxEditUndoItem> item);
  std::unique_ptr<TSxEditUndoItem> PopItem();
  TSxEditUndoItem* PeekItem() const { return fItems.empty() ? nullptr : fItems.back().get(); }
  // The newest record of step Number, past group breaks after it; nullptr when it has none.
  TSxEditUndoItem* LastOfStep(int Number) const {
    for (auto it = fItems.rbegin(); it != fItems.rend(); ++it) {
      if ((*it)->ChangeNumber == Number && (*it)->ChangeReason != crGroupBreak) return it->get();
      if ((*it)->ChangeReason != crGroupBreak) break;
    }
    return nullptr;
  }
  const TSxEditUndoItem& Item(int index) const { return *fItems.at(static_cast<std::size_t>(index)); }

  std::uint8_t LastChangeReason() const;
  bool CanUndo() const { return !fItems.empty(); }
  int ItemCount() const { return static_cast<int>(fItems.size()); }
  void Lock() { ++fLockCount; }
  void Unlock() {
    if (fLockCount > 0) --fLockCount;
  }
  bool IsLocked() const { return fLockCount > 0; }
  void Clear();

  int MaxUndoActions() const { return fMaxUndoActions; }
  void SetMaxUndoActions(int value);
  bool FullUndoImpossible() const { return fFullUndoImpossible; }
  int BlockChangeNumber() const { return fBlockChangeNumber; }
  // Redo and undo replay give the records they make the number of the step being replayed.
  void SetBlockChangeNumber(int value) { fBlockChangeNumber = value; }
  int BlockCount() const { return fBlockCount; }
  int NextChangeNumber() const { return fNextChangeNumber; }
  int InitialChangeNumber() const { return fInitialChangeNumber; }
  bool InsideRedo() const { return fInsideRedo; }
  void SetInsideRedo(bool value) { fInsideRedo = value; }

  void SetInitialState(bool value);
  bool GetInitialState() const;
  // Copies the records and the numbering state; not the initial state nor the callback.
  void Assign(const TSxEditUndoList& source);

  std::function<void(TSxEditUndoList* sender)> OnAddedUndo;

private:
  void EnsureMaxEntries();
  void AdvanceNumber();
  int NewestStepNumber() const;
  void AddedUndo() {
    if (OnAddedUndo) OnAddedUndo(this);
  }

  int fBlockChangeNumber = 0;
  int fOuterBlockNumber = 0;
  int fBlockCount = 0;
  bool fFullUndoImpossible = false;
  std::deque<std::unique_ptr<TSxEditUndoItem>> fItems;
  int fLockCount = 0;
  int fMaxUndoActions = 1024;
  int fNextChangeNumber = 1;
  int fInitialChangeNumber = 0;
  bool fInsideRedo = false;
};
