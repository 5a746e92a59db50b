// The options, connect and About dialogs: their rules on a private settings file.

#include "MainFormTestUtil.h"

#include "analyzer/ui/AboutDialog.h"
#include "analyzer/ui/ConnectDialog.h"
#include "analyzer/ui/OptionsDialog.h"
#include "analyzer/ui/UiUtils.h"
#include "platform/forms/Clipbrd.h"
#include "platform/ib/IBDatabase.h"
#include "platform/win/ShellApi.h"
#include "support/FbFixture.h"

#include <memory>
#include <optional>

namespace {
struct OptionsDialog : ::testing::Test {
  TWindowSession s;
  String file;
  std::vector<String> opened;
  TShellOpenProvider saved;
  void SetUp() override {
    file = s.Path("settings.ini");
    saved = SetShellOpenProvider([this](const String& f) {
      opened.push_back(f);
      return true;
    });
  }
  void TearDown() override { SetShellOpenProvider(saved); }
  // Shows the dialog; `edit` runs on it, then the button with the caption is pressed.
  TModalResult Show(std::function<void(TfrmOptions&)> edit, const char* button) {
    TOwned<TfrmOptions> dialog(new TfrmOptions(nullptr));
    dialog->SettingsFileName = file;
    s.Script([&, button] {
      edit(*dialog);
      for (TButton* b : {dialog->btnOK, dialog->btnCancel, dialog->btnHelp})
        if (b->Caption() == button) b->Click();
      PostMessage(dialog->Handle(), WM_NULL);
    });
    return dialog->ShowModal();
  }
  // On the dialog shown next: `edit`, then OK, which is refused with a message (kept) while the
  // dialog stays open (kept) and nothing is written; then `fix`, and OK again.
  void RefusedThenFixed(TfrmOptions& dialog, const std::function<void()>& edit, const std::function<void()>& fix,
                        String& message, bool& stillOpen) {
    auto before = std::make_shared<std::optional<String>>();
    s.Script([&, edit, before] {
      if (std::filesystem::exists(file)) *before = s.Read(file);
      edit();
      dialog.btnOK->Click();
      PostMessage(dialog.Handle(), WM_NULL);
    });
    s.Script([&] { message = s.AnswerMessage(); });
    s.Script([&, fix, before] {
      stillOpen = dialog.Visible();
      EXPECT_EQ(std::filesystem::exists(file), before->has_value());
      if (*before) {
        EXPECT_EQ(s.Read(file), **before);
      }
      fix();
      dialog.btnOK->Click();
      PostMessage(dialog.Handle(), WM_NULL);
    });
  }
};
}  // namespace

TEST_F(OptionsDialog, ThresholdsInOrderAndFallbacks) {
  // Equal thresholds are refused with the message; nothing is written, the dialog stays.
  String message;
  bool stillOpen = false;
  TOwned<TfrmOptions> dialog(new TfrmOptions(nullptr));
  dialog->SettingsFileName = file;
  RefusedThenFixed(
      *dialog,
      [&] {
        EXPECT_TRUE(dialog->chkSelectivityWarn->Checked());
        EXPECT_EQ(dialog->edtSelectivityWarning->Text(), "2");
        EXPECT_EQ(dialog->edtPacketRecords->Text(), "200");
        dialog->edtSelectivityWarning->SetText("100");
      },
      [&] {
        // 99 and 100 are in order; an empty error threshold keeps the one shown.
        dialog->edtSelectivityWarning->SetText("99");
        dialog->edtSelectivityError->SetText("");
        dialog->edtPacketRecords->SetText(" 1000 ");
        dialog->edtParserRecursionDepth->SetText("50");
        dialog->chkShowSystemTables->SetChecked(false);
      },
      message, stillOpen);
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(message, ThresholdOrderText);
  EXPECT_TRUE(stillOpen);
  TAnalyzerOptions o = ReadOptions(file);
  EXPECT_EQ(o.WarningThreshold, 99);
  EXPECT_EQ(o.ErrorThreshold, 100);
  EXPECT_EQ(o.PacketRecordsForFetching, 1000);
  EXPECT_EQ(o.MaximumParserRecursionDepth, 50);
  EXPECT_FALSE(o.IncludeSystemTables);
  EXPECT_NE(s.Read(file).find("WarnIfHigh=1"), String::npos);

  // Help opens its page and closes the dialog without saving; so does Cancel.
  EXPECT_EQ(Show([](TfrmOptions& d) { d.edtSelectivityWarning->SetText("5"); }, "Help"), mrCancel);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].substr(opened[0].size() - 23), "Help/OptionsDialog.html");
  EXPECT_EQ(Show([](TfrmOptions& d) { d.edtSelectivityWarning->SetText("5"); }, "Cancel"), mrCancel);
  EXPECT_EQ(ReadOptions(file).WarningThreshold, 99);
}

