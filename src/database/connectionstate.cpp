/*
 * Signals listeners after the connection code has updated the public fields.
 */
#include "connectionstate.h"

void TConnectionState::notifyChanged()
{
    emit changed();
}
