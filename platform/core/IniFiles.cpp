#include "platform/core/IniFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace {

bool SameName(const String& a, const String& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

String TrimBlanks(const String& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

bool NeedsQuotes(const String& v) {
  if (v.empty()) return false;
  if (static_cast<unsigned char>(v.front()) <= ' ' || static_cast<unsigned char>(v.back()) <= ' ') return true;
  return v.size() >= 2 && v.front() == '"' && v.back() == '"';
}

// Values are stored trimmed; one pair of enclosing double quotes protects blanks at the ends.
String StoredValue(const String& v) { return NeedsQuotes(v) ? "\"" + v + "\"" : v; }

String LoadedValue(const String& raw) {
  String v = TrimBlanks(raw);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
  return v;
}

void CheckLine(const String& s) {
  if (s.find_first_of("\r\n") != String::npos)
    throw EIniFileException("An INI file value or name cannot contain a line break");
}

String FolderOf(const String& path) {
  const auto slash = path.rfind('/');
  if (slash == String::npos) return ".";
  return slash == 0 ? String("/") : path.substr(0, slash);
}

// The folder's entries reach the disk: a rename in it survives a crash.
void SyncFolder(const String& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool AllDigits(const char* first, const char* last) {
  if (first == last) return false;
  for (; first != last; ++first)
    if (*first < '0' || *first > '9') return false;
  return true;
}

// The temporary files of saves of this file that ended before their rename (a save killed): each
// save writes its own ("<file>.<process>-<save>.tmp") under the file's lock, which the caller
// holds, so none of them belongs to a save still running.
void RemoveDeadSaves(const String& target) {
  const String folder = FolderOf(target);
  const String prefix = target.substr(target.rfind('/') + 1) + ".";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 || !name.ends_with(".tmp"))
      continue;
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const auto dash = middle.find('-');
    if (dash == std::string_view::npos ||
        !AllDigits(middle.data(), middle.data() + dash) ||
        !AllDigits(middle.data() + dash + 1, middle.data() + middle.size()))
      continue;
    ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace

String IniFileTarget(const String& FileName) {
  String path = FileName;
  // As many links as the system follows in one path.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return path;
    target.resize(static_cast<std::size_t>(n));
    path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
  }
  return path;
}

// ---------------------------------------------------------------------------------------------
// TIniFileLock

struct TIniFileLock::TEntry {
  std::recursive_timed_mutex Mutex;
  int Depth = 0;
  int Fd = -1;
};

namespace {
std::mutex gLocksMutex;
// Never freed: a lock may be taken while the program ends.
std::map<String, std::unique_ptr<TIniFileLock::TEntry>>& Locks() {
  static auto* locks = new std::map<String, std::unique_ptr<TIniFileLock::TEntry>>;
  return *locks;
}

// The lock file, made readable by anyone (it holds nothing) whatever the umask, so that every
// writer of the file can take it.
int OpenLockFile(const String& name) {
  for (;;) {
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::open(name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::fchmod(fd, 0644);
      return fd;
    }
    if (errno != EEXIST) return fd;
  }
}

// Takes the flock of `fd` by the deadline: 0, or why not (EWOULDBLOCK: it was held all along).
// A blocked flock is woken when the holder lets go, where polling loses every race to a holder
// that saves again at once; so the wait blocks in a thread of its own, on a second descriptor
// of the same open file. Given up, it lets the lock go when it comes: the lock ends with the
// last descriptor, and the caller closes its own.
int LockUntil(int fd, std::chrono::steady_clock::time_point deadline) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno != EWOULDBLOCK && errno != EINTR) return errno;
  struct TWait {
    std::mutex Mutex;
    std::condition_variable Ended;
    bool Done = false;
    int Error = 0;
  };
  auto state = std::make_shared<TWait>();
  const int waiting = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (waiting < 0) return errno;
  try {
    std::thread([state, waiting] {
      int rc;
      while ((rc = ::flock(waiting, LOCK_EX)) != 0 && errno == EINTR) {
      }
      const int err = rc == 0 ? 0 : errno;
      ::close(waiting);
      std::lock_guard<std::mutex> guard(state->Mutex);
      state->Done = true;
      state->Error = err;
      state->Ended.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    ::close(waiting);
    return e.code().value();
  }
  std::unique_lock<std::mutex> guard(state->Mutex);
  if (!state->Ended.wait_until(guard, deadline, [&] { return state->Done; })) return EWOULDBLOCK;
  return state->Error;
}
}  // namespace

TIniFileLock::TIniFileLock(const String& FileName) {
  const String target = IniFileTarget(FileName);
  const String lockName = target + ".lock";
  {
    std::lock_guard<std::mutex> guard(gLocksMutex);
    auto& entry = Locks()[lockName];
    if (!entry) entry = std::make_unique<TEntry>();
    fEntry = entry.get();
  }
  // A save held up (a program stopped while saving, a slow network folder) must not hold this
  // one for ever: after the wait it is given up, and the caller says so.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(IniFileLockWaitMs);
  auto heldElsewhere = [&] {
    return EIniFileException("Unable to write to " + FileName + ": " + IniFileHeldText + " (" + lockName + ")");
  };
  if (!fEntry->Mutex.try_lock_until(deadline)) throw heldElsewhere();
  if (fEntry->Depth == 0) {
    auto refuse = [&](const String& reason) {
      fEntry->Mutex.unlock();
      throw EIniFileException("Unable to write to " + FileName + ": " + reason);
    };
    // A file this user may not write is refused before a lock file is made beside it.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
      refuse(std::strerror(errno));
    const int fd = OpenLockFile(lockName);
    if (fd < 0) refuse("cannot lock " + lockName + ": " + std::strerror(errno));
    if (const int err = LockUntil(fd, deadline); err != 0) {
      ::close(fd);
      if (err != EWOULDBLOCK) refuse("cannot lock " + lockName + ": " + std::strerror(err));
      fEntry->Mutex.unlock();
      throw heldElsewhere();
    }
    fEntry->Fd = fd;
  }
  ++fEntry->Depth;
}

TIniFileLock::~TIniFileLock() {
  if (--fEntry->Depth == 0) {
    ::close(fEntry->Fd);  // releases the flock
    fEntry->Fd = -1;
  }
  fEntry->Mutex.unlock();
}

// ---------------------------------------------------------------------------------------------
// TIniData

void TIniData::Parse(const String& Text) {
  fSections.clear();
  Section* current = nullptr;
  std::size_t p = 0, n = Text.size();
  // A UTF-8 byte order mark is not part of the first line.
  if (n >= 3 && Text.compare(0, 3, "\xEF\xBB\xBF") == 0) p = 3;
  while (p < n) {
    std::size_t start = p;
    while (p < n && Text[p] != '\r' && Text[p] != '\n') ++p;
    String raw = Text.substr(start, p - start);
    if (p < n && Text[p] == '\r') ++p;
    if (p < n && Text[p] == '\n') ++p;

    String line = TrimBlanks(raw);
    if (!line.empty() && line.front() == '[') {
      auto close = line.find(']');
      if (close != String::npos) {
        fSections.push_back(Section{TrimBlanks(line.substr(1, close - 1)), true, {}});
        current = &fSections.back();
        continue;
      }
    }
    if (!current) {
      fSections.push_back(Section{String(), false, {}});
      current = &fSections.back();
    }
    auto eq = line.find('=');
    if (!line.empty() && line.front() != ';' && eq != String::npos && current->HasHeader)
      current->Keys.push_back(Key{TrimBlanks(line.substr(0, eq)), LoadedValue(line.substr(eq + 1)), true});
    else
      current->Keys.push_back(Key{raw, String(), false});
  }
}

String TIniData::Render() const {
  String out;
  for (const auto& section : fSections) {
    if (section.HasHeader) out += "[" + section.Name + "]\n";
    for (const auto& key : section.Keys) {
      if (key.IsKey)
        out += key.Name + "=" + StoredValue(key.Value) + "\n";
      else
        out += key.Name + "\n";
    }
  }
  return out;
}

const TIniData::Section* TIniData::FindSection(const String& Name) const {
  for (const auto& s : fSections)
    if (s.HasHeader && SameName(s.Name, Name)) return &s;
  return nullptr;
}

TIniData::Section* TIniData::FindSection(const String& Name) {
  return const_cast<Section*>(static_cast<const TIniData*>(this)->FindSection(Name));
}

TIniData::Section& TIniData::AddSection(const String& Name) {
  if (Section* s = FindSection(Name)) return *s;
  fSections.push_back(Section{Name, true, {}});
  return fSections.back();
}

const TIniData::Key* TIniData::FindKey(const String& SectionName, const String& Name) const {
  const Section* s = FindSection(SectionName);
  if (!s) return nullptr;
  for (const auto& k : s->Keys)
    if (k.IsKey && SameName(k.Name, Name)) return &k;
  return nullptr;
}

void TIniData::SetValue(const String& SectionName, const String& Name, const String& Value) {
  CheckLine(SectionName);
  CheckLine(Name);
  CheckLine(Value);
  Section& s = AddSection(SectionName);
  for (auto& k : s.Keys)
    if (k.IsKey && SameName(k.Name, Name)) {
      k.Value = Value;
      return;
    }
  // After the last key, before trailing blank lines and comments of the section.
  auto pos = s.Keys.end();
  while (pos != s.Keys.begin() && !std::prev(pos)->IsKey) --pos;
  if (pos == s.Keys.begin()) pos = s.Keys.end();
  s.Keys.insert(pos, Key{Name, Value, true});
}

bool TIniData::EraseSection(const String& Name) {
  bool erased = false;
  for (auto it = fSections.begin(); it != fSections.end();) {
    if (it->HasHeader && SameName(it->Name, Name)) {
      it = fSections.erase(it);
      erased = true;
    } else {
      ++it;
    }
  }
  return erased;
}

bool TIniData::DeleteKey(const String& SectionName, const String& Name) {
  Section* s = FindSection(SectionName);
  if (!s) return false;
  for (auto it = s->Keys.begin(); it != s->Keys.end(); ++it)
    if (it->IsKey && SameName(it->Name, Name)) {
      s->Keys.erase(it);
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------------------------
// TCustomIniFile

int TCustomIniFile::ReadInteger(const String& Section, const String& Ident, int Default) {
  String s = TrimBlanks(ReadString(Section, Ident, String()));
  if (s.empty()) return Default;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    std::uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(first + 2, last, v, 16);
    return ec == std::errc() && ptr == last ? static_cast<int>(v) : Default;
  }
  if (*first == '+' && last - first > 1 && first[1] != '-') ++first;
  int v = 0;
  auto [ptr, ec] = std::from_chars(first, last, v, 10);
  return ec == std::errc() && ptr == last && first != last ? v : Default;
}

void TCustomIniFile::WriteInteger(const String& Section, const String& Ident, int Value) {
  WriteString(Section, Ident, std::to_string(Value));
}

bool TCustomIniFile::ReadBool(const String& Section, const String& Ident, bool Default) {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const String& Section, const String& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const String& Section, const String& Ident, double Default) {
  String s = TrimBlanks(ReadString(Section, Ident, String()));
  if (s.empty()) return Default;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  if (*first == '+' && last - first > 1 && first[1] != '-') ++first;
  double v = 0;
  auto [ptr, ec] = std::from_chars(first, last, v);
  return ec == std::errc() && ptr == last ? v : Default;
}

void TCustomIniFile::WriteFloat(const String& Section, const String& Ident, double Value) {
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, Value);
  WriteString(Section, Ident, ec == std::errc() ? String(buf, ptr) : String("0"));
}

bool TCustomIniFile::SectionExists(const String& Section) {
  TStringList keys;
  ReadSection(Section, &keys);
  return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const String& Section, const String& Ident) {
  TStringList keys;
  ReadSection(Section, &keys);
  for (int i = 0; i < keys.Count(); ++i)
    if (SameName(keys[i], Ident)) return true;
  return false;
}

bool TCustomIniFile::ReadFileText(String& Text) const {
  Text.clear();
  // Only a regular file is read: opening a FIFO would wait for a writer that may never come.
  auto unreadable = [this](int err) {
    throw EIniFileReadError("Unable to read " + fFileName + ": " + std::strerror(err));
  };
  const int fd = ::open(fFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Only a file that is not there reads as empty: a writer would replace one it cannot read.
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return false;
    unreadable(err);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      Text.clear();
      unreadable(err);
    }
    if (n == 0) break;
    Text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

void TCustomIniFile::WriteFileText(const String& Text) const {
  TIniFileLock lock(fFileName);
  // A link stays a link: the file it leads to is the one rewritten.
  const String target = IniFileTarget(fFileName);
  // Written beside the file and renamed over it, so that a failed write never leaves half a file.
  // The temporary name is the writer's own: two processes (or threads) saving at once never
  // write into, or rename, each other's.
  static std::atomic<unsigned> saves{0};
  String temp = target + "." + std::to_string(::getpid()) + "-" + std::to_string(saves++) + ".tmp";
  RemoveDeadSaves(target);
  auto fail = [&](int err) { throw EIniFileException("Unable to write to " + fFileName + ": " + std::strerror(err)); };
  // Rewriting never widens the permissions of an existing file: a writer with a wider default
  // must not expose a file that another writer made private (the settings hold passwords).
  struct stat existing {};
  bool exists = ::stat(target.c_str(), &existing) == 0;
  // A file this user may not write (made read-only) is left as it is: the rename would replace it.
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) fail(errno);
  // A temporary file left over from an earlier failure goes first, so that the new one gets the mode.
  ::unlink(temp.c_str());
  mode_t mode = static_cast<mode_t>(fFileMode) & 0777;
  if (exists) mode &= existing.st_mode & 0777;
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) fail(errno);
  // The umask may have narrowed the mode of a file that exists already; give it back exactly.
  // A new file follows the umask, but keeps the owner's reading and writing: a file its own
  // writer cannot read back would be taken for empty, and replaced, by the next save.
  struct stat made {};
  if (exists)
    ::fchmod(fd, mode);
  else if (::fstat(fd, &made) == 0 && (made.st_mode & mode & S_IRWXU) != (mode & S_IRWXU))
    ::fchmod(fd, (made.st_mode & 0777) | (mode & S_IRWXU));
  auto failWritten = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    fail(err);
  };
  std::size_t done = 0;
  while (done < Text.size()) {
    ssize_t n = ::write(fd, Text.data() + done, Text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failWritten(n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  // On the disk before it replaces the file: a crash after the rename leaves the new text, never
  // an empty file.
  if (::fsync(fd) != 0) failWritten(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    fail(err);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    fail(err);
  }
  SyncFolder(FolderOf(target));
}

namespace {
void ListSection(const TIniData& data, const String& Section, TStrings* Strings, bool withValues) {
  Strings->BeginUpdate();
  try {
    Strings->Clear();
    if (const auto* s = data.FindSection(Section))
      for (const auto& k : s->Keys)
        if (k.IsKey) Strings->Add(withValues ? k.Name + "=" + k.Value : k.Name);
  } catch (...) {
    Strings->EndUpdate();
    throw;
  }
  Strings->EndUpdate();
}

void ListSections(const TIniData& data, TStrings* Strings) {
  Strings->BeginUpdate();
  try {
    Strings->Clear();
    for (const auto& s : data.Sections())
      if (s.HasHeader) Strings->Add(s.Name);
  } catch (...) {
    Strings->EndUpdate();
    throw;
  }
  Strings->EndUpdate();
}

String ReadValue(const TIniData& data, const String& Section, const String& Ident, const String& Default) {
  const auto* k = data.FindKey(Section, Ident);
  return k ? k->Value : Default;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// TIniFile

TIniFile::TIniFile(const String& FileName, unsigned FileMode) : TCustomIniFile(FileName) { SetFileMode(FileMode); }

TIniData TIniFile::Load() const {
  TIniData data;
  String text;
  if (ReadFileText(text)) data.Parse(text);
  return data;
}

void TIniFile::Save(const TIniData& Data) const { WriteFileText(Data.Render()); }

String TIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
  return ReadValue(Load(), Section, Ident, Default);
}

void TIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  TIniFileLock lock(FileName());
  TIniData data = Load();
  data.SetValue(Section, Ident, Value);
  Save(data);
}

void TIniFile::ReadSection(const String& Section, TStrings* Strings) { ListSection(Load(), Section, Strings, false); }
void TIniFile::ReadSections(TStrings* Strings) { ListSections(Load(), Strings); }
void TIniFile::ReadSectionValues(const String& Section, TStrings* Strings) {
  ListSection(Load(), Section, Strings, true);
}

void TIniFile::EraseSection(const String& Section) {
  TIniFileLock lock(FileName());
  TIniData data = Load();
  if (data.EraseSection(Section)) Save(data);
}

void TIniFile::DeleteKey(const String& Section, const String& Ident) {
  TIniFileLock lock(FileName());
  TIniData data = Load();
  if (data.DeleteKey(Section, Ident)) Save(data);
}

// ---------------------------------------------------------------------------------------------
// TMemIniFile

TMemIniFile::TMemIniFile(const String& FileName, unsigned FileMode) : TCustomIniFile(FileName) {
  SetFileMode(FileMode);
  String text;
  if (ReadFileText(text)) fData.Parse(text);
}

String TMemIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
  return ReadValue(fData, Section, Ident, Default);
}

void TMemIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  fData.SetValue(Section, Ident, Value);
}

void TMemIniFile::ReadSection(const String& Section, TStrings* Strings) { ListSection(fData, Section, Strings, false); }
void TMemIniFile::ReadSections(TStrings* Strings) { ListSections(fData, Strings); }
void TMemIniFile::ReadSectionValues(const String& Section, TStrings* Strings) {
  ListSection(fData, Section, Strings, true);
}
void TMemIniFile::EraseSection(const String& Section) { fData.EraseSection(Section); }
void TMemIniFile::DeleteKey(const String& Section, const String& Ident) { fData.DeleteKey(Section, Ident); }
void TMemIniFile::UpdateFile() { WriteFileText(fData.Render()); }

void TMemIniFile::Rename(const String& FileName, bool Reload) {
  SetFileName(FileName);
  if (Reload) {
    fData.Clear();
    String text;
    if (ReadFileText(text)) fData.Parse(text);
  }
}

void TMemIniFile::GetStrings(TStrings* List) const {
  List->BeginUpdate();
  try {
    List->Clear();
    String text = fData.Render();
    List->SetText(text);
  } catch (...) {
    List->EndUpdate();
    throw;
  }
  List->EndUpdate();
}

void TMemIniFile::SetStrings(TStrings* List) { fData.Parse(List->Text()); }
