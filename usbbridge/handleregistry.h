#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <vector>

// A handle names the object at `address` when its low bits, as many as an
// address has, equal it: on i386 Java may hold an address sign- or zero-extended.
template <typename Address>
constexpr bool handleNames(int64_t handle, Address address)
{
    static_assert(std::is_unsigned_v<Address>, "addresses compare as unsigned numbers");
    return Address(uint64_t(handle)) == address;
}

// The live objects of one kind that Java may name by handle. A handle is the
// object's address, sign-extended to 64 bits; it is valid exactly while the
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
            if (handleNames(handle, reinterpret_cast<uintptr_t>(object)))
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
