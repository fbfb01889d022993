#pragma once

#include "Models/ColorsProvider.h"

#include <string>
#include <unordered_map>

namespace Models {

// A theme held as colour texts by property name; the key "name" carries the theme's name.
class HashMapColorsProvider : public ColorsProvider
{
public:
    explicit HashMapColorsProvider(std::unordered_map<std::string, std::string> colors);

    bool tryGetColor(const std::string &name, QColor &color) const override;
    QString getName() const override;

private:
    std::unordered_map<std::string, std::string> colors;
};

} // namespace Models
