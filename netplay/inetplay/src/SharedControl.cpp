/*
 * Creates, tests and closes the events that a handle shares with its thread.
 */
#include "SharedControl.h"

namespace quro_ipd::_internal {

using namespace platsock;

SharedControl::SharedControl(bool withRequestEvent)
    : stop(CreateSocketEvent(TRUE, FALSE)), m_withRequestEvent(withRequestEvent)
{
    if (withRequestEvent) request = CreateSocketEvent(FALSE, FALSE);
}

SharedControl::~SharedControl()
{
    if (stop) WSACloseEvent(stop);
    if (request) WSACloseEvent(request);
}

bool SharedControl::IsValid() const { return stop && (request || !m_withRequestEvent); }

// A wait of 0 ms only polls, and the manual-reset event stays set afterwards.
bool SharedControl::IsStopping() const { return WSAWaitForMultipleEvents(1, &stop, FALSE, 0, FALSE) == WSA_WAIT_EVENT_0; }

}  // namespace quro_ipd::_internal
