// A small owning list: it holds objects it frees when they are cleared or
// when the list itself goes.
#pragma once

#include <memory>
#include <vector>

namespace kivo {

// Raises EListError for an index outside the list.
[[noreturn]] void RaiseObjectListIndexError(int index);

template <class T>
class TObjectList {
public:
    TObjectList() = default;
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;
    ~TObjectList() { Clear(); }

    // Takes ownership; returns the item's index.
    int Add(std::unique_ptr<T> item) {
        FItems.push_back(std::move(item));
        return Count() - 1;
    }
    int Count() const { return static_cast<int>(FItems.size()); }
    T& Items(int index) const {
        if (index < 0 || index >= Count()) RaiseObjectListIndexError(index);
        return *FItems[static_cast<size_t>(index)];
    }
    // Frees every item.
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<T>> FItems;
};

} // namespace kivo
