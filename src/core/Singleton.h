#pragma once

#include <atomic>
#include <mutex>

namespace zet
{
// A process-wide object created on first use by getInstance(), from any thread:
// an unlocked test of the instance pointer, then the creation lock and a second
// test. A flag refuses creation from inside the constructor (getInstance() gives
// nullptr there). A class derives from Singleton<Itself> and befriends it when its
// constructor is private; one that can be deleted calls forgetInstance (this) in
// its destructor.
template <class Object>
class Singleton
{
public:
    static Object* getInstance()
    {
        if (auto* existing = instance.load())
            return existing;

        const std::lock_guard<std::mutex> lock (creationLock);
        if (instance.load() == nullptr && ! alreadyInside)
        {
            alreadyInside = true;
            auto* created = new Object();
            alreadyInside = false;
            instance = created;
        }
        return instance.load();
    }

protected:
    // Clears the instance pointer when it points to `object`.
    static void forgetInstance (Object* object) { instance.compare_exchange_strong (object, nullptr); }

private:
    static inline std::atomic<Object*> instance { nullptr };
    static inline std::mutex creationLock;
    static inline bool alreadyInside = false;
};
} // namespace zet
