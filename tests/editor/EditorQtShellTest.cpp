// The editor on the real Qt shell: an input method's composition arrives as Qt's input method
// events, as it does from the desktop's input method.

#include <gtest/gtest.h>

#include <memory>

#include "editor/SxEdit.h"
#include "platform/forms/Forms.h"
#include "platform/gdi/FontMetrics.h"
#include "platform/win/QtShell.h"

namespace {
// A focused memo holding "ab" on a shown form of the Qt shell, with a fixed font.
struct ShellMemo {
  ShellMemo() {
    EnsureShellApplication();
    InstallQtShell();
    SetFontSource(std::make_shared<FixedFontSource>(8, 12, 4));
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 400, 200);
    e = new TSxMemo(form.get());
    e->SetParent(form.get());
    e->SetBounds(0, 0, 300, 100);
    form->Show();
    e->SetFocus();
    e->Lines()->Add("ab");
  }
  ~ShellMemo() {
    form.reset();
    SetFontSource(nullptr);
    RemoveQtShell();
  }
  std::unique_ptr<TForm> form;
  TSxMemo* e = nullptr;
};
}  // namespace

TEST(SxEditQtShell, InputMethodCompositionReachesTheEditor) {
  {
    ShellMemo m;
    TForm& form = *m.form;
    TSxMemo* e = m.e;
    e->SetCaretPosInternal(BufferCoord(2, 1));
    auto step = [&](const char* preedit, const char* commit) {
      ASSERT_TRUE(QtShellSendInputMethod(form.Handle(), preedit, commit));
      Application->ProcessMessages();
    };
    step("\u306B", "");
    step("\u306B\u307B\u3093", "");
    EXPECT_EQ(e->ImeComposition(), "\u306B\u307B\u3093");
    EXPECT_EQ(e->Lines()->Text(), "ab");
    EXPECT_FALSE(e->CanUndo());
    step("", "\u65E5\u672C\u8A9E");
    EXPECT_EQ(e->ImeComposition(), "");
    EXPECT_EQ(e->Lines()->Text(), "a\u65E5\u672C\u8A9Eb");
    EXPECT_EQ(e->CaretPos(), BufferCoord(5, 1));
    // One step to take it back, and nothing typed twice.
    e->Undo();
    EXPECT_EQ(e->Lines()->Text(), "ab");
    EXPECT_FALSE(e->CanUndo());
  }
}

// A commit right after a key that ran a command (End, an arrow: keys that type nothing) goes in
// whole: its first character is not taken for the key's own character.
TEST(SxEditQtShell, InputMethodCommitAfterACommandKeyKeepsItsFirstCharacter) {
  {
    ShellMemo m;
    TForm& form = *m.form;
    TSxMemo* e = m.e;
    e->SetCaretPosInternal(BufferCoord(1, 1));
    auto key = [&](const char* name, const String& text = {}) {
      ASSERT_TRUE(QtShellSendKey(form.Handle(), name, true, text));
      ASSERT_TRUE(QtShellSendKey(form.Handle(), name, false, text));
      Application->ProcessMessages();
    };
    auto commit = [&](const char* text) {
      ASSERT_TRUE(QtShellSendInputMethod(form.Handle(), "", text));
      Application->ProcessMessages();
    };
    key("Key_End");
    commit("\u65E5\u672C");
    EXPECT_EQ(e->Lines()->Text(), "ab\u65E5\u672C");
    key("Key_Left");
    commit("\u8A9E");
    EXPECT_EQ(e->Lines()->Text(), "ab\u65E5\u8A9E\u672C");
    // A composition shown, then the commit after Home.
    key("Key_Home");
    ASSERT_TRUE(QtShellSendInputMethod(form.Handle(), "\u3042", ""));
    commit("\u4E9C");
    // And a key typed after it is typed.
    key("Key_X", "x");
    EXPECT_EQ(e->Lines()->Text(), "\u4E9Cxab\u65E5\u8A9E\u672C");
    EXPECT_EQ(e->CaretPos(), BufferCoord(3, 1));
  }
}
