#pragma once

// The Tab key for a list that takes every key itself: the keyboard focus
// moves on as the toolkit would move it between the controls of a container.
// Shared by the windows with such lists (file browsers, the transfer list).

class wxWindow;

// Sends the Tab key's navigation to `container`: the focus moves forward or
// backward among its controls from `current` (null: from where the container
// last had it). With windowChange, a notebook inside turns its page instead,
// as for Ctrl+Tab.
void NavigateByTab(wxWindow& container, wxWindow* current, bool forward, bool windowChange);
