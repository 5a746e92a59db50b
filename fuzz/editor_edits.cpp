// An edit sequence for the SQL editor control read from the input (its first bytes choose the
// options and the starting text): after every step the control agrees with one given its text
// afresh, and undo and redo of everything give back the first and the last text. A difference
// is a finding, reported by aborting.
#include <cstdio>
#include <cstdlib>

#include "FuzzTarget.h"
#include "editor/EditorEditScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static editscript::TSession* session = new editscript::TSession();  // one for the whole run
  editscript::TRunner runner(session);
  editscript::TBytes in(data, size);
  const std::string failure = runner.Run(in, 64);
  if (!failure.empty()) {
    std::fprintf(stderr, "editor_edits: %s\nsteps:", failure.c_str());
    for (const std::string& st : runner.Log) std::fprintf(stderr, " %s;", st.c_str());
    std::fprintf(stderr, "\n");
    std::abort();
  }
  return 0;
}
