#pragma once
// Statements: the shared statement core (TIBStatement: prepare, type, plan, parameters by name,
// execute, fetch one row, rows affected, blobs) and TIBSQL, the plain statement component.

#include "platform/ib/IBDatabase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What the server describes of one output column.
struct TIBColumnDesc {
  std::string Name;       // the alias the statement gives the column
  std::string FieldName;  // the column's own name
  std::string RelationName;
  short SQLType = 0;  // without the nullable bit
  short SubType = 0;  // blob sub-type, or a text column's character set (low byte) and collation
  short Scale = 0;    // a text blob's character set
  short Length = 0;  // bytes of the data (without the length prefix of a VARCHAR)
  bool Nullable = false;
  // The set a text of set NONE is in: the connection's, over a NONE connection the database's
  // default (TIBDatabase::TextCharSet), the set such text is written in.
  int NoneCharSet = 0;
  bool IsText() const { return SQLType == SQL_TEXT || SQLType == SQL_VARYING; }
  bool IsBlob() const { return SQLType == SQL_BLOB; }
  bool IsTextBlob() const { return SQLType == SQL_BLOB && SubType == 1; }
  // The character set of a text or a text blob; OCTETS for another blob; NONE for other types.
  int CharSet() const;
  // The set the bytes of the text are read and written in: CharSet(), or for NONE, NoneCharSet.
  int TextCharSet() const;
};

// A read-only view of one value: the server's bytes in the column's format (a VARCHAR without
// its length prefix; a blob as its content).
class TIBValue {
public:
  TIBValue() = default;
  TIBValue(const TIBColumnDesc* desc, const char* data, size_t size, bool isNull)
      : fDesc(desc), fData(data), fSize(size), fNull(isNull) {}
  bool IsNull() const { return fNull || !fDesc; }
  const TIBColumnDesc& Desc() const { return *fDesc; }
  // Texts and text blobs as UTF-8, read in their character set (IBDecodeText: OCTETS as
  // hexadecimal digits; NONE in the desc's NoneCharSet); an array as "(ARRAY)".
  std::string AsString() const;
  std::int64_t AsInt64() const;
  int AsInteger() const;
  double AsDouble() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  // The raw bytes (text, blob content, or the number as stored).
  std::string AsBytes() const { return std::string(Bytes()); }
  std::string_view Bytes() const { return IsNull() ? std::string_view() : std::string_view(fData, fSize); }

private:
  std::int64_t ScaledInt() const;
  const TIBColumnDesc* fDesc = nullptr;
  const char* fData = nullptr;
  size_t fSize = 0;
  bool fNull = true;
};

// One input parameter of a statement. Parameters of the same name share their value.
// A text set on a parameter of a numeric, boolean, date, time or timestamp type is converted at
// once (dates and times as the locale writes them, or in ISO order) and goes in that type: a text
// the type cannot take raises EConvertError and leaves the value as it was. The text is kept as
// given (AsString).
class TIBParams;
class TIBParam {
public:
  const std::string& Name() const;
  bool IsNull() const;
  std::string AsString() const;
  void SetAsString(const std::string& value);
  void SetAsInteger(int value) { SetAsInt64(value); }
  void SetAsInt64(std::int64_t value);
  void SetAsDouble(double value);
  void Clear();  // null

private:
  friend class TIBParams;
  friend class TIBStatement;
  TIBParams* fOwner = nullptr;
  size_t fSlot = 0;
};

class TIBParams {
public:
  int Count() const { return static_cast<int>(fParams.size()); }
  TIBParam& operator[](int i) { return *fParams.at(static_cast<size_t>(i)); }
  // The first parameter of that name (letter case ignored); raises when there is none.
  TIBParam& ByName(const std::string& name);
  TIBParam* FindParam(const std::string& name);
  void ClearAll();
  // What the server describes of the i-th parameter (type, scale, length).
  const TIBColumnDesc& Desc(int i) const { return fDescs.at(static_cast<size_t>(i)); }

private:
  friend class TIBParam;
  friend class TIBStatement;
  enum class Kind { Null, Text, Int64, Double };
  struct Slot {
    std::string name;
    Kind kind = Kind::Null;
    std::string text;
    std::int64_t i = 0;
    double d = 0;
  };
  void Reset(const std::vector<std::string>& names, std::vector<TIBColumnDesc> descs);
  void CheckText(size_t slot, const std::string& value) const;
  std::vector<Slot> fSlots;
  std::vector<std::unique_ptr<TIBParam>> fParams;
  std::vector<TIBColumnDesc> fDescs;  // per parameter, in statement order
};

