#pragma once

// What the tool bar's transfer tools act on: the view the user worked in last.

class PVActionTarget {
public:
    virtual ~PVActionTarget() = default;
    virtual void UpdateToolbar() = 0;
    virtual void Enqueue() = 0;
    virtual void StartItems() = 0;
    virtual void StopItems() = 0;
    virtual void DeleteSelectedItems() = 0;
    virtual void ShowProperties() = 0;
};
