#pragma once

// What the tool bar's transfer tools act on: the view the user worked in last
// (the transfer list or one of the file browsers). The tool bar calls one of
// these and then UpdateToolbar of the same view.

class PVActionTarget {
public:
    virtual ~PVActionTarget() = default;

    // Enables or disables the tool bar's transfer tools for this view's
    // selection and state.
    virtual void UpdateToolbar() = 0;
    // Hands this view's selection (or its default source) to the transfer
    // list as one pending addition.
    virtual void Enqueue() = 0;
    // Starts (or resumes) transfers.
    virtual void StartItems() = 0;
    // Stops (pauses) transfers.
    virtual void StopItems() = 0;
    // Deletes this view's selected rows, confirming where the view asks to.
    virtual void DeleteSelectedItems() = 0;
    // Shows the properties of this view's selection.
    virtual void ShowProperties() = 0;
};
