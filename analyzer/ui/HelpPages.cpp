/*
 * Works out where the help pages lie from the program's own path and opens them through the
 * desktop, telling the user in a message when that fails.
 */
#include "analyzer/ui/HelpPages.h"

#include "platform/forms/Dialogs.h"
#include "platform/win/ShellApi.h"

String HelpPageFileName(const String& programFileName, const String& page) {
  return ExtractFilePath(programFileName) + "Help/" + page;
}

String HelpContentsFileName(const String& programFileName) {
  return HelpPageFileName(programFileName, ChangeFileExt(ExtractFileName(programFileName), ".html"));
}

void OpenHelpPage(HWND owner, const String& fileName) {
  if (!FileExists(fileName)) {
    ShowMessage("The help page \"" + fileName + "\" is not there.");
    return;
  }
  // By ShellExecute's convention, a result of 32 or less is an error code.
  if (ShellExecute(owner, "open", fileName, "", "", SW_SHOWNORMAL).value <= 32)
    ShowMessage("The help page \"" + fileName + "\" could not be opened: nothing on this desktop opens it.");
}
