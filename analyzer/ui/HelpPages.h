#pragma once
// The help pages: HTML files in the folder "Help" beside the program (the build puts them
// there), opened with the desktop's opener.

#include "platform/core/SysUtils.h"
#include "platform/win/Windows.h"

// "<the program's folder>Help/<page>".
String HelpPageFileName(const String& programFileName, const String& page);
// The Help menu's page, named after the program: "Help/vantorelle.html" beside "vantorelle".
String HelpContentsFileName(const String& programFileName);
// Opens a page; one that is not there, or that nothing on the desktop opens, is said in a
// message instead of nothing happening.
void OpenHelpPage(HWND owner, const String& fileName);
