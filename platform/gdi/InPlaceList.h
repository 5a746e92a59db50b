#pragma once
// A short list kept in place: the first N elements inside the list itself, more in a block of
// their own on the heap (the ones in place then unused). The line layout keeps one a cluster, so
// a cluster of one or two glyphs costs no allocation and the list's size is most of what a kept
// character takes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/TextCaches.h"

namespace gdi {

template <typename T, std::uint32_t N>
class InPlaceList {
  static_assert(N > 0);

public:
  InPlaceList() = default;
  InPlaceList(const InPlaceList& other) : inPlace_(other.inPlace_) { CopyMore(other); }
  InPlaceList(InPlaceList&& other) noexcept
      : inPlace_(other.inPlace_), more_(other.more_), count_(other.count_), room_(other.room_) {
    other.more_ = nullptr;
    other.count_ = other.room_ = 0;
  }
  InPlaceList& operator=(const InPlaceList& other) {
    if (this != &other) {
      clear();
      inPlace_ = other.inPlace_;
      CopyMore(other);
    }
    return *this;
  }
  InPlaceList& operator=(InPlaceList&& other) noexcept {
    if (this != &other) {
      delete[] more_;
      inPlace_ = other.inPlace_;
      more_ = other.more_;
      count_ = other.count_;
      room_ = other.room_;
      other.more_ = nullptr;
      other.count_ = other.room_ = 0;
    }
    return *this;
  }
  ~InPlaceList() { delete[] more_; }
  InPlaceList& operator=(const std::vector<T>& items) {
    clear();
    for (const T& item : items) push_back(item);
    return *this;
  }
  void push_back(const T& item) {
    if (count_ < N) {
      inPlace_[count_] = item;
    } else {
      if (count_ >= room_) Grow();
      more_[count_] = item;
    }
    ++count_;
  }
  void clear() {
    delete[] more_;
    more_ = nullptr;
    count_ = room_ = 0;
  }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  T* begin() { return count_ > N ? more_ : inPlace_.data(); }
  T* end() { return begin() + count_; }
  const T* begin() const { return count_ > N ? more_ : inPlace_.data(); }
  const T* end() const { return begin() + count_; }
  const T& operator[](std::size_t k) const { return begin()[k]; }
  // What the heap holds of it beyond itself.
  std::size_t HeldBytes() const { return gdi::HeldBytes(room_ * sizeof(T)); }

private:
  // Room for twice as many, those in place moved there when they first overflow.
  void Grow() {
    const std::uint32_t room = count_ * 2;
    T* more = new T[room];
    std::copy(begin(), end(), more);
    delete[] more_;
    more_ = more;
    room_ = room;
  }
  void CopyMore(const InPlaceList& other) {
    count_ = other.count_;
    room_ = other.count_ > N ? other.count_ : 0;
    if (room_ > 0) {
      more_ = new T[room_];
      std::copy(other.begin(), other.end(), more_);
    }
  }
  std::array<T, N> inPlace_{};
  T* more_ = nullptr;  // room_ of them, from element N on
  std::uint32_t count_ = 0, room_ = 0;
};

}  // namespace gdi
