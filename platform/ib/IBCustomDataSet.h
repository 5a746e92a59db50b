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

#include "platform/db/DB.h"
#include "platform/ib/IBSQL.h"

#include <cstdint>
#include <memory>
#include <string_view>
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

  bool IsSequenced() const override { return false; }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void InternalInitFieldDefs() override;
  void InternalOpen() override;
  void InternalClose() override;
  int InternalRecordCount() const override { return fRowCount; }
  bool InternalFetchMore() override;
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
  void StoreCurrentRow();
  char* RowAt(int Row) const;
  // RowAt for a reader of values: the last row read is kept (a reader asks for every value of
  // a row in turn).
  const char* ReadRowAt(int Row) const;
  // Appends a length and the bytes to the arena; answers their place.
  std::uint64_t PutText(std::string_view Text);
  std::string_view TextAt(std::uint64_t Place) const;

  TIBStatement fStatement;
  int fBufferChunks = 1000;
  int fRowCount = 0;
  size_t fRowSize = 0;  // null flags, then the columns
  std::vector<TColumnPlan> fPlan;
  std::vector<std::unique_ptr<char[]>> fRowBlocks;
  std::vector<std::unique_ptr<char[]>> fArena;
  size_t fArenaUsed = 0;  // in the last arena block
  size_t fArenaSize = 0;  // of the last arena block
  bool fExhausted = true;
  mutable int fReadRow = -1;
  mutable const char* fReadRowData = nullptr;
};
