#pragma once

namespace appkit::testing {

// Installs a fake of a platform interface (AlertPresenter, Sounds, Workspace) for one scope and
// puts the previous one back at its end.
template <typename Interface> class ScopedShared {
public:
    explicit ScopedShared(Interface& fake) : previous_(Interface::setShared(&fake)) {}
    ~ScopedShared() { Interface::setShared(previous_); }
    ScopedShared(const ScopedShared&) = delete;
    ScopedShared& operator=(const ScopedShared&) = delete;

private:
    Interface* previous_;
};

} // namespace appkit::testing
