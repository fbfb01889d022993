#pragma once

#include "Platform/IWindowActivation.h"

namespace Platform {

// X11 window managers take both requests from the window's own properties, which Qt sets.
class X11WindowActivation : public IWindowActivation
{
public:
    bool activate(QWindow *window, const QString &activationToken) override;
    void requestAttention(QWindow *window) override;
};

} // namespace Platform
