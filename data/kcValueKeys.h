#pragma once
// Stored values as unsigned 64-bit keys ordered as the data layer orders the values, so that a
// loop over many values of one column (a value list, a sort) sorts and compares plain numbers
// instead of variants or value type calls, and makes a value again only from its key.
//
// One form per value type stored in place: integers, Boolean, currency, float, date-time and BCD
// numbers. Two values have equal keys exactly when they compare equal, and a key gives back the
// stored bytes of its value. Where a value type has several stored forms of one value (-0.0 and
// 0.0, NaNs of other bits, a time of day before day 0 written as a negative number, BCD numbers
// with other places or leading zeros), only one of them has a key: a loop meeting another one
// takes the general road, which keeps the form met first.
//
// Date-times are ordered by day, then by time of day: before 1899-12-30 the number's fraction
// counts away from day 0 (-1.25 is 1899-12-29 06:00, before -1.75, 18:00 that day).
//
// Texts of String columns have keys of their own (kcTextKey): one key orders them by their
// first 7 bytes and their length, the next by the 7 bytes after them, and so on.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "data/kcDataStorage.h"

class TkcValueKeys {
public:
  // The key form of a column type; Valid() is false for a type that has none.
  explicit TkcValueKeys(TkcValueTypeClass AType);
  bool Valid() const { return fForm != kNone; }
  // The key of a stored value (a data area holding a value); false when the value is not in the
  // form that has a key (a loop then takes the general road). A BCD column's keys need one count
  // of decimals: the first number other than 0 sets it, a later one with another count has none.
  bool Key(const std::uint8_t* AData, std::uint64_t& AKey);
  // The stored bytes (the type's DataSize) of a key this object gave.
  void Data(std::uint64_t AKey, std::uint8_t* AData) const;
  // Bytes Data writes.
  static constexpr int kMaxDataSize = 12;

private:
  enum TForm { kNone, kInt16, kUInt16, kInt32, kInt64, kBoolean, kFloat, kDateTime, kBcd };
  TForm fForm = kNone;
  int fPlaces = -1;  // a BCD column's count of decimals, -1 until a number other than 0 is met
};

// Key ADepth of a text: its bytes 7 x ADepth .. 7 x ADepth + 6 (zeros past the end) as the top
// seven bytes and, as the low byte, how many of its bytes are left from 7 x ADepth (8 for more
// than 7). Texts compare as their key 0, then, while keys are equal and their low byte is 8,
// as their next keys; equal keys with a low byte below 8 are equal texts.
std::uint64_t kcTextKey(std::string_view AText, std::size_t ADepth);

// Sorts the pairs (AKeys[i], ARecords[i]), i < ACount, in place by key: a radix sort of 8-bit
// digits from the highest one the keys differ in, each digit's buckets made in place (no second
// array), short ranges by insertion. Then every run of two or more equal keys is handed to
// ARefine (its keys, its records, its length), which orders it (by a next key, or by record)
// and may overwrite its keys. Takes no memory beyond the call stack.
template <class TRefine>
void kcSortKeyedRecords(std::uint64_t* AKeys, int* ARecords, std::size_t ACount, TRefine&& ARefine);

// Sorts the pairs (AKeys[i], ARecords[i]), i < ACount, in place by key, then record, when they
// are in that order or nearly (a few out of place), or in the reverse order of keys or nearly
// (a table read in key order, sorted either way): a pass or a few over them, where a radix sort
// would take as long as for any order. Answers false for pairs in no such order, which are then
// left as they were or in another order of the same pairs. Takes memory for a sixteenth of the
// pairs at most.
bool kcSortNearlyOrdered(std::uint64_t* AKeys, int* ARecords, std::size_t ACount);

namespace kcKeyedSortDetail {

template <class TRefine>
void RefineRuns(std::uint64_t* K, int* R, std::size_t N, TRefine& ARefine) {
  for (std::size_t i = 0; i < N;) {
    std::size_t j = i + 1;
    while (j < N && K[j] == K[i]) ++j;
    if (j - i > 1) ARefine(K + i, R + i, j - i);
    i = j;
  }
}

// The keys' digits from AShift down (the keys agree above AShift + 8).
template <class TRefine>
void SortDigits(std::uint64_t* K, int* R, std::size_t N, int AShift, TRefine& ARefine) {
  constexpr std::size_t kInsertion = 32;
  if (N < kInsertion) {
    for (std::size_t i = 1; i < N; ++i) {
      const std::uint64_t k = K[i];
      const int r = R[i];
      std::size_t j = i;
      for (; j > 0 && K[j - 1] > k; --j) {
        K[j] = K[j - 1];
        R[j] = R[j - 1];
      }
      K[j] = k;
      R[j] = r;
    }
    RefineRuns(K, R, N, ARefine);
    return;
  }
  for (; AShift >= 0; AShift -= 8) {
    std::size_t counts[256] = {};
    for (std::size_t i = 0; i < N; ++i) ++counts[(K[i] >> AShift) & 0xFF];
    if (counts[(K[0] >> AShift) & 0xFF] == N) continue;  // one bucket: the next digit
    std::size_t next[256], ends[256], sum = 0;
    for (int b = 0; b < 256; ++b) {
      next[b] = sum;
      sum += counts[b];
      ends[b] = sum;
    }
    for (int b = 0; b < 256; ++b) {
      while (next[b] < ends[b]) {
        std::uint64_t k = K[next[b]];
        int r = R[next[b]];
        for (auto d = static_cast<int>((k >> AShift) & 0xFF); d != b; d = static_cast<int>((k >> AShift) & 0xFF)) {
          std::swap(k, K[next[d]]);
          std::swap(r, R[next[d]]);
          ++next[d];
        }
        K[next[b]] = k;
        R[next[b]] = r;
        ++next[b];
      }
    }
    std::size_t start = 0;
    for (int b = 0; b < 256; ++b) {
      if (counts[b] > 1) SortDigits(K + start, R + start, counts[b], AShift - 8, ARefine);
      start += counts[b];
    }
    return;
  }
  ARefine(K, R, N);  // every digit alike: one run of equal keys
}

}  // namespace kcKeyedSortDetail

template <class TRefine>
void kcSortKeyedRecords(std::uint64_t* AKeys, int* ARecords, std::size_t ACount, TRefine&& ARefine) {
  if (ACount < 2) return;
  std::uint64_t low = AKeys[0], high = AKeys[0];
  for (std::size_t i = 1; i < ACount; ++i) {
    low = std::min(low, AKeys[i]);
    high = std::max(high, AKeys[i]);
  }
  if (low == high) {
    ARefine(AKeys, ARecords, ACount);
    return;
  }
  // Digits of the distances from the least key; the top one holds the highest bit set.
  for (std::size_t i = 0; i < ACount; ++i) AKeys[i] -= low;
  const int top = (std::bit_width(high - low) - 1) / 8 * 8;
  kcKeyedSortDetail::SortDigits(AKeys, ARecords, ACount, top, ARefine);
}
