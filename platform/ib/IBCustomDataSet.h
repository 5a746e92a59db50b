#pragma once
// TIBDataSet: a read-only dataset over one statement. Rows are fetched when the cursor or a
// data link needs them (RecordCount is the rows fetched so far) and kept in compact chunked
// storage: fixed-size row slots packed into large blocks, texts and blobs in an arena of large
// blocks, so that a row costs no heap allocation of its own.
//
// Field types by column: CHAR/VARCHAR ftString (OCTETS as hexadecimal digits, an array as
// "(ARRAY)"), text BLOB ftMemo, other BLOB ftBlob (its bytes as hexadecimal digits),
// SMALLINT ftSmallint, INTEGER ftInteger, BIGINT ftLargeint, NUMERIC/DECIMAL ftFMTBcd (exact,
// Size = the scale), FLOAT/DOUBLE ftFloat, BOOLEAN ftBoolean, DATE ftDate, TIME ftTime,
// TIMESTAMP ftDateTime. Output names that repeat get "_1", "_2"... so that every field has its
// own name.
//
// A row is the null flags (a bit per column) and then each column in turn: numbers, dates and
// Booleans as the server's own bytes (read with the same conversions as a fetched value), a text
// as the 8-byte place of its length and bytes in the arena.
//
// The rows fetched so far can be read on another thread while FetchRows brings more: a row counts
// (RecordCount, and the reads by record, GetRecordData and the values of the data fields) only
// once its bytes are in place, and the tables of blocks are never moved while the dataset is open.
// The cursor, the data links and everything else stay with one thread.

#include "platform/db/DB.h"
#include "platform/ib/IBSQL.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

class TIBDataSet : public TDataSet {
  VT_CLASS(TIBDataSet, TDataSet)
public:
  explicit TIBDataSet(TComponent* AOwner);
  ~TIBDataSet() override;

  TIBDatabase* Database() const { return fStatement.Database(); }
  void SetDatabase(TIBDatabase* Value);
  TIBTransaction* Transaction() const { return fStatement.Transaction(); }
  void SetTransaction(TIBTransaction* Value);
  const String& SelectSQL() const { return fStatement.SQL(); }
  void SetSelectSQL(const String& Value);  // closes and unprepares

  void Prepare();
  bool Prepared() const { return fStatement.Prepared(); }
  void Unprepare();
  String Plan();
  TIBSQLTypes StatementType() const { return fStatement.SQLType(); }
  isc_stmt_handle Handle() const { return fStatement.Handle(); }
  TIBParams& Params() { return fStatement.Params(); }
  TIBParam& ParamByName(const String& Name);
  // Runs a statement that returns no rows (Open does that too, for such a statement).
  void ExecSQL();
  int RowsAffected() { return fStatement.RowsAffected(); }
  // Rows per storage block.
  int BufferChunks() const { return fBufferChunks; }
  void SetBufferChunks(int Value) { fBufferChunks = Value < 1 ? 1 : Value; }
  // Fetches the remaining rows.
  void FetchAll();
  // Fetches up to Count more rows into the storage, moving no cursor and telling no data link
  // (the next move or read finds them); answers how many came. For a thread that fetches while
  // another owns the cursor and the links.
  int FetchRows(int Count);
  // Ends the server's cursor: the rows fetched so far stay, no more are fetched.
  void CloseCursor();
  TIBStatement& Statement() { return fStatement; }
  // The bytes the fetched rows hold (blocks, texts and their tables), wherever they come from.
  size_t StorageBytes() const { return fRowBlocks.Bytes() + fArena.Bytes(); }

