#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

// A Fenwick (binary indexed) tree over 0/1 marks at positions 1..Size(): prefix counts, the
// position of the k-th mark, and changes in O(log n); a whole build in O(n).
class Fenwick {
  public:
    std::int32_t Size() const { return static_cast<std::int32_t>(tree_.size()); }
    std::int32_t Total() const { return total_; }

    void Clear() {
        tree_.clear();
        total_ = 0;
    }

    std::size_t MemoryBytes() const { return tree_.capacity() * sizeof(std::int32_t); }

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

    // Adds position Size() + 1, marked or not, in O(log n): the new node sums the nodes below it.
    void PushBack(bool mark) {
        const std::int32_t n = Size() + 1;
        std::int32_t sum = mark ? 1 : 0;
        total_ += sum;
        for (std::int32_t j = n - 1; j > n - LowBit(n); j -= LowBit(j))
            sum += tree_[Slot(j)];
        tree_.push_back(sum);
    }

    // Rebuilds positions 1..n in linear time; markAt(p) tells whether position p is marked.
    template <typename MarkAt>
    void Build(std::int32_t n, MarkAt markAt) {
        // Room for an eighth more positions: a few pushed onto a large tree find it there.
        const auto size = static_cast<std::size_t>(n);
        if (tree_.capacity() < size + size / 8)
            tree_ = std::vector<std::int32_t>();
        tree_.reserve(size + size / 8 + 64);
        tree_.assign(size, 0);
        total_ = 0;
        for (std::int32_t i = 1; i <= n; ++i) {
            const std::int32_t mark = markAt(i) ? 1 : 0;
            total_ += mark;
            tree_[Slot(i)] += mark;
            const std::int32_t parent = i + LowBit(i);
            if (parent <= n)
                tree_[Slot(parent)] += tree_[Slot(i)];
        }
    }

  private:
    static std::int32_t LowBit(std::int32_t i) { return i & -i; }
    static std::size_t Slot(std::int32_t i) { return static_cast<std::size_t>(i - 1); }

    std::vector<std::int32_t> tree_;
    std::int32_t total_ = 0;
};

}  // namespace korvane
