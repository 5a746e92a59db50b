#include "analyzer/ui/SQLEditorHost.h"

#include "editor/SxEdit.h"
#include "editor/SxEditPrint.h"
#include "editor/SxHighlighterSQL.h"

TSQLEditorHost::TSQLEditorHost(TWinControl* parent) : fMemo(new TSxMemo(parent)), fHighlighter(new TSxSQLSx(fMemo)) {
  fMemo->SetName("memSQL");
  fMemo->SetParent(parent);
  fMemo->SetAlign(alClient);
  fHighlighter->SetSQLDialect(sqlInterbase6);
  fMemo->SetHighlighter(fHighlighter);
  // Hidden, but set up for line numbers should it be shown.
  TSxGutter* gutter = fMemo->Gutter();
  gutter->SetDigitCount(3);
  gutter->SetShowLineNumbers(true);
  gutter->Font()->SetName("Terminal");
  gutter->SetVisible(false);
  fMemo->Font()->SetName("Courier New");
  fMemo->Font()->SetSize(10);
  fMemo->SetParentFont(false);
  fMemo->SetOptions(eoAutoIndent | eoDragDropEditing | eoScrollPastEol | eoShowScrollHint | eoTrimTrailingSpaces);
  // Comments and numbers in navy; context help on Ctrl+F1 so that F1 stays the program's help.
  fHighlighter->CommentAttri->SetForeground(clNavy);
  fHighlighter->NumberAttri->SetForeground(clNavy);
  TSxEditKeyStrokes* keys = fMemo->Keystrokes();
  const int help = keys->FindCommand(ecContextHelp);
  if (help >= 0) keys->Items(help)->SetShortCut(ShortCut(VK_F1, TShiftState{ssCtrl}));
  fMemo->OnChange = [this](TObject*) {
    if (OnChange) OnChange();
  };
  fMemo->OnStatusChange = [this](TObject*, TSxStatusChanges changes) {
    if ((changes & (scAll | scCaretX | scCaretY)) && OnCaretMoved) OnCaretMoved();
  };
}

TSQLEditorHost::~TSQLEditorHost() {
  fMemo->OnChange = nullptr;
  fMemo->OnStatusChange = nullptr;
}

TWinControl* TSQLEditorHost::Control() const { return fMemo; }
TFont* TSQLEditorHost::Font() const { return fMemo->Font(); }
String TSQLEditorHost::Text() const { return fMemo->GetText(); }
// As lines: a break after the last line ends it, it starts no empty line.
// The editor reports changes it records for undo; replacing the whole text records none.
void TSQLEditorHost::SetText(const String& text) {
  fMemo->Lines()->SetText(text);
  if (OnChange) OnChange();
}
void TSQLEditorHost::ReplaceText(const String& text) {
  // As SetText takes it: a break after the last line starts no empty line.
  String value = text;
  if (value.size() >= 2 && value.compare(value.size() - 2, 2, "\r\n") == 0)
    value.resize(value.size() - 2);
  else if (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
    value.pop_back();
  fMemo->SelectAll();
  fMemo->SetSelText(value);
  if (OnChange) OnChange();
}
TStrings* TSQLEditorHost::Lines() const { return fMemo->Lines(); }
bool TSQLEditorHost::IsEmpty() const { return fMemo->Lines()->IsEmptyText(); }

String TSQLEditorHost::LinesText() const {
  TStrings* lines = fMemo->Lines();
  String text;
  for (int i = 0; i < lines->Count(); ++i) {
    text += lines->Strings(i);
    text += "\r\n";
  }
  return text;
}

String TSQLEditorHost::SelText() const { return fMemo->GetSelText(); }
bool TSQLEditorHost::HasSelectedText() const {
  // A selection over several lines holds their line breaks; only one inside a line can be
  // empty (past the line's end).
  if (!fMemo->HasSelection()) return false;
  return fMemo->SelBegin().Line != fMemo->SelEnd().Line || !fMemo->GetSelText().empty();
}
bool TSQLEditorHost::CanUndo() const { return fMemo->CanUndo(); }
bool TSQLEditorHost::CanPaste() const { return fMemo->CanPaste(); }
void TSQLEditorHost::Undo() { fMemo->Undo(); }
void TSQLEditorHost::CutToClipboard() { fMemo->CutToClipboard(); }
void TSQLEditorHost::CopyToClipboard() { fMemo->CopyToClipboard(); }
void TSQLEditorHost::PasteFromClipboard() { fMemo->PasteFromClipboard(); }
void TSQLEditorHost::ClearSelection() { fMemo->ClearSelection(); }
void TSQLEditorHost::SelectAll() { fMemo->SelectAll(); }
int TSQLEditorHost::CaretX() const { return fMemo->CaretPos().Char; }
int TSQLEditorHost::CaretY() const { return fMemo->CaretPos().Line; }

void TSQLEditorHost::LoadFromFile(const String& fileName) {
  auto lines = std::make_unique<TSxEditStringList>();
  lines->LoadFromFile(fileName);
  const bool utf16 = lines->Encoding() == feUtf16LE || lines->Encoding() == feUtf16BE;
  for (int i = 0; i < lines->Count(); ++i) {
    const std::size_t nul = lines->LineRef(i).find('\0');
    if (nul == String::npos) continue;
    const String where = "line " + IntToStr(i + 1) + ", column " +
                         IntToStr(SxCharCount(std::string_view(lines->LineRef(i)).substr(0, nul)) + 1);
    // Bytes after a UTF-16 byte-order mark that are no UTF-16 are refused for what is wrong with them.
    throw Exception(
        "\"" + fileName + "\" is not a text file: " +
        (utf16 ? "it holds a NUL character (" + where + ")."
         : !lines->Utf16Fault().empty()
             ? lines->Utf16Fault()
             : "it holds a NUL byte (" + where + "), which only UTF-16 text with a byte-order mark may hold."));
  }
  fMemo->Lines()->Assign(lines.get());
  if (OnChange) OnChange();
  fFileStyle = lines->LineBreakStyle();
  fFileEncoding = lines->Encoding();
}

void TSQLEditorHost::SaveToFile(const String& fileName) {
  // The lines go out in the line-break style and the encoding of the file they came from.
  TSxEditStringList lines;
  lines.Assign(fMemo->Lines());
  lines.SetLineBreakStyle(fFileStyle);
  lines.SetEncoding(fFileEncoding);
  lines.SaveToFile(fileName);
}

void PrintSQLText(TStrings* lines, TFont* font, const String& title) {
  TSxSQLSx highlighter(nullptr);
  highlighter.SetSQLDialect(sqlInterbase6);
  TSxEditPrint print;
  print.Copies = 1;
  print.TabWidth = 8;
  print.DocTitle = title;  // the job's name; the printout itself carries no title
  print.SetFont(font);
  print.SetHighlighter(&highlighter);
  print.SetLines(lines);
  print.Print();
}
