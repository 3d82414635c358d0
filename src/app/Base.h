#pragma once

#include "app/AppFacade.h"
#include "engine/core/Behaviour.h"

namespace Hollin {

// The base of the components scripts work with: the facade at hand.
class Base : public Engine::Behaviour {
public:
    AppFacade& facade() {
        if (!m_facade) m_facade = &AppFacade::Instance();
        return *m_facade;
    }

private:
    AppFacade* m_facade = nullptr;
};

}  // namespace Hollin
