#pragma once

#include <QColor>
#include <QString>

#include <string>

namespace Models {

// One colour theme. Themes may be incomplete: the caller decides what a missing colour becomes.
class ColorsProvider
{
public:
    virtual ~ColorsProvider() = default;

    // Leaves `color` untouched when the theme does not define `name`.
    virtual bool tryGetColor(const std::string &name, QColor &color) const = 0;
    virtual QString getName() const = 0;
};

} // namespace Models
