// An input read as a sequence of data controller operations (each byte a choice) run on a
// controller taking every fast path and one held to the general paths; any difference between
// them or against plain arithmetic over the values is a finding.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzTarget.h"
#include "data/DataControllerOps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFuzzInput input(data, size);
  std::size_t left = size;
  TControllerOps ops([&](int n) {
    if (left > 0) --left;
    return static_cast<int>(input.Byte()) % n;
  });
  // A few bytes a step; the steps end with the input.
  while (left > 0) {
    ops.Step();
    const std::string error = ops.Check();
    if (!error.empty()) {
      std::fprintf(stderr, "%s\nsteps:\n%s", error.c_str(), ops.Steps().c_str());
      std::abort();
    }
  }
  return 0;
}