// Two programs with Options open at once, each changing options of its own: the second OK
// keeps what the first saved, each threshold by its own key (the pair was written back as the
// second had read it).
TEST_F(OptionsDialog, TwoDialogsOpenAtOnceKeepEachOthersChanges) {
  TAnalyzerOptions start;
  start.PacketRecordsForFetching = 300;
  WriteOptions(file, start);
  TOwned<TfrmOptions> a(new TfrmOptions(nullptr));
  TOwned<TfrmOptions> b(new TfrmOptions(nullptr));
  for (TfrmOptions* dialog : {a.get(), b.get()}) {
    dialog->SettingsFileName = file;
    dialog->LoadSettings();
  }
  a->edtSelectivityWarning->SetText("5");
  a->edtPacketRecords->SetText("500");
  a->chkShowSystemTables->SetChecked(false);
  a->SaveSettings();
  EXPECT_EQ(ReadOptions(file).WarningThreshold, 5);
  b->edtSelectivityError->SetText("500");
  b->edtParserRecursionDepth->SetText("70");
  b->SaveSettings();
  const TAnalyzerOptions o = ReadOptions(file);
  EXPECT_EQ(o.WarningThreshold, 5);
  EXPECT_EQ(o.ErrorThreshold, 500);
  EXPECT_EQ(o.PacketRecordsForFetching, 500);
  EXPECT_EQ(o.MaximumParserRecursionDepth, 70);
  EXPECT_FALSE(o.IncludeSystemTables);
}

// A threshold saved by another program that the one changed here would be out of order with:
// OK says so and writes nothing, the dialog shows the other program's threshold, and a threshold
// in order with it is then saved beside it.
TEST_F(OptionsDialog, AThresholdOutOfOrderWithOneSavedMeanwhileIsRefused) {
  WriteOptions(file, TAnalyzerOptions{});
  TOwned<TfrmOptions> other(new TfrmOptions(nullptr));
  other->SettingsFileName = file;
  other->LoadSettings();
  String message;
  bool stillOpen = false;
  TOwned<TfrmOptions> dialog(new TfrmOptions(nullptr));
  dialog->SettingsFileName = file;
  String warningShown;
  // The other program saves a warning threshold of 50 while this dialog is open.
  s.Script([&] {
    other->edtSelectivityWarning->SetText("50");
    other->SaveSettings();
    PostMessage(dialog->Handle(), WM_NULL);
  });
  RefusedThenFixed(
      *dialog, [&] { dialog->edtSelectivityError->SetText("20"); },
      [&] {
        warningShown = dialog->edtSelectivityWarning->Text();
        dialog->edtSelectivityError->SetText("60");
      },
      message, stillOpen);
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(message, String(ThresholdOrderText) + ThresholdSavedMeanwhileText("warning", 50));
  EXPECT_EQ(warningShown, "50");
  const TAnalyzerOptions o = ReadOptions(file);
  EXPECT_EQ(o.WarningThreshold, 50);
  EXPECT_EQ(o.ErrorThreshold, 60);
}

