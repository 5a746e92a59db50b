#pragma once
// Timing helpers of the benchmarks: the seconds a piece of work takes, and the median of runs.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

inline double Seconds(const std::function<void()>& AWork) {
  auto start = std::chrono::steady_clock::now();
  AWork();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The median of the ratios of `v` to `anchor`, run by run (both timed in the same rounds).
inline double MedianRatio(const std::vector<double>& v, const std::vector<double>& anchor) {
  std::vector<double> r;
  for (std::size_t k = 0; k < v.size() && k < anchor.size(); ++k) r.push_back(v[k] / anchor[k]);
  return Median(r);
}
