/*
 * Finds the per-user settings file, making its private folder on the way, and reads and saves the
 * options and the remembered connections in it. Whole-file saves pass through ChangeSettingsFile,
 * which locks the file, reads it afresh, lets a callback change the copy in memory and writes it
 * back. What the callback writes is a difference: options are compared with those a dialog showed,
 * and the connection list replays its recorded changes on the list now in the file. Load clears
 * those records, so it belongs before Remember, not between it and SaveToFile.
 */
#include "analyzer/Settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const char* const kSelectivity = "SelectivityOptions";
const char* const kStatistics = "Statistics";
const char* const kQuery = "QueryOptions";
const char* const kAdvanced = "AdvancedOptions";
const char* const kConnectDialog = "ConnectDialogOptions";

// Ties a numbered key to a member of an entry, so that Load and Save walk one table: the password
// of entry 3 is key Password3 in section Passwords.
struct TRememberedKey {
  const char* Section;
  const char* Key;
  String TRememberedConnection::*Field;
};
const TRememberedKey kRememberedKeys[] = {
    {"DatabaseNames", "Database", &TRememberedConnection::DatabaseName},
    {"UserNames", "UserName", &TRememberedConnection::UserName},
    {"Passwords", "Password", &TRememberedConnection::Password},
    {"Roles", "Role", &TRememberedConnection::Role},
    {"CharacterSets", "CharacterSet", &TRememberedConnection::CharacterSet},
};

void MakePrivate(const String& fileName) {
  std::error_code ec;
  fs::permissions(fileName, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
}

}  // namespace

String XdgBaseFolder(const char* variable) {
  const char* value = std::getenv(variable);
  return value && value[0] == '/' ? String(value) : String();
}