// Statement types the server reports.
enum TIBSQLTypes {
  SQLUnknown = 0,
  SQLSelect = 1,
  SQLInsert = 2,
  SQLUpdate = 3,
  SQLDelete = 4,
  SQLDDL = 5,
  SQLGetSegment = 6,
  SQLPutSegment = 7,
  SQLExecProcedure = 8,
  SQLStartTransaction = 9,
  SQLCommit = 10,
  SQLRollback = 11,
  SQLSelectForUpdate = 12,
  SQLSetGenerator = 13,
  SQLSavePoint = 14
};

// Where the pieces of a text made from another stand: pairs of offsets (in the text made, in the
// source), in order; between two pairs the texts run alike.
using TIBTextPlaces = std::vector<std::pair<size_t, size_t>>;
// The offset in the source of an offset in the text made (a character the program added stands
// for the source's character after it).
size_t IBSourceOffset(const TIBTextPlaces& places, size_t made);

// Turns ":name" and "?" placeholders into "?" and lists their names in order ("?" gets
// "PARAM_n", n counted from 1). Strings, quoted names and comments are skipped; so is everything
// from the first BEGIN on, where ":name" is a variable of a procedure body.
// `places`, when given, receives where the text made stands in `sql` (IBSourceOffset).
std::string IBPreprocessSQL(const std::string& sql, std::vector<std::string>& names, TIBTextPlaces* places = nullptr);

// The bytes a statement's text goes to the server in. Over a connection of a set, the text in
// `charSet`, the connection's. Over NONE (`overNone`; `charSet` is then the database's default
// set, TIBDatabase::TextCharSet) the server reads names as UTF-8 but stores a string's bytes as
// they come: so everything but the strings goes as it is, and each string beyond ASCII (or that
// the set writes otherwise) goes in `charSet`, marked with it (_WIN1251 '…') so that the server
// converts it for a column or message of another set. Either way a string typed with a set
// (_KOI8R '…', blanks and comments between) goes in that set, and one typed with _NONE or
// _OCTETS as a string without one, unmarked. In `dialect` 1 a text in double quotes is a
// string. `sent` receives the content of each string beyond ASCII as it went, with its set;
// `places` where the bytes stand in `sql`. EIBClientError names a character the set cannot hold.
std::string IBStatementBytes(std::string_view sql, int charSet, bool overNone, int dialect,
                             std::vector<TIBSentText>* sent = nullptr, TIBTextPlaces* places = nullptr);

// Whether a statement would have the server keep a source (the body of a module or a view's
// query after AS, a parameter's default, a column's or domain's default, a check, a computed
// column or index expression) with text beyond ASCII in it, other than in a string typed with a
// character set of its own; an EXECUTE BLOCK asks so of the text its EXECUTE STATEMENTs run (the
// strings each is given). Over a NONE connection the server keeps such a source with its strings
// beyond ASCII in hexadecimal (_WIN1251 X'…') and its other characters beyond ASCII as question
// marks; a string typed with a set it keeps in hexadecimal over every connection.
bool IBSourceLosesText(std::string_view sql, int dialect);

// The statement core inside TIBSQL and TIBDataSet. Its database and transaction must outlive it,
// or the component around it must tell it (ForgetLink) when they are freed.
class TIBStatement : public TIBDatabaseClient {
public:
  TIBStatement();
  ~TIBStatement() override;
  TIBStatement(const TIBStatement&) = delete;
  TIBStatement& operator=(const TIBStatement&) = delete;

  TIBDatabase* Database() const { return fDatabase; }
  void SetDatabase(TIBDatabase* database);
  TIBTransaction* Transaction() const { return fTransaction; }
  void SetTransaction(TIBTransaction* transaction);
  const std::string& SQL() const { return fSQL; }
  void SetSQL(const std::string& sql);  // unprepares

  void Prepare();
  bool Prepared() const { return fHandle != 0; }
  void Unprepare();
  isc_stmt_handle Handle() const { return fHandle; }
  TIBSQLTypes SQLType() const { return fType; }
  // The server's PLAN, trimmed; empty for statement types without one. EIBPlanError when the
  // answer does not carry the plan.
  std::string Plan();
  TIBParams& Params() { return fParams; }

  // Runs the statement; a SELECT opens its cursor.
  void ExecQuery();
  bool Open() const { return fCursorOpen; }
  // Fetches the next row into the current row; false at the end.
  bool FetchNext();
  // Rows of an executed procedure with outputs are the single current row.
  bool HasCurrentRow() const { return fHasRow; }
  void Close();
  // Inserted, updated or deleted rows by statement type; -1 for other statements.
  int RowsAffected();

