// The run-time class tests that the checks make on the host's case and collector.
#pragma once

#include <atomic>
#include <type_traits>
#include <typeinfo>

namespace tarvix {

// A conversion from a host base class to a class derived from it that tests the object's class
// at run time, as dynamic_cast does. Every validation converts the same few objects, nearly always
// of one class: the class of the last object that converted is kept, and an object of exactly
// that class is converted at once. Any other object takes dynamic_cast, so an object of a class
// that is not Ziel gives null (or std::bad_cast by reference) as before.
template <typename Ziel, typename Quelle>
class Klassentest {
    static_assert(std::is_polymorphic_v<Quelle>, "the class is tested through the object's type information");

public:
    static Ziel* zeiger(Quelle* objekt) {
        if (objekt == nullptr) return nullptr;
        const std::type_info* klasse = &typeid(*objekt);
        if (klasse == bekannt_.load(std::memory_order_relaxed)) return static_cast<Ziel*>(objekt);
        Ziel* ziel = dynamic_cast<Ziel*>(objekt);
        // Only an object whose conversion is the plain one of the class's layout is remembered.
        if (ziel != nullptr && ziel == static_cast<Ziel*>(objekt)) bekannt_.store(klasse, std::memory_order_relaxed);
        return ziel;
    }

    static Ziel& referenz(Quelle& objekt) {
        if (&typeid(objekt) == bekannt_.load(std::memory_order_relaxed)) return static_cast<Ziel&>(objekt);
        if (Ziel* ziel = zeiger(&objekt)) return *ziel;
        return dynamic_cast<Ziel&>(objekt);  // raises std::bad_cast
    }

private:
    // Compared by address: a class whose type information exists twice only takes the long way.
    inline static std::atomic<const std::type_info*> bekannt_{nullptr};
};

// Null for an object of another class.
template <typename Ziel, typename Quelle>
Ziel* zeigerAlsKlasse(Quelle* objekt) {
    return Klassentest<Ziel, Quelle>::zeiger(objekt);
}

// std::bad_cast for an object of another class.
template <typename Ziel, typename Quelle>
Ziel& alsKlasse(Quelle& objekt) {
    return Klassentest<Ziel, Quelle>::referenz(objekt);
}

}  // namespace tarvix
