#pragma once

// The program's count of its own open dialogs. A close asked for while any
// is open waits: it is run when the last of them ends.

#include <functional>

class PVOpenDialogs {
public:
    void Add() { ++m_count; }
    // One dialog fewer; a remove without an open dialog changes nothing.
    void Remove();
    int Count() const { return m_count; }
    // Forgets every dialog counted, a close waiting and a session's end (a
    // new start of the program's windows).
    void Reset() {
        m_count = 0;
        m_closepending = false;
        m_sessionending = false;
    }

    // A close was asked for while dialogs were open.
    bool IsClosePending() const { return m_closepending; }
    void SetClosePending() { m_closepending = true; }
    // What runs the waiting close once the last dialog ends; it answers false
    // when there is nothing to close yet, and the close keeps waiting.
    void SetPendingClose(std::function<bool()> close) { m_close = std::move(close); }

    // The session ends (the desktop logs out): the open dialogs are closed
    // and nothing they were answered with is acted on; no dialog is shown
    // any more.
    void BeginSessionEnd() { m_sessionending = true; }
    bool IsSessionEnding() const { return m_sessionending; }

private:
    int m_count = 0;
    bool m_closepending = false;
    bool m_sessionending = false;
    std::function<bool()> m_close;
};

// Counts one dialog for as long as it exists (nothing without a count).
class PVOpenDialogScope {
public:
    explicit PVOpenDialogScope(PVOpenDialogs* dialogs) : m_dialogs(dialogs) {
        if (m_dialogs != nullptr) {
            m_dialogs->Add();
        }
    }
    ~PVOpenDialogScope() {
        if (m_dialogs != nullptr) {
            m_dialogs->Remove();
        }
    }
    PVOpenDialogScope(const PVOpenDialogScope&) = delete;
    PVOpenDialogScope& operator=(const PVOpenDialogScope&) = delete;

private:
    PVOpenDialogs* m_dialogs;
};
