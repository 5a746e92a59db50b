#include "platform/ib/IBIntf.h"

#include "platform/ib/IBErrors.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <mutex>

namespace {
TIBClientLibrary gLoaded;
bool gLoadOk = false;
std::once_flag gLoadOnce;
// Set once the load was tried: every fetched row asks for the library.
std::atomic<bool> gLoadTried = false;
const TIBClientLibrary* gInstalled = nullptr;
}  // namespace

namespace {
void* NoWork(void*) { return nullptr; }

std::size_t DefaultThreadStack() {
  pthread_attr_t attr;
  std::size_t size = 0;
  if (pthread_getattr_default_np(&attr) != 0) return 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

// True when a thread with a stack of `size` can be started (the system may refuse that much
// address space, for instance under strict overcommit).
bool CanStartThreadWith(std::size_t size) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size);
  pthread_t probe;
  const bool ok = pthread_create(&probe, &attr, &NoWork, nullptr) == 0;
  pthread_attr_destroy(&attr);
  if (ok) pthread_join(probe, nullptr);
  return ok;
}
}  // namespace

std::size_t EnsureDeepThreadStacks() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (std::size_t size = IBThreadStackBytes; size > DefaultThreadStack(); size /= 8) {
      if (!CanStartThreadWith(size)) continue;
      pthread_attr_t attr;
      if (pthread_getattr_default_np(&attr) != 0) return;
      pthread_attr_setstacksize(&attr, size);
      pthread_setattr_default_np(&attr);
      pthread_attr_destroy(&attr);
      return;
    }
  });
  return DefaultThreadStack();
}

bool LoadIBClientLibrary(const std::string& fileName, TIBClientLibrary& into, std::string* missing) {
  // Before the library (and through it the engine) starts any thread of its own.
  EnsureDeepThreadStacks();
  void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (missing) *missing = fileName;
    return false;
  }
  TIBClientLibrary table;
  bool ok = true;
#define VT_IB_RESOLVE(name)                                                  \
  table.name = reinterpret_cast<decltype(table.name)>(dlsym(handle, #name)); \
  if (!table.name && ok) {                                                   \
    ok = false;                                                              \
    if (missing) *missing = #name;                                           \
  }
  VT_IB_ENTRIES(VT_IB_RESOLVE)
#undef VT_IB_RESOLVE
  if (!ok) {
    dlclose(handle);
    return false;
  }
  // The library stays loaded for the life of the process: handles of it live in many objects.
  into = table;
  return true;
}

bool TryIBLoad() {
  if (gLoadTried.load(std::memory_order_acquire)) return gLoadOk;
  std::call_once(gLoadOnce, [] {
    gLoadOk = LoadIBClientLibrary(IBClientLibraryName, gLoaded);
    gLoadTried.store(true, std::memory_order_release);
  });
  return gLoadOk;
}

const TIBClientLibrary& IBClient() {
  if (gInstalled) return *gInstalled;
  if (!TryIBLoad())
    throw EIBClientError("InterBase library " + std::string(IBClientLibraryName) + " not found in the path.");
  return gLoaded;
}

void IBShutdown() {
  if (gLoadOk && gLoaded.fb_shutdown) gLoaded.fb_shutdown(0, fb_shutrsn_app_stopped);
}

const TIBClientLibrary* SetIBClientLibrary(const TIBClientLibrary* library) {
  const TIBClientLibrary* previous = gInstalled;
  gInstalled = library;
  return previous;
}
