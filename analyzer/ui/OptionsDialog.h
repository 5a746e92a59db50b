#pragma once
// The options dialog: selectivity marks, the statistics graph, query cancellation and the
// advanced values, read from and written to the settings file key by key.

#include "analyzer/Settings.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Mask.h"

class TfrmOptions : public TForm {
  VT_CLASS(TfrmOptions, TForm)
public:
  explicit TfrmOptions(TComponent* AOwner);

  String SettingsFileName;

  TPageControl* PageControl;
  TTabSheet* tshtDisplay;
  TTabSheet* tshtQuery;
  TTabSheet* tshtAdvanced;
  TCheckBox* chkSelectivityWarn;
  TImage* imgOK;
  TMaskEdit* edtSelectivityWarning;
  TImage* imgWarning;
  TMaskEdit* edtSelectivityError;
  TImage* imgError;
  TCheckBox* chkShowSystemTables;
  TCheckBox* chkEnableQueryCancellation;
  TLabeledEdit* edtPacketRecords;
  TLabeledEdit* edtParserRecursionDepth;
  TButton* btnOK;
  TButton* btnCancel;
  TButton* btnHelp;

  void LoadSettings();
  // Raises when a value is not taken or the thresholds are not in order (also with one another
  // program saved meanwhile, which the dialog then shows); nothing is written then. Writes the
  // options changed since they were loaded, into the file as it is then (another program's stay).
  void SaveSettings();
  int WarningThreshold() const { return fWarningThreshold; }
  int ErrorThreshold() const { return fErrorThreshold; }

private:
  void FormClose(TCloseAction& action);
  void btnHelpClick();
  int fWarningThreshold = 2;
  int fErrorThreshold = 100;
  TAnalyzerOptions fShown;
};

// The values the Advanced page takes.
inline constexpr int AdvancedOptionLeast = 1;
inline constexpr int AdvancedOptionMost = 1000000;
// The text when an edit of the Advanced page holds what it does not take.
inline String AdvancedOptionNotTakenText(const String& caption, const String& text) {
  return "\"" + caption + "\" takes a whole number from " + std::to_string(AdvancedOptionLeast) + " to " +
         std::to_string(AdvancedOptionMost) + ": \"" + text + "\" was not taken.";
}

// The text when a threshold's edit holds what is no whole number (a paste the mask let through).
inline String ThresholdNotTakenText(const String& name, const String& text) {
  return "The selectivity " + name + " threshold \"" + text + "\" is not a whole number: it was not taken.";
}
