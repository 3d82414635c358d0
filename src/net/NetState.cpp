/*
 * Turns a connection state into its name by looking it up in a table of state and text pairs; a
 * value added to NetState needs an entry here too.
 */
#include "net/NetState.h"

#include "engine/core/EnumNames.h"

namespace {

constexpr Engine::EnumName<NetState> kNames[] = {
    {NetState::ConnectStart, "ConnectStart"}, {NetState::ConnectSuccess, "ConnectSuccess"},
    {NetState::ConnectFail, "ConnectFail"},   {NetState::Disconnect, "Disconnect"},
    {NetState::ResendStart, "ResendStart"},   {NetState::ResendSuccess, "ResendSuccess"},
    {NetState::ResendFail, "ResendFail"},     {NetState::Error, "Error"},
};

}  // namespace

const char* NetStateName(NetState state) {
    return Engine::NameOf(kNames, state);
}
