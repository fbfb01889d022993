#pragma once

class QWindow;

namespace Platform {

// A progress indicator on the program's entry in the dock or task manager.
class ITaskbarProgress
{
public:
    virtual ~ITaskbarProgress() = default;

    virtual void setWindow(QWindow *window) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setRange(int minimum, int maximum) = 0;
    virtual void setValue(int value) = 0;
};

} // namespace Platform