// The Advanced page takes whole numbers from 1 to a million, typed or pasted: anything else is
// named at OK, nothing is written (the file keeps what it held), and the dialog stays open; a
// digit of another script is no digit here. A value the file held outside the range is kept when
// it is not changed.
TEST_F(OptionsDialog, TheAdvancedPageRefusesWhatIsNoWholeNumberInItsRange) {
  const char* const refused[] = {"1,000", "1.000", "abc", "١٠٠٠", "0", "-5", "+7", "1000001", "99999999999", "1e3"};
  for (bool packets : {true, false}) {
    for (const char* text : refused) {
      SCOPED_TRACE(String(packets ? "packets " : "depth ") + text);
      TAnalyzerOptions start;
      start.PacketRecordsForFetching = 1000;
      start.MaximumParserRecursionDepth = 300;
      WriteOptions(file, start);
      String message;
      bool stillOpen = false;
      TOwned<TfrmOptions> dialog(new TfrmOptions(nullptr));
      dialog->SettingsFileName = file;
      TLabeledEdit* edit = packets ? dialog->edtPacketRecords : dialog->edtParserRecursionDepth;
      RefusedThenFixed(
          *dialog,
          [&] {
            EXPECT_EQ(edit->Text(), packets ? "1000" : "300");
            edit->SelectAll();
            Clipboard()->SetAsText(text);
            edit->PasteFromClipboard();
          },
          [&] { edit->SetText("1000000"); }, message, stillOpen);
      EXPECT_EQ(dialog->ShowModal(), mrOk);
      EXPECT_TRUE(stillOpen);
      EXPECT_EQ(message, AdvancedOptionNotTakenText(
                             packets ? "Packet records for fetching" : "Maximum parser recursion depth", text));
      const TAnalyzerOptions o = ReadOptions(file);
      EXPECT_EQ(o.PacketRecordsForFetching, packets ? 1000000 : 1000);
      EXPECT_EQ(o.MaximumParserRecursionDepth, packets ? 300 : 1000000);
    }
  }
  // Out of range in the file, and not changed: kept; an empty edit keeps what it showed.
  TAnalyzerOptions start;
  start.PacketRecordsForFetching = 0;
  start.MaximumParserRecursionDepth = 5000000;
  WriteOptions(file, start);
  EXPECT_EQ(Show(
                [](TfrmOptions& d) {
                  d.edtPacketRecords->SetText("");
                  d.chkShowSystemTables->SetChecked(false);
                },
                "OK"),
            mrOk);
  const TAnalyzerOptions o = ReadOptions(file);
  EXPECT_FALSE(o.IncludeSystemTables);
  EXPECT_EQ(o.PacketRecordsForFetching, 0);
  EXPECT_EQ(o.MaximumParserRecursionDepth, 5000000);
}

// A threshold's edit takes digits only as typed, but a paste reaches it whole: OK says which
// value it did not take, writes nothing and stays open; a whole number put there is then saved.
TEST_F(OptionsDialog, APastedThresholdThatIsNoNumberIsNamedAtOK) {
  const std::pair<const char*, const char*> cases[] = {
      {"warning", "abc"}, {"warning", "👍🏽1"}, {"error", "١٢"}, {"error", "99999999999"}};
  for (const auto& [name, pasted] : cases) {
    SCOPED_TRACE(String(name) + " '" + pasted + "'");
    String message;
    bool stillOpen = false;
    TOwned<TfrmOptions> dialog(new TfrmOptions(nullptr));
    dialog->SettingsFileName = file;
    TMaskEdit* edit = String(name) == "warning" ? dialog->edtSelectivityWarning : dialog->edtSelectivityError;
    RefusedThenFixed(
        *dialog,
        [&] {
          edit->SelectAll();
          Clipboard()->SetAsText(pasted);
          edit->PasteFromClipboard();
        },
        [&] { edit->SetText(String(name) == "warning" ? "7" : "70"); }, message, stillOpen);
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(message, ThresholdNotTakenText(name, pasted));
    const TAnalyzerOptions o = ReadOptions(file);
    EXPECT_EQ(String(name) == "warning" ? o.WarningThreshold : o.ErrorThreshold, String(name) == "warning" ? 7 : 70);
    std::filesystem::remove(file);
  }
}

namespace {
struct ConnectDialog : ::testing::Test {
  TWindowSession s;
  String file;
  void SetUp() override { file = s.Path("settings.ini"); }
  void Remember(std::initializer_list<const char*> names) {
    TRememberedConnections r;
    for (auto it = std::rbegin(names); it != std::rend(names); ++it)
      r.Remember(-1, TRememberedConnection{*it, String("U") + *it, "pw", "R", "UTF8"}, true);
    r.RememberDatabase = true;
    r.SaveToFile(file);
  }
  // Shows the dialog on the file; `act` runs on it, then OK, and the connection is made (the
  // window then saves what the dialog remembers).
  void Run(std::function<void(TdlgConnectToDB&)> act, TModalResult result = mrOk) {
    TOwned<TdlgConnectToDB> dialog(new TdlgConnectToDB(nullptr));
    dialog->SetSettingsFileName(file);
    s.Script([&] {
      act(*dialog);
      dialog->SetModalResult(result);
      PostMessage(dialog->Handle(), WM_NULL);
    });
    if (dialog->ShowModal() == mrOk) dialog->SaveSettings();
  }
  std::vector<String> Names() {
    TRememberedConnections r;
    r.LoadFromFile(file);
    std::vector<String> names;
    for (int i = 0; i < r.Count(); ++i) names.push_back(r.Items(i).DatabaseName);
    return names;
  }
};
}  // namespace

