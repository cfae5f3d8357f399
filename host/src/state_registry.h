#pragma once
// Shared values by kind: at most one value of each type. Filled at start-up,
// before the event loop runs, and only read afterwards (from any thread).

#include <map>
#include <memory>
#include <typeindex>

#include "fatal.h"

namespace zezo {

class StateRegistry {
public:
    template <class T>
    void manage(std::shared_ptr<T> value) {
        if (!values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second)
            fatal("a shared value of this kind is already registered");
    }

    // Empty when no value of that kind was registered.
    template <class T>
    std::shared_ptr<T> get() const {
        auto found = values_.find(std::type_index(typeid(T)));
        return found == values_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
    }

private:
    std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace zezo
