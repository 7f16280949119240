#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

// A Fenwick (binary indexed) tree over 0/1 marks at positions 1..Size(): prefix counts, the
// position of the k-th mark, changes and appends, each in O(log n).
class Fenwick {
  public:
    std::int32_t Size() const { return static_cast<std::int32_t>(tree_.size()); }
    std::int32_t Total() const { return total_; }

    void Clear() {
        tree_.clear();
        total_ = 0;
    }

    void Reserve(std::size_t n) { tree_.reserve(n); }
    void ShrinkToFit() { tree_.shrink_to_fit(); }
    std::size_t MemoryBytes() const { return tree_.capacity() * sizeof(std::int32_t); }

    // Appends position Size() + 1 with the given mark (0 or 1).
    void PushBack(std::int32_t mark) {
        const std::int32_t i = Size() + 1;
        // Node i covers (i - lowbit(i), i]: the new mark plus the marks before it in that range.
        tree_.push_back(mark + Prefix(i - 1) - Prefix(i - LowBit(i)));
        total_ += mark;
    }

    // Marks a position: delta +1 sets a mark, -1 clears one.
    void Add(std::int32_t i, std::int32_t delta) {
        total_ += delta;
        for (; i <= Size(); i += LowBit(i)) {
            tree_[Slot(i)] += delta;
        }
    }

    // Number of marks at positions 1..i (0 for i < 1; i is clamped to Size()).
    std::int32_t Prefix(std::int32_t i) const {
        if (i > Size()) {
            i = Size();
        }
        std::int32_t sum = 0;
        for (; i > 0; i -= LowBit(i)) {
            sum += tree_[Slot(i)];
        }
        return sum;
    }

    // The position of the k-th mark (1-based), or 0 when k is outside 1..Total().
    std::int32_t FindKth(std::int32_t k) const {
        if (k < 1 || k > total_) {
            return 0;
        }
        std::int32_t pos = 0;
        std::int32_t step = 1;
        while (step <= Size() / 2) {
            step <<= 1;
        }
        for (; step > 0; step >>= 1) {
            const std::int32_t next = pos + step;
            if (next <= Size() && tree_[Slot(next)] < k) {
                pos = next;
                k -= tree_[Slot(next)];
            }
        }
        return pos + 1;
    }

  private:
    static std::int32_t LowBit(std::int32_t i) { return i & -i; }
    static std::size_t Slot(std::int32_t i) { return static_cast<std::size_t>(i - 1); }

    std::vector<std::int32_t> tree_;
    std::int32_t total_ = 0;
};

}  // namespace korvane