  bool IsSequenced() const override { return false; }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void InternalInitFieldDefs() override;
  void InternalOpen() override;
  void InternalClose() override;
  int InternalRecordCount() const override { return fRowCount.load(std::memory_order_acquire); }
  bool InternalFetchMore() override;
  // The fetching thread's answer: ask it once the fetch has ended.
  bool InternalAllFetched() const override { return fExhausted; }
  Variant InternalGetValue(int Rec, int FieldNo) const override;
  bool InternalGetData(int Rec, int FieldNo, TFieldData& Data) const override;
  String InternalGetBookmark(int Rec) const override;
  int InternalFindBookmark(const String& Bookmark) const override;

private:
  // How one column is kept in a row.
  struct TColumnPlan {
    // RawText: a text read in NONE, UTF8 or UNICODE_FSS (its TextCharSet) kept as fetched when
    // its bytes are valid UTF-8; Text: read in its character set (a binary blob as OCTETS).
    enum TKind : std::uint8_t { Fixed, RawText, Text } Kind;
    std::uint32_t Offset;                                     // in the row
    std::uint32_t Size;                                       // of a fixed value
    TFieldType Type;
    bool Varying;         // a VARCHAR: the fetched buffer starts with the length
    const char* Data;     // the statement's buffer of the fetched value
    const short* Null;    // its null indicator
  };
  // Blocks of storage that another thread may read while this one adds more: the table of their
  // addresses is replaced by a larger copy when full and never changed where a reader may look;
  // the tables replaced stay until Clear. A large result's blocks lie one after the other in
  // regions aligned for the kernel's large pages, so that it costs a few page faults per 2 MB
  // instead of 512 and no more memory than its bytes and the rest of the last page.
  class TBlocks {
  public:
    TBlocks() = default;
    TBlocks(const TBlocks&) = delete;
    TBlocks& operator=(const TBlocks&) = delete;
    ~TBlocks() { Clear(); }
    char* operator[](size_t Index) const { return fTable.load(std::memory_order_acquire)[Index]; }
    // The adding thread's.
    size_t Count() const { return fCount; }
    char* Add(size_t Bytes);
    void Clear();
    // Gives back the pages prepared past the last block (the result is complete).
    void DropSpare();
    // What the blocks and their tables hold.
    std::vector<std::unique_ptr<char*[]>> fTables;
    std::atomic<char**> fTable{nullptr};
    size_t fCount = 0, fCapacity = 0;
    size_t Bytes() const { return fHeld; }

  private:
    void NewRegion(size_t Bytes);
    void PrepareAhead(size_t Bytes);
    // The end of the large page holding the region's byte Ahead bytes past its free one.
    char* PageEnd(size_t Ahead) const;
    // Memory: blocks of a small result each on the heap; past kSmallBytes, carved out of
    // regions mapped on their own (not the heap's: its aligned blocks would keep a large page
    // unused before each).
    std::vector<void*> fHeap;
    std::vector<std::pair<void*, size_t>> fRegions;
    // The region's pages up to fPrepared are taken, or being taken, by another thread while this
    // one fills the blocks before them: the kernel clears a fresh page on its first write,
    // which would otherwise hold the fetch.
    std::future<void> fPreparing;
    char* fPrepared = nullptr;
    char* fRegionFree = nullptr;
    size_t fRegionLeft = 0, fBytes = 0, fHeld = 0;
  };
  void StoreCurrentRow();
  void ClearStorage();
  void DropSpareStorage();
  char* RowAt(int Row) const;
  // RowAt for a reader of values: the last row read is kept (a reader asks for every value of
  // a row in turn).
  const char* ReadRowAt(int Row) const;
  // Appends a length and the bytes to the arena; answers their place.
  std::uint64_t PutText(std::string_view Text);
  std::string_view TextAt(std::uint64_t Place) const;

  TIBStatement fStatement;
  int fBufferChunks = 1000;
  // Rows whose bytes are in place; written by the fetching thread after each row.
  std::atomic<int> fRowCount = 0;
  size_t fRowSize = 0;  // null flags, then the columns
  std::vector<TColumnPlan> fPlan;
  TBlocks fRowBlocks;
  TBlocks fArena;
  char* fArenaBlock = nullptr;  // the last arena block
  size_t fArenaUsed = 0;  // in the last arena block
  size_t fArenaSize = 0;  // of the last arena block
  bool fExhausted = true;
  mutable int fReadRow = -1;
  mutable const char* fReadRowData = nullptr;
};
