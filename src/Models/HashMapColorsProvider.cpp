/*
 * Answers colour lookups from a map of colour texts by name, turning the text into a QColor at
 * each lookup.
 */
#include "HashMapColorsProvider.h"

namespace Models {

HashMapColorsProvider::HashMapColorsProvider(std::unordered_map<std::string, std::string> colors)
    : colors(std::move(colors))
{ }

bool HashMapColorsProvider::tryGetColor(const std::string &name, QColor &color) const
{
    const auto found = colors.find(name);
    if (found == colors.end()) {
        return false;
    }
    // A text Qt cannot parse yields an invalid QColor, and the lookup still reports true.
    color = QColor(QString::fromStdString(found->second));
    return true;
}

QString HashMapColorsProvider::getName() const
{
    const auto found = colors.find("name");
    return found == colors.end() ? QStringLiteral("unknown")
                                 : QString::fromStdString(found->second);
}

} // namespace Models