// Walks the path from the root, one part at a time: "/a/b/" gives "/", "a", "b" and an empty last
// part for the closing slash, which is skipped. Folders already there keep their mode.
bool ForcePrivateFolders(const String& folder) {
  std::error_code ec;
  fs::path made;
  for (const fs::path& part : fs::path(folder)) {
    made /= part;
    if (part.empty() || fs::is_directory(made, ec)) continue;
    if (::mkdir(made.c_str(), 0700) != 0) {
      // Kept because is_directory may change errno, which the caller reads. EEXIST with a folder
      // in place means that another program made it since the check above.
      const int error = errno;
      if (error == EEXIST && fs::is_directory(made, ec)) continue;
      errno = error;
      return false;
    }
    // The umask may take more away; the owner keeps what the folder is for.
    fs::permissions(made, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  return fs::is_directory(folder, ec);
}

// An unset or relative XDG_CONFIG_HOME falls back to .config under HOME. With no HOME either, the
// empty answer sends GetSettingsFileName to the file beside the program.
String GetAppDataFolder() {
  const String config = XdgBaseFolder("XDG_CONFIG_HOME");
  if (!config.empty()) return config;
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return IncludeTrailingPathDelimiter(home) + ".config";
  return String();
}

String GetProgramFileName() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? String() : exe.string();
}

namespace {
// Reading a FIFO or a device would wait for a writer that never comes: only a regular file (or
// none yet) is the settings file.
const String& RegularOrMissing(const String& fileName) {
  // stat follows symbolic links, so a link to a regular file passes; a failed stat counts as no
  // file yet.
  struct stat st {};
  if (::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw Exception("The settings file \"" + fileName +
                    "\" is not a regular file.  InterBase Vantorelle does not read or save its settings there.");
  return fileName;
}
}  // namespace

String GetSettingsFileName(const String& appDataFolder, const String& programFileName) {
  const String programIni = ChangeFileExt(programFileName, ".ini");
  if (appDataFolder.empty()) return RegularOrMissing(programIni);
  const String folder = IncludeTrailingPathDelimiter(appDataFolder) + "Kestrum/InterBase Vantorelle/";
  if (!DirectoryExists(folder) && !ForcePrivateFolders(folder))
    throw Exception("Could not create folder \"" + folder +
                    "\".  InterBase Vantorelle will use this folder to store your personal settings.");
  const String fileName = folder + "InterBase Vantorelle settings.ini";
  if (!FileExists(fileName) && !programFileName.empty() && FileExists(programIni)) {
    std::error_code ec;
    // The copy takes over the mode of its source, which others may be able to read, so it is
    // narrowed. With copy_options::none a file made since the check is an error and stays as it
    // is. A failed copy raises nothing: the path is still the answer.
    if (fs::copy_file(programIni, fileName, fs::copy_options::none, ec)) MakePrivate(fileName);
  }
  return RegularOrMissing(fileName);
}

String GetSettingsFileName() { return GetSettingsFileName(GetAppDataFolder(), GetProgramFileName()); }

namespace {
// A settings file that cannot be read is said to be so, in words that tell what follows.
template <class F>
auto ReadingSettings(F work) -> decltype(work()) {
  try {
    return work();
  } catch (const EIniFileReadError& e) {
    // A plain Exception, no longer an EIniFileReadError, so the handlers in ChangeSettingsFile let
    // it pass and add no second text.
    throw Exception(e.Message() + "\r\n\r\n" + SettingsUnreadableText);
  }
}
}  // namespace

std::unique_ptr<TIniFile> OpenSettingsFile(const String& fileName) {
  return std::make_unique<TIniFile>(fileName, kSettingsFileMode);
}

std::unique_ptr<TMemIniFile> LoadSettingsFile(const String& fileName) {
  return ReadingSettings([&] { return std::make_unique<TMemIniFile>(fileName, kSettingsFileMode); });
}

void ChangeSettingsFile(const String& fileName, const std::function<bool(TMemIniFile&)>& change) {
  try {
    // Taken before the reading and held past UpdateFile: with the reading first, another program's
    // save could slip in between and be lost.
    TIniFileLock lock(fileName);
    auto ini = LoadSettingsFile(fileName);
    // An error out of `change`, such as EOptionsOutOfOrder, skips UpdateFile, so the file keeps
    // its contents.
    if (change(*ini)) ini->UpdateFile();
  } catch (const EIniFileReadError&) {
    throw;
  } catch (const EIniFileException& e) {
    // A file refused before it was read (no writing, no lock) that cannot be read either is
    // told as unreadable, as every other reading of it is.
    LoadSettingsFile(fileName);
    throw Exception(e.Message() + "\r\n\r\n" + SettingsNotSavedText);
  }
}

TAnalyzerOptions ReadOptions(TCustomIniFile& ini) {
  TAnalyzerOptions o;
  o.WarnIfHigh = ini.ReadBool(kSelectivity, "WarnIfHigh", o.WarnIfHigh);
  o.WarningThreshold = ini.ReadInteger(kSelectivity, "WarningThreshold", o.WarningThreshold);
  o.ErrorThreshold = ini.ReadInteger(kSelectivity, "ErrorThreshold", o.ErrorThreshold);
  o.IncludeSystemTables = ini.ReadBool(kStatistics, "IncludeSystemTables", o.IncludeSystemTables);
  o.EnableQueryCancellation = ini.ReadBool(kQuery, "EnableQueryCancellation", o.EnableQueryCancellation);
  o.PacketRecordsForFetching = ini.ReadInteger(kAdvanced, "PacketRecordsForFetching", o.PacketRecordsForFetching);
  o.MaximumParserRecursionDepth =
      ini.ReadInteger(kAdvanced, "MaximumParserRecursionDepth", o.MaximumParserRecursionDepth);
  return o;
}

TAnalyzerOptions ReadOptions(const String& fileName) {
  // Read whole: one reading of the file for all of them, and one answer when it cannot be read.
  return ReadOptions(*LoadSettingsFile(fileName));
}

namespace {
// Key by key, in the options dialog's order: every option, or (with `shown`) those that differ
// from it and those the file does not hold yet, each by its own key. Answers whether it wrote any.
bool WriteOptionKeys(TCustomIniFile& ini, const TAnalyzerOptions& o, const TAnalyzerOptions* shown) {
  // Without `shown` every key is due. With it, a key is due when its value was changed or the file
  // lacks it, so an untouched option leaves another program's later value alone.
  auto due = [&](const char* section, const char* key, auto member) {
    return !shown || o.*member != shown->*member || !ini.ValueExists(section, key);
  };
  const bool warning = due(kSelectivity, "WarningThreshold", &TAnalyzerOptions::WarningThreshold);
  const bool error = due(kSelectivity, "ErrorThreshold", &TAnalyzerOptions::ErrorThreshold);
  // A threshold another program saved meanwhile stays: the pair must be in order with it.
  if (warning != error) {
    // With one threshold due, the other stays as the file has it. Say the dialog showed 2 and 100,
    // the user set the warning to 50, and another program has saved 40 as the error threshold: 50
    // >= 40 raises. Equal values raise too. The check stands before the first write, so a refusal
    // leaves `ini` untouched.
    const TAnalyzerOptions held = ReadOptions(ini);
    if ((warning ? o.WarningThreshold : held.WarningThreshold) >= (error ? o.ErrorThreshold : held.ErrorThreshold))
      throw EOptionsOutOfOrder(
          String(ThresholdOrderText) + (warning ? ThresholdSavedMeanwhileText("error", held.ErrorThreshold)
                                                : ThresholdSavedMeanwhileText("warning", held.WarningThreshold)),
          held);
  }
  bool wrote = false;
  // Notes that a key is written and hands the answer on; with none due, ChangeSettingsFile does
  // not rewrite the file.
  auto write = [&](bool isDue) {
    wrote = wrote || isDue;
    return isDue;
  };
  if (write(due(kSelectivity, "WarnIfHigh", &TAnalyzerOptions::WarnIfHigh)))
    ini.WriteBool(kSelectivity, "WarnIfHigh", o.WarnIfHigh);
  if (write(warning)) ini.WriteInteger(kSelectivity, "WarningThreshold", o.WarningThreshold);
  if (write(error)) ini.WriteInteger(kSelectivity, "ErrorThreshold", o.ErrorThreshold);
  if (write(due(kStatistics, "IncludeSystemTables", &TAnalyzerOptions::IncludeSystemTables)))
    ini.WriteBool(kStatistics, "IncludeSystemTables", o.IncludeSystemTables);
  if (write(due(kQuery, "EnableQueryCancellation", &TAnalyzerOptions::EnableQueryCancellation)))
    ini.WriteBool(kQuery, "EnableQueryCancellation", o.EnableQueryCancellation);
  if (write(due(kAdvanced, "PacketRecordsForFetching", &TAnalyzerOptions::PacketRecordsForFetching)))
    ini.WriteInteger(kAdvanced, "PacketRecordsForFetching", o.PacketRecordsForFetching);
  if (write(due(kAdvanced, "MaximumParserRecursionDepth", &TAnalyzerOptions::MaximumParserRecursionDepth)))
    ini.WriteInteger(kAdvanced, "MaximumParserRecursionDepth", o.MaximumParserRecursionDepth);
  return wrote;
}
}  // namespace

void WriteOptions(TCustomIniFile& ini, const TAnalyzerOptions& o) { WriteOptionKeys(ini, o, nullptr); }

void WriteOptions(const String& fileName, const TAnalyzerOptions& options, const TAnalyzerOptions* shown) {
  // One rewrite of the file for all of them: an end at any moment leaves one save whole.
  ChangeSettingsFile(fileName, [&](TMemIniFile& ini) { return WriteOptionKeys(ini, options, shown); });
}

void TRememberedConnections::Load(TCustomIniFile& ini) {
  fItems.clear();
  // Numbers run without gaps: an empty or missing Database3 ends the list at two entries, whatever
  // Database4 holds. A missing character set stays NONE, the entry's own default.
  for (int n = 1; n <= MaxRemembered; ++n) {
    const String number = std::to_string(n);
    TRememberedConnection entry;
    for (const auto& k : kRememberedKeys) entry.*k.Field = ini.ReadString(k.Section, k.Key + number, entry.*k.Field);
    if (entry.DatabaseName.empty()) break;
    fItems.push_back(std::move(entry));
  }
  RememberDatabase = ini.ReadBool(kConnectDialog, "RememberDatabase", false);
  RememberUsername = ini.ReadBool(kConnectDialog, "RememberUsername", false);
  // The list now equals the file's, so earlier changes no longer count, and the boxes as read
  // become what a save compares with.
  fChanges.clear();
  fLoadedRememberDatabase = RememberDatabase;
  fLoadedRememberUsername = RememberUsername;
}

void TRememberedConnections::Save(TCustomIniFile& ini) const {
  const bool keepPasswords = RememberDatabase && RememberUsername;
  // Also the passwords of entries this list does not hold (beyond a gap, or beyond ten).
  if (!keepPasswords) ini.EraseSection("Passwords");
  const int n = std::min(Count(), MaxRemembered);
  for (int i = 0; i < n; ++i) {
    const String number = std::to_string(i + 1);
    for (const auto& k : kRememberedKeys)
      ini.WriteString(k.Section, k.Key + number,
                      keepPasswords || k.Field != &TRememberedConnection::Password ? fItems[i].*k.Field : String());
  }
  ini.WriteBool(kConnectDialog, "RememberDatabase", RememberDatabase);
  // Not RememberUsername itself, as that box counts only with the first one on.
  ini.WriteBool(kConnectDialog, "RememberUsername", keepPasswords);
}

void TRememberedConnections::LoadFromFile(const String& fileName) { Load(*LoadSettingsFile(fileName)); }

void TRememberedConnections::SaveToFile(const String& fileName) const {
  ChangeSettingsFile(fileName, [this](TMemIniFile& ini) {
    TRememberedConnections current;
    current.Load(ini);
    ApplyChangesTo(current);
    current.Save(ini);
    return true;
  });
}

void TRememberedConnections::ApplyChangesTo(TRememberedConnections& other) const {
  // Looked up by name, since positions in the two lists may differ. An answer of -1 makes
  // MoveToFront add the entry.
  for (const TChange& change : fChanges)
    other.MoveToFront(other.IndexOfName(change.Connection.DatabaseName), change.Connection, change.RememberUsername);
  if (RememberDatabase != fLoadedRememberDatabase) other.RememberDatabase = RememberDatabase;
  if (RememberUsername != fLoadedRememberUsername) other.RememberUsername = RememberUsername;
}

int TRememberedConnections::FindIndex(const String& databaseName) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(fItems[i].DatabaseName, databaseName)) return i;
  return -1;
}

