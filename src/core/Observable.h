#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace dravik {

// Ends one subscription when destroyed (or when end() is called). Holding
// it keeps the observer registered; it does not keep the observed value alive.
class Observation {
public:
    Observation() = default;
    explicit Observation(std::function<void()> end) : m_end(std::move(end)) {}
    Observation(Observation&& other) noexcept : m_end(std::exchange(other.m_end, nullptr)) {}
    Observation& operator=(Observation&& other) noexcept {
        if (this != &other) {
            end();
            m_end = std::exchange(other.m_end, nullptr);
        }
        return *this;
    }
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;
    ~Observation() { end(); }

    void end() {
        if (auto f = std::exchange(m_end, nullptr)) f();
    }

private:
    std::function<void()> m_end;
};

// The observers of one published value: told in the order they subscribed,
// each with the value as it is now. An observer may subscribe or end
// observations while it is told; observers added then are told from the
// next notification on. Main thread only, like the value it belongs to.
template <class T>
class ObserverList {
public:
    using Observer = std::function<void(const T&)>;

    ObserverList() = default;
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    [[nodiscard]] Observation observe(Observer observer) const {
        const std::uint64_t id = ++m_lastID;
        if (!m_observers) m_observers = std::make_shared<Slots>();
        m_observers->push_back({id, std::make_shared<Observer>(std::move(observer))});
        return Observation([weak = std::weak_ptr<Slots>(m_observers), id] {
            if (auto observers = weak.lock()) std::erase_if(*observers, [id](const Slot& s) { return s.id == id; });
        });
    }

    void notify(const T& value) const {
        if (!m_observers) return;
        const Slots current = *m_observers;  // observers may change the list meanwhile
        for (const Slot& slot : current) {
            const bool stillThere = std::any_of(m_observers->begin(), m_observers->end(),
                                                [&](const Slot& s) { return s.id == slot.id; });
            if (stillThere) (*slot.observer)(value);
        }
    }

private:
    struct Slot {
        std::uint64_t id;
        std::shared_ptr<Observer> observer;
    };
    using Slots = std::vector<Slot>;

    // Made by the first observer: a model holds many values nobody may
    // ever observe, and building it then cost one allocation each.
    mutable std::shared_ptr<Slots> m_observers;
    mutable std::uint64_t m_lastID = 0;
};

// A published value of a model that lives on the main thread: only its owner
// sets it, and every set() tells the observers, in the order they
// subscribed, after the value has changed (a set to an equal value tells
// them too, so an observer sees every publication). Not thread-safe by
// design: owner and observers are on the main thread. Views adapt it to
// their toolkit's signals.
template <class T>
class Observable {
public:
    using Observer = typename ObserverList<T>::Observer;

    Observable() = default;
    explicit Observable(T initial) : m_value(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& value() const { return m_value; }
    const T& operator*() const { return m_value; }
    const T* operator->() const { return &m_value; }

    void set(T value) {
        m_value = std::move(value);
        m_observers.notify(m_value);
    }

    // Sets the value, tells the observers and gives back the value it replaced.
    T exchange(T value) {
        T previous = std::exchange(m_value, std::move(value));
        m_observers.notify(m_value);
        return previous;
    }

    // Changes the value in place, then tells the observers.
    template <class F>
    void modify(F&& change) {
        change(m_value);
        m_observers.notify(m_value);
    }

    [[nodiscard]] Observation observe(Observer observer) const { return m_observers.observe(std::move(observer)); }

protected:
    // For a value published together with others: every value is replaced
    // first, and the observers are told afterwards.
    void setWithoutTelling(T value) { m_value = std::move(value); }
    void tellObservers() { m_observers.notify(m_value); }

private:
    T m_value{};
    ObserverList<T> m_observers;
};

}  // namespace dravik
