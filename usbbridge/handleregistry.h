#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

// The live objects of one kind that Java may name by handle. A handle is the
// object's address at full pointer width; it is valid exactly while the
// object is registered (from its constructor to its destructor).
template <typename T>
class HandleRegistry
{
public:
    void add(T* object)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_objects.push_back(object);
    }

    void remove(T* object)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = std::find(m_objects.begin(), m_objects.end(), object);
        if (it != m_objects.end())
            m_objects.erase(it);
    }

    // The registered object behind a handle, or nullptr.
    T* find(int64_t handle) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (T* object : m_objects) {
            if (toHandle(object) == handle)
                return object;
        }
        return nullptr;
    }

    static int64_t toHandle(const T* object) { return int64_t(reinterpret_cast<intptr_t>(object)); }

private:
    mutable std::mutex m_mutex;
    std::vector<T*> m_objects;
};

// Log lines show the low 32 bits of a handle as a signed number.
inline int handleForLog(int64_t handle)
{
    return int(int32_t(uint32_t(uint64_t(handle))));
}

// The same for a native pointer that logs name by value.
inline int pointerForLog(const void* pointer)
{
    return handleForLog(int64_t(reinterpret_cast<intptr_t>(pointer)));
}