// With two entries that differ only in letter case, FindIndex alone would answer the first of
// them, and a replayed change could land on the wrong one.
int TRememberedConnections::IndexOfName(const String& databaseName) const {
  for (int i = 0; i < Count(); ++i)
    if (fItems[i].DatabaseName == databaseName) return i;
  return FindIndex(databaseName);
}

void TRememberedConnections::Remember(int index, const TRememberedConnection& connection, bool rememberUsername) {
  const bool picked = index >= 0 && index < Count();
  if (!picked && connection.DatabaseName.empty()) return;
  // Kept by the entry's name, to be made again on the list a save finds in the file.
  TChange change{connection, rememberUsername};
  // A picked entry keeps its own name even when `connection` spells it otherwise. The name has to
  // be read before MoveToFront shifts the positions.
  if (picked) change.Connection.DatabaseName = fItems[static_cast<std::size_t>(index)].DatabaseName;
  fChanges.push_back(std::move(change));
  MoveToFront(index, connection, rememberUsername);
}

void TRememberedConnections::MoveToFront(int index, const TRememberedConnection& connection, bool rememberUsername) {
  // An index out of range adds an entry without looking for one of the same name: finding it is
  // the caller's part.
  if (index < 0 || index >= Count()) {
    if (connection.DatabaseName.empty()) return;
    fItems.insert(fItems.begin(), TRememberedConnection{connection.DatabaseName, String(), String(), String(),
                                                        connection.CharacterSet});
    if (Count() > MaxRemembered) fItems.pop_back();  // an eleventh drops the oldest
  } else {
    // Moves one entry to the front and those before it down by one: index 2 turns A B C D into C A
    // B D.
    std::rotate(fItems.begin(), fItems.begin() + index, fItems.begin() + index + 1);
  }
  TRememberedConnection& front = fItems.front();
  front.CharacterSet = connection.CharacterSet;
  // Without rememberUsername, the user name, password and role the entry held are wiped, not kept.
  front.UserName = rememberUsername ? connection.UserName : String();
  front.Password = rememberUsername ? connection.Password : String();
  front.Role = rememberUsername ? connection.Role : String();
}
