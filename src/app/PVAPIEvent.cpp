#include "PVAPIEvent.h"

// Defined in one translation unit so that the four types take their numbers
// from the counter in this order.
wxDEFINE_EVENT(wxEVT_PV_API_RESULT, CPVAPIEvent);
wxDEFINE_EVENT(wxEVT_PV_TRANSFER_PROGRESS, CPVAPIEvent);
wxDEFINE_EVENT(wxEVT_PV_JOIN_FINISHED, CPVAPIEvent);
wxDEFINE_EVENT(wxEVT_PV_EXTERNAL_COMMAND, CPVAPIEvent);

CPVAPIEvent::CPVAPIEvent(wxEventType type, int id) : wxEvent(id, type) {}

wxEvent* CPVAPIEvent::Clone() const {
    auto* clone = new CPVAPIEvent(*this);
    clone->m_message = m_message.Clone();
    clone->m_requesturl = m_requesturl.Clone();
    clone->m_resultid = m_resultid.Clone();
    clone->m_debuginfo = m_debuginfo.Clone();
    return clone;
}