TEST_F(ConnectDialog, RemembersConnectionsNewestFirst) {
  Remember({"D1", "D2", "D3"});
  // The newest fills the boxes; picking the third moves it to the front.
  Run([](TdlgConnectToDB& d) {
    EXPECT_EQ(d.DatabaseName(), "D1");
    EXPECT_EQ(d.UserName(), "UD1");
    EXPECT_EQ(d.CharacterSet(), "UTF8");
    EXPECT_EQ(d.edtDatabaseName->Items()->Count(), 3);
    EXPECT_TRUE(d.chkRememberUsername->Enabled());
    d.edtDatabaseName->SetItemIndex(2);
    d.FillFromRemembered();
    EXPECT_EQ(d.UserName(), "UD3");
  });
  EXPECT_EQ(Names(), (std::vector<String>{"D3", "D1", "D2"}));
  // Without "Remember User name / Password / Role" the entry keeps no user, password or role.
  Run([](TdlgConnectToDB& d) {
    d.SetDatabaseName("d2");  // letter case ignored
    d.SetUserName("OTHER");
  });
  TRememberedConnections r;
  r.LoadFromFile(file);
  EXPECT_EQ(r.Items(0).DatabaseName, "D2");
  EXPECT_EQ(r.Items(0).UserName, "");
  EXPECT_EQ(r.Items(0).Password, "");
  // An empty name, or Cancel, leaves the entries as they are.
  Run([](TdlgConnectToDB& d) { d.SetDatabaseName(""); });
  Run([](TdlgConnectToDB& d) { d.SetDatabaseName("NEW"); }, mrCancel);
  EXPECT_EQ(Names(), (std::vector<String>{"D2", "D3", "D1"}));
  // Ten at most: an eleventh drops the oldest.
  for (int i = 0; i < 10; ++i) Run([i](TdlgConnectToDB& d) { d.SetDatabaseName("N" + std::to_string(i)); });
  EXPECT_EQ(Names().size(), 10u);
  EXPECT_EQ(Names().front(), "N9");
  EXPECT_EQ(Names().back(), "N0");
}

// The dialog saves what it owns into the file as it is then: an option another program saved
// while it was open stays (the whole file read at its start was written back over it).
TEST_F(ConnectDialog, SavingKeepsWhatAnotherProgramSavedMeanwhile) {
  Remember({"D1"});
  WriteOptions(file, TAnalyzerOptions{});
  Run([&](TdlgConnectToDB& d) {
    TAnalyzerOptions other;
    other.WarnIfHigh = false;
    other.PacketRecordsForFetching = 77;
    WriteOptions(file, other);
    d.SetDatabaseName("D2");
  });
  const TAnalyzerOptions o = ReadOptions(file);
  EXPECT_FALSE(o.WarnIfHigh);
  EXPECT_EQ(o.PacketRecordsForFetching, 77);
  EXPECT_EQ(Names(), (std::vector<String>{"D2", "D1"}));
}

// Two programs with Connect open at once: A remembers its database and saves, then B: the file
// keeps both (B wrote back the list it read at its opening, and A's entry was lost).
TEST_F(ConnectDialog, TwoDialogsOpenAtOnceKeepBothConnections) {
  Remember({"D1"});
  TOwned<TdlgConnectToDB> a(new TdlgConnectToDB(nullptr));
  TOwned<TdlgConnectToDB> b(new TdlgConnectToDB(nullptr));
  a->SetSettingsFileName(file);
  b->SetSettingsFileName(file);
  for (auto [dialog, name] : {std::pair{a.get(), "/db/A.fdb"}, std::pair{b.get(), "/db/B.fdb"}}) {
    dialog->SetDatabaseName(name);
    dialog->SetModalResult(mrOk);
    dialog->SaveSettings();
  }
  EXPECT_EQ(Names(), (std::vector<String>{"/db/B.fdb", "/db/A.fdb", "D1"}));
}