  int FieldCount() const { return static_cast<int>(fColumns.size()); }
  const TIBColumnDesc& Column(int i) const { return fColumns.at(static_cast<size_t>(i)); }
  int FieldIndex(const std::string& name) const;  // -1 when missing
  TIBValue Value(int i) const;                    // of the current row
  // Where each fetched row puts column i: its buffer (a VARCHAR's starts with the 2-byte length)
  // and its null indicator (negative for null), both fixed from the prepare to the unprepare, so
  // that a loop over many rows reads them without a call per value. Blob contents are not there.
  void OutputBuffer(int i, const char*& data, const short*& indicator) const;

  void DatabaseClosing(bool force) override;
  void TransactionEnding() override { Close(); }
  // The database or transaction `gone` is being freed: drop the link without calling it. The
  // attachment or transaction has already dropped this statement's handles when it closed.
  void ForgetLink(const TComponent* gone);

private:
  struct Sqlda;
  void CheckPrepared() const;
  void Check(const ISC_STATUS* status) const;  // IBCheck with the texts the statement sent
  // `token` keeps the typed text of a token the message quotes while the copy is used.
  std::vector<ISC_STATUS> WithTypedPosition(const ISC_STATUS* status, std::string& token) const;
  void BindParams();
  void AfterRowFetched();
  std::string ReadBlob(const ISC_QUAD& id);
  ISC_QUAD WriteBlob(std::string_view content);
  ISC_LONG InfoInt(char item);

  TIBDatabase* fDatabase = nullptr;
  TIBTransaction* fTransaction = nullptr;
  std::string fSQL;
  std::string fProcessedSQL;
  std::vector<TIBSentText> fSentLiterals;  // its strings beyond ASCII, as they went
  TIBTextPlaces fPreprocessedPlaces;       // where the text with "?" stands in fSQL
  TIBTextPlaces fSentPlaces;               // where fProcessedSQL stands in the text with "?"
  isc_stmt_handle fHandle = 0;
  TIBSQLTypes fType = SQLUnknown;
  bool fCursorOpen = false;
  bool fHasRow = false;
  TIBParams fParams;
  std::vector<TIBColumnDesc> fColumns;
  std::unique_ptr<Sqlda> fOut;
  std::unique_ptr<Sqlda> fIn;
  std::vector<XSQLVAR> fInDescribed;  // the input variables as described, with their own buffers
  std::vector<std::string> fInTexts;  // texts of the parameters in their character sets, per run
  std::vector<ISC_QUAD> fInBlobs;     // blobs written for the parameters, per run
  std::vector<std::string> fBlobs;    // content of the current row's blob columns
  std::vector<size_t> fBlobColumns;   // their indexes
};

// Moves `self`'s free notification from the component it linked to onto the new one.
void IBLinkComponent(TComponent* self, TComponent* oldLink, TComponent* newLink);

// A column of the current row of a TIBSQL, by name.
using TIBSQLField = TIBValue;

class TIBSQL : public TComponent {
  VT_CLASS(TIBSQL, TComponent)
public:
  explicit TIBSQL(TComponent* AOwner = nullptr) : TComponent(AOwner) {}

  TIBDatabase* Database() const { return fStatement.Database(); }
  void SetDatabase(TIBDatabase* d);
  TIBTransaction* Transaction() const { return fStatement.Transaction(); }
  void SetTransaction(TIBTransaction* t);
  const std::string& SQL() const { return fStatement.SQL(); }
  void SetSQL(const std::string& sql) { fStatement.SetSQL(sql); }
  TIBParams& Params() { return fStatement.Params(); }
  TIBParam& ParamByName(const std::string& name) {
    Prepare();
    return fStatement.Params().ByName(name);
  }

  void Prepare() {
    if (!fStatement.Prepared()) fStatement.Prepare();
  }
  std::string Plan() {
    Prepare();
    return fStatement.Plan();
  }
  TIBSQLTypes SQLType() const { return fStatement.SQLType(); }
  // Runs the statement; a SELECT is positioned on its first row (Eof when there is none).
  void ExecQuery();
  bool Eof() const { return fEof; }
  void Next();
  void Close() {
    fStatement.Close();
    fEof = true;
  }
  int RowsAffected() { return fStatement.RowsAffected(); }
  int FieldCount() const { return fStatement.FieldCount(); }
  TIBSQLField Fields(int i) const { return fStatement.Value(i); }
  TIBSQLField FieldByName(const std::string& name) const;
  TIBStatement& Statement() { return fStatement; }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TIBStatement fStatement;
  bool fEof = true;
};
