#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace helpers {

// A pool that creates at most Capacity objects and takes them back for reuse,
// so a steady flow does not allocate. Objects still held elsewhere outlive
// the pool through their shared pointers.
template <typename T>
class ReusableStorage
{
public:
    explicit ReusableStorage(int capacity) : capacity_(capacity) { }
    virtual ~ReusableStorage() = default;
    ReusableStorage(const ReusableStorage&) = delete;
    ReusableStorage& operator=(const ReusableStorage&) = delete;

    // Empty when all Capacity objects are out.
    virtual std::shared_ptr<T> Acquire()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!freeList_.empty()) {
            std::shared_ptr<T> object = std::move(freeList_.back());
            freeList_.pop_back();
            return object;
        }
        if (created_ == capacity_)
            return nullptr;
        ++created_;
        return std::make_shared<T>();
    }

    // Only objects that were acquired here and are used nowhere else.
    virtual void Release(std::shared_ptr<T> object)
    {
        if (!object)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        freeList_.push_back(std::move(object));
    }

    int Capacity() const { return capacity_; }
    int Created() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return created_;
    }
    std::size_t FreeCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return freeList_.size();
    }

protected:
    std::vector<std::shared_ptr<T>> freeList_;
    mutable std::mutex mutex_; // guards freeList_ and created_; a leaf lock
    const int capacity_;
    int created_ = 0;
};

} // namespace helpers