TEST_F(ConnectDialog, PasswordWarningBrowseAndLayout) {
  // Checking the second box asks first; No unchecks it.
  String warning;
  Run([&](TdlgConnectToDB& d) {
    d.chkRememberDatabase->SetChecked(true);
    s.Script([&] {
      auto* box = dynamic_cast<TMessageForm*>(Screen->ActiveForm());
      ASSERT_TRUE(box);
      warning = box->MessageText();
      box->FindButton("No")->Click();
      PostMessage(box->Handle(), WM_NULL);
    });
    d.chkRememberUsername->SetChecked(true);
    EXPECT_FALSE(d.chkRememberUsername->Checked());
  });
  // A file where it is on loads without any warning.
  TRememberedConnections r;
  r.RememberDatabase = true;
  r.RememberUsername = true;
  r.Remember(-1, TRememberedConnection{"/data/x.fdb", "SYSDBA", "pw", "", "NONE"}, true);
  r.SaveToFile(file);
  String chosen = s.Path("other.fdb");
  SetFileDialogProvider([&](TOpenDialog& d) {
    EXPECT_EQ(d.Filter, "InterBase database|*.ib;*.gdb;*.fdb|All files|*.*");
    d.FileName = chosen;
    return true;
  });
  Run([&](TdlgConnectToDB& d) {
    EXPECT_TRUE(d.chkRememberUsername->Checked());
    EXPECT_EQ(d.Password(), "pw");
    chosen = "/data/x.fdb";
    d.btnBrowse->Click();
    EXPECT_EQ(d.DatabaseName(), "/data/x.fdb");
    EXPECT_EQ(d.UserName(), "SYSDBA");
    // The buttons follow the width: Cancel under Browse, the gap before OK as the margin below.
    d.SetWidth(640);
    EXPECT_EQ(d.btnCancel->Left() + d.btnCancel->Width(), d.btnBrowse->Left() + d.btnBrowse->Width());
    EXPECT_EQ(d.btnCancel->Left() - d.btnOK->Left() - d.btnOK->Width(),
              d.ClientHeight() - d.btnOK->Top() - d.btnOK->Height());
    EXPECT_EQ(d.edtDatabaseName->Left() + d.edtDatabaseName->Width(),
              d.btnBrowse->Left() - d.edtDatabaseName->Height() / 3);
    // The window system frames the dialog outside its bounds: its client ends a margin below
    // the buttons, no empty band under them; its height stays.
    EXPECT_EQ(d.ClientHeight() - d.btnOK->Top() - d.btnOK->Height(), 8);
    d.SetHeight(400);
    EXPECT_EQ(d.ClientHeight(), d.btnOK->Top() + d.btnOK->Height() + 8);
  });
  EXPECT_EQ(warning, RememberPasswordsWarningText);
}

TEST_F(ConnectDialog, OffersOnlySetsTheServerTakesForAConnection) {
  TOwned<TdlgConnectToDB> dialog(new TdlgConnectToDB(nullptr));
  const std::string database = FbFixtureDatabase("query");
  TStrings* sets = dialog->cboCharacterSet->Items();
  EXPECT_GE(sets->IndexOf("NONE"), 0);
  EXPECT_GE(sets->IndexOf("UTF8"), 0);
  for (int i = 0; i < sets->Count(); ++i) {
    TIBDatabase db;
    try {
      FbAttach(db, database, {}, 3, sets->Strings(i));
    } catch (const Exception& e) {
      ADD_FAILURE() << sets->Strings(i) << ": " << e.Message();
    }
  }
}

TEST(GuiAboutDialog, VersionFromTheProgramOrEmpty) {
  TWindowSession s;
  SetVersionResource({});
  TdlgAbout empty(nullptr);
  s.Script([&] {
    EXPECT_EQ(empty.lblApplicationName->Caption(), "InterBase Vantorelle");
    EXPECT_EQ(empty.lblVersion->Caption(), "");
    EXPECT_EQ(empty.lblCopyright->Caption(), "");
    EXPECT_EQ(empty.VersionInfo.Count(), 0);
    s.QueuePress(VK_RETURN);
  });
  EXPECT_EQ(empty.ShowModal(), mrOk);

  SetVersionResource({{"FileVersion", "1.2.3.4"}, {"LegalCopyright", "(C) Kestrum"}});
  TdlgAbout about(nullptr);
  s.Script([&] {
    EXPECT_EQ(about.lblVersion->Caption(), "1.2.3.4");
    EXPECT_EQ(about.lblCopyright->Caption(), "(C) Kestrum");
    EXPECT_EQ(about.lblVersion->Left(),
              about.lblApplicationName->Left() + about.lblApplicationName->Width() / 2 - about.lblVersion->Width() / 2);
    EXPECT_EQ(about.VersionInfo.Strings(1), "FileVersion=1.2.3.4");
    s.QueuePress(VK_ESCAPE);
  });
  about.ShowModal();
  SetVersionResource({});
}
