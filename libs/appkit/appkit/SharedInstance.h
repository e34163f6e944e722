#pragma once

#include <utility>

namespace appkit {

// The process-wide instance of a platform interface: the one a test installed, or else the Qt
// implementation, made on first use and kept to the end of the process (never destroyed, so it
// outlives the application object safely).
template <typename Interface> class SharedInstance {
public:
    template <typename QtImplementation> static Interface& get() {
        if (installed_)
            return *installed_;
        static Interface* const qt = new QtImplementation;
        return *qt;
    }

    static Interface* install(Interface* instance) { return std::exchange(installed_, instance); }

private:
    static inline Interface* installed_ = nullptr;
};

} // namespace appkit
