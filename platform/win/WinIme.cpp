// The input method's composition per window and its messages.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/core/Utf8.h"
#include "platform/win/WinCoreInternal.h"
#include "platform/win/Windows.h"

namespace {

// Keeps one composition text and result per window and turns an input method's progress into
// WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION and WM_IME_ENDCOMPOSITION. ImeCompose stores the
// strings before it sends, so a handler can read them through its context, whose value is simply
// the window handle. A window that leaves the message to DefWindowProc gets the result as posted
// WM_CHAR messages.
struct TComposition {
  bool composing = false;
  String composition, result;
};

std::map<HWND, TComposition>& Compositions() {
  static std::map<HWND, TComposition> m;
  return m;
}

}  // namespace

void ImeCompose(HWND wnd, const String& composition, const String& result) {
  if (!IsWindow(wnd)) return;
  TComposition& c = Compositions()[wnd];
  // Nothing under way and nothing to report: the entry that operator[] has just made goes away
  // again, without a message.
  if (!c.composing && composition.empty() && result.empty()) {
    Compositions().erase(wnd);
    return;
  }
  if (!c.composing) {
    c.composing = true;
    SendMessage(wnd, WM_IME_STARTCOMPOSITION, 0, 0);
  }
  // Read back from the map: a handler may have destroyed the window meanwhile.
  auto set = [&](const String& comp, const String& res) {
    auto it = Compositions().find(wnd);
    if (it == Compositions().end()) return false;
    it->second.composition = comp;
    it->second.result = res;
    return IsWindow(wnd) != FALSE;
  };
  if (!set(composition, result)) return;
  SendMessage(wnd, WM_IME_COMPOSITION, 0, GCS_COMPSTR | (result.empty() ? 0 : GCS_RESULTSTR));
  // The result counts for one message only, while the composition text stays readable until it
  // ends.
  if (!set(composition, String())) return;
  if (composition.empty()) {
    Compositions().erase(wnd);
    SendMessage(wnd, WM_IME_ENDCOMPOSITION, 0, 0);
  }
}

HIMC ImmGetContext(HWND wnd) { return IsWindow(wnd) ? HIMC(wnd.value) : HIMC(); }

BOOL ImmReleaseContext(HWND, HIMC context) { return context ? TRUE : FALSE; }

LONG ImmGetCompositionString(HIMC context, DWORD index, char* buffer, DWORD size) {
  auto it = Compositions().find(HWND(context.value));
  if (it == Compositions().end()) return 0;
  const String& s = index == static_cast<DWORD>(GCS_RESULTSTR) ? it->second.result : it->second.composition;
  // Copies at most `size` bytes and adds no terminator; a null buffer just measures.
  if (buffer) std::memcpy(buffer, s.data(), std::min<std::size_t>(s.size(), size));
  return static_cast<LONG>(s.size());
}

// The result of a composition typed into a window that does not read it (DefWindowProc).
void win::ImeTypeResult(HWND wnd, LPARAM flags) {
  if (!(flags & GCS_RESULTSTR)) return;
  auto it = Compositions().find(wnd);
  if (it == Compositions().end()) return;
  for (char32_t c : Utf8ToUcs4(it->second.result)) PostMessage(wnd, WM_CHAR, static_cast<WPARAM>(c), 1);
}
