#pragma once
// The SQL editor control as the main window sets it up (SQL highlighter, the window's options),
// filling a shown form in the Qt shell, and keys handled and painted one at a time.

#include <cstdlib>

#include "editor/SxEdit.h"
#include "editor/SxHighlighterSQL.h"
#include "platform/forms/Forms.h"
#include "platform/win/QtShell.h"

// The Qt shell, offscreen unless a platform is named.
inline void StartQtShell() {
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EnsureShellApplication();
  InstallQtShell();
}

struct TBenchSqlEditor {
  TForm form{nullptr};
  TSxMemo* memo;
  TSxSQLSx hl{nullptr};
  TBenchSqlEditor(bool Wrap, int MaxScrollWidth) {
    form.SetBounds(0, 0, 820, 640);
    memo = new TSxMemo(&form);
    memo->SetParent(&form);
    memo->SetAlign(alClient);
    hl.SetSQLDialect(sqlInterbase6);
    memo->SetHighlighter(&hl);
    memo->SetOptions(eoAutoIndent | eoDragDropEditing | eoScrollPastEol | eoShowScrollHint | eoTrimTrailingSpaces);
    memo->SetWordWrap(Wrap);
    memo->SetMaxScrollWidth(MaxScrollWidth);
    form.Show();
    UpdateWindow(memo->Handle());
  }
  ~TBenchSqlEditor() { memo->SetHighlighter(nullptr); }
  TBenchSqlEditor(const TBenchSqlEditor&) = delete;
  TBenchSqlEditor& operator=(const TBenchSqlEditor&) = delete;
  void Key(TSxEditorCommand c, char32_t ch = 0) {
    memo->ProcessCommand(c, ch, nullptr);
    UpdateWindow(memo->Handle());
  }
};
