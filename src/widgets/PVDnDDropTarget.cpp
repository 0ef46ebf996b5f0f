/*
 * Turns a drop into one text and passes it to the owner. OnData has the toolkit fill the data
 * object, then DeliverDrop lets OnDropData read it by the format received and returns the owner's
 * answer. Without an owner, drags and drops alike end in wxDragNone.
 */
#include "PVDnDDropTarget.h"

#include <string>

#include "PVDnD.h"
#include "PVDropTargetOwner.h"
#include "PVLogs.h"

PVDnDDataObject::PVDnDDataObject(bool text, bool files, PVLogs& logs) : m_logs(logs) {
    if (files) {
        m_uris = new wxCustomDataObject(wxDataFormat("text/uri-list"));
        // The composite owns what is added to it, so the member pointers must not be deleted here.
        Add(m_uris, true);
    }
    if (text) {
        m_text = new wxTextDataObject(wxEmptyString);
        // Text is the preferred format only when no URI list is accepted.
        Add(m_text, !files);
    }
}

wxString PVDnDDataObject::OnDropData() {
    const wxDataFormat format = GetReceivedFormat();
    PVDroppedText dropped;
    if (m_uris != nullptr && format == m_uris->GetFormat()) {
        // The size is passed along because the raw data need not end in a null character.
        const std::string raw(static_cast<const char*>(m_uris->GetData()), m_uris->GetSize());
        dropped = UriListToText(raw);
    } else if (m_text != nullptr && (format == wxDF_UNICODETEXT || format == wxDF_TEXT)) {
        return m_text->GetText();
    } else {
        m_logs.DebugPrintf("OnDropData: unsupported format\n");
        return wxString();
    }
    for (const wxString& line : dropped.refused) {
        m_logs.Activity(line, false);
    }
    return dropped.text;
}

PVDnDDropTarget::PVDnDDropTarget(PVDropTargetOwner* owner, bool text, bool files, PVLogs& logs)
    : m_owner(owner), m_data(new PVDnDDataObject(text, files, logs)) {
    // The base class owns the data object from here on; m_data only keeps access to it.
    SetDataObject(m_data);
}

wxDragResult PVDnDDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult def) {
    wxASSERT_MSG(m_owner, "m_owner");
    if (m_owner == nullptr) {
        return wxDragNone;
    }
    return m_owner->OnDragOver(wxEmptyString, x, y, def);
}

wxDragResult PVDnDDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult def) {
    wxASSERT_MSG(m_owner, "m_owner");
    // GetData copies the drop into m_data, so it has to succeed before DeliverDrop reads from
    // there.
    if (m_owner == nullptr || !GetData()) {
        return wxDragNone;
    }
    return DeliverDrop(x, y, def);
}

wxDragResult PVDnDDropTarget::DeliverDrop(wxCoord x, wxCoord y, wxDragResult def) {
    if (m_owner == nullptr) {
        return wxDragNone;
    }
    return m_owner->OnDropText(m_data->OnDropData(), x, y, def);
}
